/*
 * Sends a message to the installed sink, or to a modal box when there is none, after replacing an
 * empty title with the application's name.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace varnel::ui {
namespace {

MessageSink& InstalledSink()
{
    static MessageSink sink;
    return sink;
}

void ShowModalBox(const std::string& prompt, const std::string& title)
{
    // The active window becomes the parent; without one the box has no parent.
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(prompt),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void MsgBox(const std::string& prompt, const std::string& title)
{
    const std::string shownTitle = title.empty() ? QApplication::applicationName().toStdString() : title;
    // An empty std::function tests false, which selects the modal box.
    if (const MessageSink& sink = InstalledSink())
        sink(prompt, shownTitle);
    else
        ShowModalBox(prompt, shownTitle);
}

MessageSink SetMessageSink(MessageSink sink) { return std::exchange(InstalledSink(), std::move(sink)); }

} // namespace varnel::ui
