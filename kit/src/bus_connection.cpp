/*
 * Keeps one shared connection to the session bus, served by a thread of its own. Callers queue
 * messages under mutex_ and write to the eventfd wake_; the thread takes the queue, sends it, and
 * passes replies to the PendingReply that each caller waits on. After Hello the thread sends a
 * check signal to itself to learn whether the bus carries file descriptors. If the bus drops the
 * connection during that check, the thread connects once more and repeats what was sent. When
 * serving ends, every waiting caller and listener is told of the loss.
 */
#include "bus_connection.h"

#include <algorithm>
#include <utility>

#include "varnel/error.h"

#include "remoting/connection/tcp_options.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>

namespace varnel::kit {
namespace {

// An empty variable counts as unset. With only a runtime directory of /tmp/r the result is
// "unix:path=/tmp/r/bus"; with neither variable it is empty, which Session reports as
// BusUnreachable.
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string("unix:path=") + runtime + "/bus";
    return {};
}

} // namespace

Message PendingReply::Wait(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, bound, [this] { return reply_ || lost_; }))
        throw Error(ErrorKind::TimedOut, "no answer within " + std::to_string(bound.count()) + " ms");
    // A reply that arrived before the loss is still delivered, since reply_ is looked at first.
    if (!reply_)
        throw Error(ErrorKind::BusLost, "the connection to the session bus was lost during the call; "
                                        "the host may still have done what was asked");
    // The reply is moved out, so one PendingReply serves one successful Wait.
    return std::move(reply_);
}

void PendingReply::Answer(Message reply)
{
    std::lock_guard lock(mutex_);
    if (!lost_)
        reply_ = std::move(reply);
    answered_.notify_all();
}

void PendingReply::Lose()
{
    std::lock_guard lock(mutex_);
    lost_ = true;
    answered_.notify_all();
}

// As the platform's own probe of a bus waits for its answer.
constexpr std::chrono::milliseconds kHelloBound{2000};
constexpr std::chrono::milliseconds kLastSendBound{1000};

std::shared_ptr<BusConnection> BusConnection::Session(std::chrono::milliseconds bound)
{
    static std::mutex mutex;
    static std::weak_ptr<BusConnection> current;
    // Held through the whole connecting, so callers that arrive together share one connection
    // instead of opening several. The weak pointer lets the connection end with its last holder.
    std::lock_guard lock(mutex);
    if (auto connection = current.lock(); connection && !connection->Lost())
        return connection;
    const std::string address = SessionBusAddress();
    if (address.empty())
        throw Error(ErrorKind::BusUnreachable, "the session bus cannot be reached: DBUS_SESSION_BUS_ADDRESS is not "
                                               "set and there is no XDG_RUNTIME_DIR");
    std::shared_ptr<BusConnection> connection(new BusConnection(address));
    auto hello = std::make_shared<PendingReply>();
    connection->thread_ = std::thread(&BusConnection::Run, connection.get(), hello);
    try {
        // A bus answers its Hello within a few round trips; one that accepts and stays
        // silent would otherwise hold every caller for their whole bound.
        Message reply = hello->Wait(std::min(bound, kHelloBound));
        if (const auto error = ErrorOf(reply.get()))
            throw Error(ErrorKind::BusUnreachable, "the session bus at " + address + " refused this program: " +
                                                       error->message);
    } catch (const Error& error) {
        if (error.Kind() == ErrorKind::TimedOut)
            throw Error(ErrorKind::BusUnreachable, "the session bus at " + address + " does not answer");
        if (error.Kind() != ErrorKind::BusLost)
            throw;
        // The thread writes failure_ before it marks the Hello as lost, so the text is complete
        // when it is read here.
        throw Error(ErrorKind::BusUnreachable, "the session bus at " + address + " cannot be reached: " +
                                                   connection->failure_);
    }
    current = connection;
    return connection;
}

BusConnection::BusConnection(std::string address) : address_(std::move(address))
{
    // Callers make and release messages on their own threads while the connection's thread sends,
    // so libdbus needs its locking.
    dbus_threads_init_default();
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BusConnection::~BusConnection()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread may be in a poll without a time limit; this write is what makes it see stopping_.
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else if (thread_.joinable())
        thread_.join();
    if (connection_) {
        // libdbus requires a private connection to be closed before its last reference is given
        // up. connection_ is null when opening failed.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    close(wake_);
}

std::shared_ptr<PendingReply> BusConnection::Call(Message call)
{
    auto reply = std::make_shared<PendingReply>();
    std::lock_guard lock(mutex_);
    // Checked under the lock with which LoseEverything sets lost_ and empties the queue, so a job
    // is either queued in time to be answered or lost at once; none waits unnoticed.
    if (lost_) {
        reply->Lose();
        return reply;
    }
    jobs_.push_back({std::move(call), reply});
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    return reply;
}

void BusConnection::Send(Message message)
{
    // Tells the receiver not to answer; the null reply in the job means that nobody waits.
    dbus_message_set_no_reply(message.get(), TRUE);
    std::lock_guard lock(mutex_);
    if (lost_)
        return;
    jobs_.push_back({std::move(message), nullptr});
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

int BusConnection::AddListener(SignalListener listener)
{
    std::lock_guard lock(listenersMutex_);
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void BusConnection::RemoveListener(int id)
{
    // The thread holds this mutex while it calls listeners, so once this returns on another
    // thread, the removed listener is not running and is not called again.
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

void BusConnection::Run(std::shared_ptr<PendingReply> hello)
{
    if (Connect(hello))
        Serve();
    else
        hello->Lose();
    LoseEverything();
}

bool BusConnection::Connect(const std::shared_ptr<PendingReply>& hello)
{
    if (!Open())
        return false;
    // Set in advance as the reason Session gives if the connection goes before the Hello is
    // answered.
    failure_ = "it closed the connection before it answered (authentication refused, or no bus there)";
    hello_ = hello;
    std::lock_guard lock(mutex_);
    // The bus accepts no other message before Hello, so it goes to the front of the queue.
    jobs_.push_front({MethodCall(kBusName, kBusPath, kBusName, "Hello"), hello});
    return true;
}

bool BusConnection::Open()
{
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address_.c_str(), &error);
    if (!connection_) {
        failure_ = error.message ? error.message : "the bus library gave no reason";
        dbus_error_free(&error);
        return false;
    }
    // With this on, libdbus would end the whole process when the bus goes away; here the loss must
    // reach callers as an error.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    dbus_connection_add_filter(connection_, &BusConnection::Filter, this, nullptr);
    // Before authentication, which is the first thing to cross the socket.
    if (int fd = -1; dbus_connection_get_socket(connection_, &fd))
        remoting::SendSmallWritesAtOnce(fd);
    return true;
}

bool BusConnection::ConnectInline()
{
    // Only a loss during the check is worth a second attempt. check_ is cleared below and the new
    // Hello is not hello_, so no further check starts and the next loss is final.
    if (!check_)
        return false;
    check_.reset();
    // Callers in PassesDescriptors are released with "no" before the new connection is tried.
    AnswerDescriptorCheck(false);
    dbus_connection_close(connection_);
    dbus_connection_unref(std::exchange(connection_, nullptr));
    waiting_.clear(); // all of it is in sentDuringCheck_
    std::vector<Job> again = std::move(sentDuringCheck_);
    if (!Open()) {
        for (Job& job : again)
            if (job.reply)
                job.reply->Lose();
        return false;
    }
    // Pushing to the front in reverse keeps the order: with A and B sent before and C newly
    // queued, the queue becomes Hello, A, B, C. The messages are copied because a sent one keeps
    // its serial, while a copy gets a fresh one.
    std::lock_guard lock(mutex_);
    for (auto job = again.rbegin(); job != again.rend(); ++job)
        jobs_.push_front({Message(dbus_message_copy(job->message.get())), std::move(job->reply)});
    jobs_.push_front({MethodCall(kBusName, kBusPath, kBusName, "Hello"), std::make_shared<PendingReply>()});
    return true;
}

bool BusConnection::PassesDescriptors()
{
    std::unique_lock lock(mutex_);
    // No answer within 2000 ms counts as "no" for this call; a later call sees the result if it
    // has come by then.
    checked_.wait_for(lock, kHelloBound, [this] { return passesDescriptors_ || lost_; });
    return passesDescriptors_.value_or(false);
}

// Runs on the connection's thread when the Hello is answered. The check is skipped, with the
// answer "no", when descriptors are not allowed, the connection cannot send them or the reply
// holds no name.
void BusConnection::StartDescriptorCheck(DBusMessage* helloReply)
{
    const char* name = nullptr;
    const bool check = remoting::DescriptorPassingAllowed() &&
                       dbus_connection_can_send_type(connection_, DBUS_TYPE_UNIX_FD) &&
                       dbus_message_get_args(helloReply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    if (check)
        check_ = remoting::DescriptorCheck::Make(name);
    // Queued before anything a caller sends after Hello.
    if (!check_ || !dbus_connection_send(connection_, check_->signal(), nullptr)) {
        check_.reset();
        AnswerDescriptorCheck(false);
    }
}

void BusConnection::AnswerDescriptorCheck(bool passes)
{
    std::lock_guard lock(mutex_);
    passesDescriptors_ = passes;
    checked_.notify_all();
}

void BusConnection::Serve()
{
    for (;;) {
        // Jobs come first in each round, so those taken together with the stop request are still
        // handed to libdbus and then flushed.
        if (!RunJobs()) {
            SendWhatIsQueued();
            return;
        }
        dbus_connection_read_write(connection_, 0);
        while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        if (!dbus_connection_get_is_connected(connection_)) {
            if (!ConnectInline())
                return;
            continue;
        }
        int socket = -1; // a new one after ConnectInline
        dbus_connection_get_socket(connection_, &socket);
        // POLLOUT is asked for only while output is pending; a socket is nearly always writable,
        // and poll would otherwise return at once in every round.
        const short output = dbus_connection_has_messages_to_send(connection_) ? POLLOUT : 0;
        pollfd fds[2] = {{socket, static_cast<short>(POLLIN | output), 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
            // One read resets the counter however many writes raised it, which is enough because
            // RunJobs takes the whole queue. A write made between RunJobs and poll stays counted,
            // so poll returns immediately.
            uint64_t count = 0;
            (void)!read(wake_, &count, sizeof count);
        }
    }
}

void BusConnection::SendWhatIsQueued()
{
    // The last messages (a reference given back) go out if the bus takes them within a
    // moment; a bus that never finished authenticating, or stopped reading, is not waited for.
    const auto until = std::chrono::steady_clock::now() + kLastSendBound;
    while (dbus_connection_get_is_connected(connection_) && dbus_connection_has_messages_to_send(connection_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        dbus_connection_read_write(connection_, static_cast<int>(left.count()));
    }
}

bool BusConnection::RunJobs()
{
    std::deque<Job> jobs;
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        // The queue is taken in one swap, so callers can queue more while these are sent.
        jobs.swap(jobs_);
        stopping = stopping_; // nothing is queued after the destructor has begun
    }
    for (Job& job : jobs) {
        dbus_uint32_t serial = 0;
        // A message that libdbus does not accept can get no reply, so its caller is released at
        // once instead of waiting out its bound.
        if (!dbus_connection_send(connection_, job.message.get(), &serial)) {
            if (job.reply)
                job.reply->Lose();
            continue;
        }
        if (job.reply)
            waiting_.emplace(serial, job.reply);
        // Kept until the check signal returns, so that ConnectInline can repeat it on a new
        // connection.
        if (check_)
            sentDuringCheck_.push_back(std::move(job));
    }
    return !stopping;
}

DBusHandlerResult BusConnection::Filter(DBusConnection*, DBusMessage* message, void* data)
{
    auto* self = static_cast<BusConnection*>(data);
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        const auto waiting = self->waiting_.find(dbus_message_get_reply_serial(message));
        if (waiting != self->waiting_.end()) {
            // Comes before Answer wakes Session: the check signal is then queued ahead of whatever
            // the new holder sends.
            if (waiting->second == self->hello_ && type == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                self->StartDescriptorCheck(message);
            // libdbus drops its own reference after the dispatch, so the Message handed to the
            // waiter needs one of its own.
            dbus_message_ref(message);
            waiting->second->Answer(Message(message));
            self->waiting_.erase(waiting);
        }
    } else if (remoting::DescriptorCheck::IsCheckSignal(message)) {
        if (self->check_) {
            // The signal's return settles the question, and the jobs kept for repeating are no
            // longer needed.
            self->AnswerDescriptorCheck(self->check_->CameBack(message));
            self->check_.reset();
            self->sentDuringCheck_.clear();
        }
    } else if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
        std::lock_guard lock(self->listenersMutex_);
        for (const auto& [id, listener] : self->listeners_)
            listener.signal(message);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

void BusConnection::LoseEverything()
{
    std::deque<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        // Set together with the swap, so Call and Send cannot add a job that nobody would take.
        lost_ = true;
        jobs.swap(jobs_);
        checked_.notify_all();
    }
    // A job can be here and in waiting_ as well; losing it twice does no harm, since Lose only
    // sets a flag and notifies.
    for (Job& job : sentDuringCheck_)
        if (job.reply)
            job.reply->Lose();
    sentDuringCheck_.clear();
    for (Job& job : jobs)
        if (job.reply)
            job.reply->Lose();
    for (auto& [serial, reply] : waiting_)
        reply->Lose();
    waiting_.clear();
    std::lock_guard lock(listenersMutex_);
    for (const auto& [id, listener] : listeners_)
        listener.lost();
}

} // namespace varnel::kit
