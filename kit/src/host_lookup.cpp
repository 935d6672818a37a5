/*
 * Finds pictures through the tables that hosts keep on the bus and turns the answers into
 * references. A lookup goes to the starting host when the environment names one, otherwise to the
 * owner of the class name. A survey instead asks the queued owners of that name and merges their
 * lists, so it returns entries and not references. A lookup that succeeds leaves its caller owing
 * one Release.
 */
#include "host_lookup.h"

#include "reply_errors.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace varnel::kit {
namespace {

// Bounds a survey's single waits on the daemon and, as one shared deadline, its wait for the
// hosts' lists.
constexpr auto kListBound = std::chrono::seconds(2);

// The host that started this program, as its environment names it (docs/dbus.md, "Started
// by a host"); nullopt when it names none.
std::optional<std::pair<std::string, std::string>> StartingHost()
{
    const char* name = std::getenv("VARNEL_HOST_BUS_NAME");
    const char* pid = std::getenv("VARNEL_HOST_PID");
    if (!name || !*name)
        return std::nullopt;
    // A missing pid becomes an empty string, which equals no number the daemon can report.
    return std::pair{std::string(name), std::string(pid ? pid : "")};
}

Reference ReferenceOf(DBusMessage* reply, Asked asked)
{
    // Goes first, so that a host's error is thrown as such and not as an answer without an object.
    ThrowIfError(reply, asked);
    const std::optional<std::string> path = StringArgument(reply, DBUS_TYPE_OBJECT_PATH);
    // The daemon stamps a message with its sender's unique name. The reference therefore stays
    // with this process, even when the question went to the class name and that name changes hands
    // later.
    const char* sender = dbus_message_get_sender(reply);
    if (!path || !sender)
        throw Error(ErrorKind::Refused, "the host answered the lookup with no object");
    return {sender, *path};
}

// Lookup in the starting host, whose pid the daemon must still give it: a name the daemon
// handed out again is another process. A daemon that cannot tell (over TCP) is believed.
Reference LookupInStartingHost(BusConnection& bus, const std::string& name, const std::string& pid,
                               std::chrono::milliseconds bound)
{
    // Both questions go out before either answer is awaited, so the check of the pid adds no round
    // trip of its own.
    auto owner = bus.Call(MethodCall(kBusName, kBusPath, kBusName, "GetConnectionUnixProcessID", {name.c_str()}));
    auto lookup = bus.Call(MethodCall(name, kTablePath, kTableInterface, "Lookup", {kProgId}));
    Message ownerReply = owner->Wait(bound);
    Message lookupReply = lookup->Wait(bound);
    const auto ownerError = ErrorOf(ownerReply.get());
    // Just this error proves the host gone. After any other error the pid stays unknown and the
    // lookup's own answer decides.
    const bool gone = ownerError && ownerError->name == "org.freedesktop.DBus.Error.NameHasNoOwner";
    const std::optional<uint32_t> ownerPid = ProcessIdOf(ownerReply.get());
    // With pid "4120" from the environment, an owner reported as 5377 is another process, while an
    // unknown owner passes.
    const bool other = ownerPid && std::to_string(*ownerPid) != pid;
    if (gone || other) {
        // A lookup that succeeded took a reference in whichever process answered. It is given back
        // before the throw, since the caller never learns of it.
        if (!ErrorOf(lookupReply.get()))
            Release(bus, ReferenceOf(lookupReply.get(), Asked::Lookup));
        throw Error(ErrorKind::NotRunning, "the Varnel that started this program (" + name + ", pid " + pid +
                                               ") is not running any more");
    }
    return ReferenceOf(lookupReply.get(), Asked::Lookup);
}

// One connection owns the class name while others may wait in its queue. Asking for the queue
// finds hosts that a call to the class name would not reach.
std::vector<std::string> QueuedOwners(BusConnection& bus)
{
    Message reply = bus.Call(MethodCall(kBusName, kBusPath, kBusName, "ListQueuedOwners", {kClassBusName}))
                        ->Wait(kListBound);
    std::vector<std::string> owners;
    DBusMessageIter top, names;
    if (ErrorOf(reply.get()) || !dbus_message_iter_init(reply.get(), &top) ||
        dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        return owners; // nobody owns the class name
    // Past the last element the iterator's type is DBUS_TYPE_INVALID, which ends the loop; an
    // empty array ends it at once.
    for (dbus_message_iter_recurse(&top, &names); dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
         dbus_message_iter_next(&names)) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&names, &name);
        // Copied, because the text belongs to the reply, which goes when this function returns.
        owners.emplace_back(name);
    }
    return owners;
}

// One host's List reply, a(ossust), appended to entries.
void AppendEntries(DBusMessage* reply, const std::string& host, std::vector<PictureEntry>* entries)
{
    DBusMessageIter top, list;
    // An error or a reply of another shape adds nothing, so one such host does not spoil the
    // survey of the others.
    if (ErrorOf(reply) || !dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        return;
    for (dbus_message_iter_recurse(&top, &list); dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&list)) {
        DBusMessageIter field;
        dbus_message_iter_recurse(&list, &field);
        const char* texts[4] = {};
        dbus_uint32_t pid = 0;
        dbus_uint64_t registered = 0;
        // The iterator moves forward only, so the fields must be read in the order of the
        // signature.
        dbus_message_iter_get_basic(&field, &texts[0]); // path
        for (const char** text : {&texts[1], &texts[2]}) {
            dbus_message_iter_next(&field);
            dbus_message_iter_get_basic(&field, text); // programmatic and class identifier
        }
        dbus_message_iter_next(&field);
        dbus_message_iter_get_basic(&field, &pid);
        dbus_message_iter_next(&field);
        dbus_message_iter_get_basic(&field, &texts[3]);
        dbus_message_iter_next(&field);
        dbus_message_iter_get_basic(&field, &registered);
        const auto time = std::chrono::system_clock::time_point(std::chrono::microseconds(registered));
        // The class identifier stands in when the programmatic one is empty.
        entries->push_back({host, texts[0], pid, texts[3], time, *texts[1] ? texts[1] : texts[2]});
    }
}

} // namespace

Reference LookupNewest(BusConnection& bus, std::chrono::milliseconds bound)
{
    if (const auto starting = StartingHost())
        return LookupInStartingHost(bus, starting->first, starting->second, bound);
    Message reply = bus.Call(MethodCall(kClassBusName, kTablePath, kTableInterface, "Lookup", {kProgId}))->Wait(bound);
    return ReferenceOf(reply.get(), Asked::Lookup);
}

// Asks the entry's own host and not the class name, so a picture is found even in a host that is
// merely queued for that name.
Reference LookupEntry(BusConnection& bus, const PictureEntry& entry, std::chrono::milliseconds bound)
{
    Message call = MethodCall(entry.host, kTablePath, kTableInterface, "GetObject");
    const char* path = entry.object.c_str();
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID))
        throw Error(ErrorKind::NoSuchObject, "no picture at \"" + entry.object + "\": not a path");
    Message reply = bus.Call(std::move(call))->Wait(bound);
    return ReferenceOf(reply.get(), Asked::Object);
}

PictureListing Survey(BusConnection& bus, std::optional<uint32_t> pid)
{
    std::vector<std::string> hosts = QueuedOwners(bus);
    // Without a pid, no hosts simply means an empty listing.
    if (pid && hosts.empty())
        throw Error(ErrorKind::NotRunning, "Varnel is not running, or has not opened a picture yet");
    // Every question goes out before any answer is awaited, so the whole costs the slowest.
    std::vector<std::shared_ptr<PendingReply>> pidsAsked;
    for (const std::string& host : hosts)
        pidsAsked.push_back(bus.Call(MethodCall(kBusName, kBusPath, kBusName, "GetConnectionUnixProcessID", {host.c_str()})));
    std::vector<std::optional<uint32_t>> pids;
    const auto waitForPids = [&] {
        for (auto& asked : pidsAsked)
            pids.push_back(ProcessIdOf(asked->Wait(kListBound).get()));
    };
    // With a pid, the daemon's answers are needed first, to choose which hosts are asked for a
    // list at all.
    if (pid) {
        waitForPids();
        std::vector<std::string> theirs;
        std::vector<std::optional<uint32_t>> theirPids;
        // A host whose pid the daemon cannot tell is kept, as it may be the one wanted; its
        // entries are checked below.
        for (size_t i = 0; i < hosts.size(); ++i)
            if (pids[i].value_or(*pid) == *pid) {
                theirs.push_back(hosts[i]);
                theirPids.push_back(pids[i]);
            }
        if (theirs.empty())
            throw Error(ErrorKind::NoSuchObject, "no Varnel on the bus runs as process " + std::to_string(*pid));
        // The two vectors are replaced together, because pids[i] must go on describing hosts[i].
        hosts.swap(theirs);
        pids.swap(theirPids);
    }
    std::vector<std::shared_ptr<PendingReply>> listsAsked;
    for (const std::string& host : hosts)
        listsAsked.push_back(bus.Call(MethodCall(host, kTablePath, kTableInterface, "List")));
    // Without a pid nothing is filtered, so the lists are already under way while the pids are
    // awaited.
    if (!pid)
        waitForPids();
    // One deadline serves all the lists: if the first host takes 1.5 s, the second has 0.5 s left,
    // not another 2 s.
    const auto deadline = std::chrono::steady_clock::now() + kListBound;
    PictureListing listing;
    for (size_t i = 0; i < hosts.size(); ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        try {
            // Once the deadline has passed, left is negative and is raised to 0.
            AppendEntries(listsAsked[i]->Wait(std::max(left, std::chrono::milliseconds(0))).get(), hosts[i],
                          &listing.entries);
        } catch (const Error& error) {
            if (error.Kind() != ErrorKind::TimedOut)
                throw;
            // A host that is merely late is reported beside the entries of the others; any other
            // error ends the survey.
            listing.silent.push_back({hosts[i], pids[i]});
        }
    }
    // Settles the hosts of unknown pid kept above, by the pid that each entry itself gives.
    if (pid)
        std::erase_if(listing.entries, [&](const PictureEntry& entry) { return entry.pid != *pid; });
    // Stable, so entries registered at the same moment keep the order of the hosts and of their
    // lists.
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [](const PictureEntry& a, const PictureEntry& b) { return a.registered > b.registered; });
    return listing;
}

std::optional<uint32_t> ProcessIdOf(DBusMessage* reply)
{
    const std::optional<uint32_t> pid = Uint32Argument(reply);
    // An empty optional does not equal 0 and is returned as it is.
    return pid == 0u ? std::nullopt : pid;
}

void Release(BusConnection& bus, const Reference& reference)
{
    // Sent without asking for a reply handle, so a failure in the host is not reported here.
    bus.Send(MethodCall(reference.host, reference.object.c_str(), kDispatchInterface, "Release"));
}

} // namespace varnel::kit
