#pragma once

#include "ui/control.h"

#include <functional>
#include <string>

namespace varnel::ui {

// A push button with a caption. It is never the default or the cancel button of its form;
// with the focus, Space or Enter presses it.
class CommandButton : public Control {
public:
    CommandButton(Form& form, const std::string& caption, int left, int top, int width, int height);

    // "&&" shows one "&"; no caption makes an access key.
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }

    // The Click event; it runs inside the event guard.
    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }

private:
    std::string caption_;
    std::function<void()> click_;
};

} // namespace varnel::ui
