// Calls of any shape on exported objects: the member, interface and path, DISPIDs, flags
// and argument lists, mostly as the broker's callers send them and sometimes anything at
// all. Each object is a real one (the echo object, the gauge with its type information and
// the host's MyImage), so gets and puts reach their handlers. Every call must be answered
// and the connection kept.
#include "fuzz_application.h"
#include "peer_link.h"
#include "value_writer.h"

#include "broker/objects/echo_object.h"
#include "broker/objects/gauge_object.h"

#include "broker/com_ptr.h"
#include "broker/dispatch.h"
#include "host/my_image.h"
#include "remoting/serving/interface_description.h"
#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include <string>
#include <vector>

using namespace varnel;
using namespace varnel::fuzz;

namespace {

// Add looks each of these up on every object and AnyName sends them as they stand, so two
// spellings that differ only in case, a non-ASCII name and the empty one all reach the name
// lookup.
const char* const kNames[] = {"Value", "value", "Level", "Reset", "MoveBy", "Größe", "ImageData", "IMAGEDATA", ""};

// One pool for all the objects, so an id or interface name learnt from one is also sent to the
// others. Pick needs non-empty lists: two start with defaults, and MakeTargets fills paths before
// the first Pick.
struct Targets {
    std::vector<std::string> paths;
    std::vector<std::string> interfaceNames{""};
    std::vector<int32_t> dispids{0, 1, 2, 3, -1, DISPID_PROPERTYPUT, -4, 0x7FFFFFFF};
};

void Add(Targets& targets, IDispatch* object)
{
    targets.paths.push_back(PeerLink::Get().Export(object).toStdString());
    if (const auto description = remoting::DescribeInterface(object))
        targets.interfaceNames.push_back(description->name.toStdString());
    for (const char* name : kNames) {
        const std::u16string text = QString::fromUtf8(name).toStdU16String();
        const char16_t* names[] = {text.c_str()};
        DISPID id = DISPID_UNKNOWN;
        // A name the object does not know adds nothing. An id found under two names is listed
        // twice, which only makes Pick choose it more often.
        if (SUCCEEDED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id)))
            targets.dispids.push_back(id);
    }
}

// Meant to run once, which the static reference in LLVMFuzzerTestOneInput ensures: another call
// would export the objects and fill the lists again. The static pointers hold a reference to each
// object for the life of the process, so the exported paths keep leading to live objects.
const Targets& MakeTargets()
{
    static Targets targets;
    static const ComPtr<test::EchoObject> echo = MakeObject<test::EchoObject>();
    static const ComPtr<test::Gauge> gauge = MakeObject<test::Gauge>();
    static const ComPtr<MyImage> image = MyImage::Create();
    Add(targets, echo.get());
    Add(targets, gauge.get());
    Add(targets, static_cast<IDispatch*>(image.get()));
    // These three come from no Export call, so calls also go to the root of the objects, to a
    // made-up child of it and outside that subtree.
    targets.paths.push_back(remoting::kObjectsPath.toStdString());
    targets.paths.push_back(remoting::kObjectsPath.toStdString() + "/999");
    targets.paths.push_back("/");
    return targets;
}

// The list must not be empty: Below(0) is 0, which would index past its end. Input that has run
// out picks the first element.
template <typename T>
const T& Pick(FuzzInput& in, const std::vector<T>& choices)
{
    return choices[in.Below(static_cast<uint32_t>(choices.size()))];
}

// A member name that D-Bus accepts: a letter or _, then letters, digits and _.
std::string AnyMember(FuzzInput& in)
{
    static constexpr char kLetters[] = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "M";
    // The leading M keeps the name valid when no bytes are left or a digit comes next. The cast
    // keeps the index from going negative where char is signed; sizeof counts the closing NUL, so
    // the divisor is 63 and byte 64 adds kLetters[1], an a.
    for (const char byte : in.NextBytes(12))
        name += kLetters[static_cast<uint8_t>(byte) % (sizeof kLetters - 1)];
    return name;
}

void AppendString(DBusMessageIter* out, const std::string& text)
{
    const char* value = text.c_str();
    dbus_message_iter_append_basic(out, DBUS_TYPE_STRING, &value);
}

std::string AnyName(FuzzInput& in)
{
    return in.Below(4) == 0 ? ValidText(in, 24) : in.PickOne(kNames);
}

std::string AnyInterfaceName(FuzzInput& in, const Targets& targets)
{
    return in.Below(8) == 0 ? ValidText(in, 24) : Pick(in, targets.interfaceNames);
}

void AppendWireVariants(FuzzInput& in, DBusMessageIter* out)
{
    DBusMessageIter list;
    dbus_message_iter_open_container(out, DBUS_TYPE_ARRAY, "v", &list);
    // One list in four may be long, 0 to 39 variants; the rest hold 0 to 3. Reads of 4 and then 45
    // give 4 % 4 = 0 and so 45 % 40 = 5 variants.
    for (uint32_t n = in.Below(4) == 0 ? in.Below(40) : in.Below(4); n > 0; --n)
        AppendWireVariant(in, &list);
    dbus_message_iter_close_container(out, &list);
}

// The arguments the member takes, with values chosen by the input.
void AppendFittingArguments(FuzzInput& in, DBusMessageIter* out, const std::string& member, const Targets& targets)
{
    // Builds the signature iqav for Invoke, as for GetIDsOfNames, s for GetAll, ss for Get and ssv
    // for Set. Other members, such as Release, go out without arguments.
    if (member == "Invoke") {
        constexpr uint16_t shared = remoting::kResultInSharedMemory;
        static const uint16_t flags[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                         DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF, 6, 12, 0, 16, 0xFFFF,
                                         shared | DISPATCH_PROPERTYGET, shared | DISPATCH_METHOD, shared};
        const int32_t dispid = in.Below(8) == 0 ? in.Next<int32_t>() : Pick(in, targets.dispids);
        const uint16_t flag = in.Below(8) == 0 ? in.Next<uint16_t>() : in.PickOne(flags);
        dbus_message_iter_append_basic(out, DBUS_TYPE_INT32, &dispid);
        dbus_message_iter_append_basic(out, DBUS_TYPE_UINT16, &flag);
        AppendWireVariants(in, out);
    } else if (member == "GetIDsOfNames") {
        DBusMessageIter names;
        dbus_message_iter_open_container(out, DBUS_TYPE_ARRAY, "s", &names);
        for (uint32_t n = in.Below(4); n > 0; --n)
            AppendString(&names, AnyName(in));
        dbus_message_iter_close_container(out, &names);
    } else if (member == "Get" || member == "Set" || member == "GetAll") {
        AppendString(out, AnyInterfaceName(in, targets));
        if (member == "GetAll")
            return;
        AppendString(out, AnyName(in));
        if (member == "Set") {
            AppendWireVariant(in, out);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Targets& targets = MakeTargets();
    static const char* const interfaces[] = {"org.varnel.Broker.Dispatch", "org.freedesktop.DBus.Properties", "",
                                             "org.freedesktop.DBus.Introspectable", "org.example.Elsewhere"};
    static const char* const members[] = {"Invoke", "GetIDsOfNames", "Get", "Set", "GetAll", "Release", "Introspect"};

    // The order of the reads below fixes what a stored input means. An empty input gives the echo
    // object's path, the first interface, the member M (Below(8) is 0 and no bytes follow) and, as
    // Below(4) is 0, the loose branch with no arguments.
    FuzzInput in(data, size);
    const std::string& path = Pick(in, targets.paths);
    const char* interfaceName = in.PickOne(interfaces);
    const std::string member = in.Below(8) == 0 ? AnyMember(in) : in.PickOne(members);
    // libdbus does not accept an empty interface name, so it becomes null, which leaves that field
    // out of the message.
    const MessagePtr call(dbus_message_new_method_call(nullptr, path.c_str(), *interfaceName ? interfaceName : nullptr,
                                                       member.c_str()));
    DBusMessageIter arguments;
    dbus_message_iter_init_append(call.get(), &arguments);
    if (in.Below(4) != 0) {
        AppendFittingArguments(in, &arguments, member, targets);
    } else {
        for (uint32_t n = in.Below(5); n > 0; --n)
            AppendValue(in, &arguments, AnyType(in, 3), 3);
    }
    // Call aborts by itself when the connection drops or no reply comes, so the reply is not
    // looked at here: an error reply is an answer too.
    const MessagePtr reply(PeerLink::Get().Call(call.get()));
    return 0;
}
