#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <deque>
#include <functional>

namespace varnel::remoting {

// One call at a time for every object this process shows on the bus. A handler may yield
// to pending events (a property put repaints its window), and the yield would otherwise
// run the next bus call inside it, and that one the next, without bound. A call that
// arrives while another is being answered waits, and is answered after that call's reply
// has been sent, in the order the calls came.
class IncomingCalls {
public:
    using Answer = std::function<QDBusMessage(const QDBusMessage&)>;

    // Answers call with answer now, or queues it behind the call being answered.
    void Take(const QDBusMessage& call, const QDBusConnection& connection, Answer answer);

private:
    struct Waiting {
        QDBusMessage call;
        QDBusConnection connection;
        Answer answer;
    };

    std::deque<Waiting> waiting_;
    bool answering_ = false;
};

} // namespace varnel::remoting
