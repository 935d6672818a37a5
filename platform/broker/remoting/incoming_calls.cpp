/*
 * Appends each bus call to a queue and drains it in one loop, so a nested Take returns at once and
 * the outermost one answers.
 */
#include "incoming_calls.h"

#include <utility>

namespace varnel::remoting {

void IncomingCalls::Take(const QDBusMessage& call, const QDBusConnection& connection, Answer answer)
{
    waiting_.push_back({call, connection, std::move(answer)});
    if (answering_)
        return;
    answering_ = true;
    while (!waiting_.empty()) {
        // Taken off the queue before the handler runs, since the handler may re-enter Take and
        // append to the same deque.
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        next.connection.send(next.answer(next.call));
    }
    answering_ = false;
}

} // namespace varnel::remoting
