/*
 * Puts the same question to many bus names in parallel and sorts the replies. ListHosts collects
 * the entries of hosts that answer, then asks the bus daemon for the process ids of those that ran
 * out of time. HostsOfProcess narrows a list of hosts by the same daemon query. Results are
 * matched to names by position, so each step must yield exactly one reply per call, in order.
 */
#include "host_survey.h"

#include "list_reply.h"
#include "remoting/connection/blocking_call.h"
#include "remoting/wire/names_and_paths.h"

#include <QDBusError>
#include <QDBusPendingCall>

#include <algorithm>

namespace varnel::remoting {
namespace {

constexpr std::chrono::milliseconds kListingBound{2000};

// Sends every call, then waits for the replies in turn: the bound of each runs from its
// sending, so the wait for all is that of the slowest.
std::vector<QDBusMessage> CallAll(const QDBusConnection& connection, const std::vector<QDBusMessage>& calls,
                                  std::chrono::milliseconds bound)
{
    std::vector<QDBusPendingCall> pending;
    for (QDBusMessage call : calls) {
        // Nothing here is meant to start a program on demand.
        call.setAutoStartService(false);
        pending.push_back(connection.asyncCall(call, static_cast<int>(bound.count())));
    }
    std::vector<QDBusMessage> replies;
    // With three silent hosts and a bound of 2000 ms, the first wait takes about 2 s and the other
    // two end at once, their time having run out meanwhile.
    for (QDBusPendingCall& call : pending) {
        call.waitForFinished();
        replies.push_back(call.reply());
    }
    return replies;
}

// A host whose name has no owner gives a different error, such as ServiceUnknown, and so is not
// taken for a silent one.
bool RanOutOfTime(const QDBusMessage& reply)
{
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return reply.type() == QDBusMessage::ErrorMessage && (error == QDBusError::NoReply || error == QDBusError::Timeout);
}

} // namespace

// A CallTimeout of 500 ms gives 500 ms; one of 25000 ms gives 2000 ms.
std::chrono::milliseconds ListingBound() { return std::min(kListingBound, CallTimeout()); }

std::vector<std::optional<uint32_t>> DaemonProcessIds(const QDBusConnection& connection, const QStringList& names)
{
    std::vector<QDBusMessage> calls;
    for (const QString& name : names)
        calls.push_back(BusDaemonCall(QStringLiteral("GetConnectionUnixProcessID"), {name}));
    std::vector<std::optional<uint32_t>> processIds;
    for (const QDBusMessage& reply : CallAll(connection, calls, CallTimeout())) {
        // A failed query still adds an element; skipping it would shift every later process id
        // onto the wrong name.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("u"))
            processIds.push_back(reply.arguments().at(0).toUInt());
        else
            processIds.push_back(std::nullopt);
    }
    return processIds;
}

QStringList HostsOfProcess(const QDBusConnection& connection, const QStringList& hosts, uint32_t processId)
{
    const std::vector<std::optional<uint32_t>> processIds = DaemonProcessIds(connection, hosts);
    QStringList candidates;
    // An unknown process id counts as a match. For hosts a, b and c with ids 100, none and 200,
    // asking for 100 keeps a and b.
    for (qsizetype i = 0; i < hosts.size(); ++i)
        if (processIds[i].value_or(processId) == processId)
            candidates.push_back(hosts[i]);
    return candidates;
}

HostListing ListHosts(const QDBusConnection& connection, const QStringList& hosts)
{
    std::vector<QDBusMessage> calls;
    for (const QString& host : hosts)
        calls.push_back(QDBusMessage::createMethodCall(host, kRunningObjectTablePath, kRunningObjectTableInterface,
                                                       QStringLiteral("List")));
    const std::vector<QDBusMessage> replies = CallAll(connection, calls, ListingBound());
    HostListing listing;
    QStringList silent;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        // Three outcomes: a timeout makes the host silent, a well-formed reply adds its entries,
        // and any other error or a malformed reply is dropped.
        if (RanOutOfTime(replies[i]))
            silent.push_back(hosts[i]);
        else if (auto theirs = DecodeRunningEntries(replies[i]))
            listing.entries.insert(listing.entries.end(), theirs->begin(), theirs->end());
    }
    // The daemon is asked, not the hosts, since these have just failed to answer. With no silent
    // host nothing is sent.
    const std::vector<std::optional<uint32_t>> processIds = DaemonProcessIds(connection, silent);
    for (qsizetype i = 0; i < silent.size(); ++i)
        listing.silent.push_back({silent[i].toStdString(), processIds[i]});
    return listing;
}

} // namespace varnel::remoting
