#pragma once

#include "ui/message_box.h"

#include <string>
#include <vector>

namespace varnel::ui::test {

// Collects what MsgBox shows while it lives, instead of a box that waits for a click.
class CapturedMessages {
public:
    struct Message {
        std::string prompt;
        std::string title;
    };

    CapturedMessages()
        : previous_(SetMessageSink([this](const std::string& prompt, const std::string& title) {
              messages.push_back({prompt, title});
          }))
    {
    }
    ~CapturedMessages() { SetMessageSink(previous_); }
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    std::vector<Message> messages;

private:
    MessageSink previous_;
};

} // namespace varnel::ui::test
