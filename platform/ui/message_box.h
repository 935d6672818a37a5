#pragma once

#include <functional>
#include <string>

namespace varnel::ui {

// Shows prompt in a modal message box with an OK button and waits until it is closed. An
// empty title shows the program's name, as the platform does.
void MsgBox(const std::string& prompt, const std::string& title = {});

// Where MsgBox sends its messages, for tests that must run without anybody to click a box.
// The title it receives is already resolved. Returns the sink it replaces; an empty sink
// restores the modal box.
using MessageSink = std::function<void(const std::string& prompt, const std::string& title)>;
MessageSink SetMessageSink(MessageSink sink);

} // namespace varnel::ui
