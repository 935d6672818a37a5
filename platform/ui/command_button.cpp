/*
 * Puts a QPushButton on a form, keeps the caption as given while Qt receives converted text, and
 * passes each click to the current handler through the event guard.
 */
#include "ui/command_button.h"

#include "ui/button_keys.h"
#include "ui/caption.h"
#include "ui/event_guard.h"

#include <QPushButton>

namespace varnel::ui {
namespace {

std::unique_ptr<QPushButton> MakeButton()
{
    auto button = std::make_unique<QPushButton>();
    // Qt makes push buttons inside a QDialog auto-default unless told otherwise.
    button->setAutoDefault(false);
    button->setDefault(false);
    PressOnEnter(*button);
    return button;
}

} // namespace

CommandButton::CommandButton(Form& form, const std::string& caption, int left, int top, int width, int height)
    : Control(form, MakeButton(), left, top, width, height)
{
    SetCaption(caption);
    // With the button as context object, Qt drops the connection when the button is destroyed, so
    // the captured this is not used after that.
    QObject::connect(static_cast<QPushButton*>(&widget()), &QPushButton::clicked, &widget(), [this] {
        // A copy, so that a handler may replace the handler while it runs.
        if (const auto handler = click_)
            Guarded(handler);
    });
}

void CommandButton::SetCaption(const std::string& caption)
{
    caption_ = caption;
    auto& button = static_cast<QPushButton&>(widget());
    button.setText(ToQtCaption(caption));
    button.setAccessibleName(AccessibleCaption(caption));
}

} // namespace varnel::ui
