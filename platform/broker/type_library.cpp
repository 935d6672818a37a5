/*
 * Parses JSON into a TypeLibraryData from the outside in: the library, its imports and types, then
 * their members and parameters. Each reader checks its own object and gives nothing on the first
 * fault, which its caller passes up, so one bad field refuses the whole library. Rules between
 * fields wait until the parts are read: IsConsistent checks a finished type, and
 * HasValidReferences checks names once every type is there.
 */
#include "type_library.h"

#include "strict_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

// A type library read from its serialised form, every field of it checked.
namespace varnel {
namespace {

using namespace strict_json;

// An initializer_list only refers to its elements; declared like this at namespace scope, they
// live as long as the table. Names in one flag table must not share bits, since ReadFlags takes an
// overlap for a repeated name and refuses it.
const Names<uint32_t> kTypeFlags{
    {"appobject", TYPEFLAG_FAPPOBJECT}, {"cancreate", TYPEFLAG_FCANCREATE},
    {"hidden", TYPEFLAG_FHIDDEN},       {"dual", TYPEFLAG_FDUAL},
    {"nonextensible", TYPEFLAG_FNONEXTENSIBLE}, {"oleautomation", TYPEFLAG_FOLEAUTOMATION},
    {"dispatchable", TYPEFLAG_FDISPATCHABLE},
};

const Names<uint16_t> kParamFlags{
    {"in", PARAMFLAG_FIN}, {"out", PARAMFLAG_FOUT}, {"retval", PARAMFLAG_FRETVAL}};

// No library flag is defined for this platform's libraries; the field must say "none".
const Names<uint32_t> kLibraryFlags{};

// Matching is by exact text, so "VARIANT*" and "VARIANT" are separate types and a name outside the
// table refuses the parameter.
const Names<VARTYPE> kParameterTypes{
    {"VARIANT*", static_cast<VARTYPE>(VT_VARIANT | VT_BYREF)}, {"VARIANT", VT_VARIANT}, {"long", VT_I4}};

const Names<InvokeKind> kInvokeKinds{{"method", InvokeKind::Method},
                                     {"propget", InvokeKind::PropertyGet},
                                     {"propput", InvokeKind::PropertyPut},
                                     {"propputref", InvokeKind::PropertyPutRef}};

const Names<TypeKind> kTypeKinds{
    {"interface", TypeKind::Interface}, {"dispinterface", TypeKind::Dispatch}, {"coclass", TypeKind::CoClass}};

std::optional<ParameterInfo> ReadParameter(const QJsonValue& value)
{
    // toObject gives an empty object for any other value, so the reads below are harmless and
    // isObject settles it afterwards. Both fields are required: a parameter without flags must say
    // so with an empty array, which reads as 0.
    const QJsonObject object = value.toObject();
    const auto type = ReadOneOf(object["type"], kParameterTypes);
    const auto flags = ReadFlags(object["flags"], kParamFlags);
    if (!value.isObject() || !HasOnlyKeys(object, {"type", "flags"}) || !type || !flags)
        return std::nullopt;
    return ParameterInfo{*type, *flags};
}

// The first seven vtable usedSlots belong to IUnknown and IDispatch.
constexpr int64_t kFirstOwnSlot = 7;

std::optional<MemberInfo> ReadMember(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject() ||
        !HasOnlyKeys(object, {"name", "dispid", "invoke", "vtableSlot", "dispatchOnly", "parameters"}))
        return std::nullopt;
    MemberInfo member;
    const auto name = ReadName(object["name"]);
    // The range spans signed and unsigned 32-bit numbers, so a negative DISPID may be written
    // either way. Both -4 and "0xFFFFFFFC" become 4294967292 in the uint32_t cast below, and so
    // give the same DISPID and count as duplicates in IsConsistent.
    const auto id = ReadInteger(object["dispid"], std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<uint32_t>::max());
    const auto kind = ReadOneOf(object["invoke"], kInvokeKinds);
    // A member without parameters still needs an empty array here.
    if (!name || !id || !kind || !object["parameters"].isArray())
        return std::nullopt;
    member.name = *name;
    member.id = static_cast<DISPID>(static_cast<uint32_t>(*id));
    member.kind = *kind;
    // Without the key the slot stays unset, which IsConsistent tells apart from a given one.
    // Testing contains rather than the value means that a null slot is refused, not taken as
    // absent.
    if (object.contains("vtableSlot")) {
        const auto slot = ReadInteger(object["vtableSlot"], kFirstOwnSlot, 1024);
        if (!slot)
            return std::nullopt;
        member.vtableSlot = static_cast<uint32_t>(*slot);
    }
    if (object.contains("dispatchOnly")) {
        if (!object["dispatchOnly"].isBool())
            return std::nullopt;
        member.dispatchOnly = object["dispatchOnly"].toBool();
    }
    for (const QJsonValue& entry : object["parameters"].toArray()) {
        const auto parameter = ReadParameter(entry);
        if (!parameter)
            return std::nullopt;
        member.parameters.push_back(*parameter);
    }
    return member;
}

std::optional<ImplementedInterface> ReadImplemented(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const auto name = ReadName(object["name"]);
    if (!value.isObject() || !HasOnlyKeys(object, {"name", "default", "source"}) || !name)
        return std::nullopt;
    const QJsonValue isDefault = object["default"];
    const QJsonValue isSource = object["source"];
    // Either key may be left out and then reads as false. toBool also gives false for a value of
    // another type, so without this test "default": "yes" would pass as not default.
    if ((!isDefault.isUndefined() && !isDefault.isBool()) || (!isSource.isUndefined() && !isSource.isBool()))
        return std::nullopt;
    return ImplementedInterface{*name, isDefault.toBool(), isSource.toBool()};
}

// Members are only for interfaces, implemented interfaces only for classes; vtable usedSlots
// only for members of a dual or plain interface; one member per (DISPID, invoke kind).
bool IsConsistent(const TypeInfoData& type)
{
    // A class may list no interfaces at all; the rest of the checks concern members, which it
    // cannot have.
    if (type.kind == TypeKind::CoClass)
        return type.members.empty() && type.baseInterface.empty();
    // This is where a missing base is refused for interfaces and dispinterfaces, since ReadType
    // cannot tell whether one is needed.
    if (!type.implemented.empty() || type.baseInterface.empty())
        return false;
    std::set<std::pair<DISPID, InvokeKind>> seen;
    std::set<uint32_t> usedSlots;
    for (const MemberInfo& member : type.members) {
        // A propget and a propput may share DISPID 3, but two methods with DISPID 3 are refused.
        if (!seen.insert({member.id, member.kind}).second)
            return false;
        // A slot may be used once per type, whatever the DISPID: a propget and a propput of one
        // property need two different slots.
        if (member.vtableSlot && (type.kind == TypeKind::Dispatch || !usedSlots.insert(*member.vtableSlot).second))
            return false;
        // Members of a plain interface are reached through the vtable alone, so each needs a slot.
        if (type.kind == TypeKind::Interface && (!member.vtableSlot || member.dispatchOnly))
            return false;
    }
    return true;
}

std::optional<TypeInfoData> ReadType(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject() ||
        !HasOnlyKeys(object, {"name", "kind", "guid", "version", "flags", "base", "members", "implements"}))
        return std::nullopt;
    const auto name = ReadName(object["name"]);
    const auto kind = ReadOneOf(object["kind"], kTypeKinds);
    const auto guid = ReadGuid(object["guid"]);
    const auto version = ReadVersion(object["version"]);
    const auto flags = ReadFlags(object["flags"], kTypeFlags);
    if (!name || !kind || !guid || !version || !flags)
        return std::nullopt;
    TypeInfoData type{*name, *kind, *guid, version->first, version->second, *flags, {}, {}, {}};
    // An absent base leaves baseInterface empty, which IsConsistent accepts only for a class.
    if (object.contains("base")) {
        const auto base = ReadName(object["base"]);
        if (!base)
            return std::nullopt;
        type.baseInterface = *base;
    }
    // An absent list reads as an empty array, and so does a value of the wrong type;
    // listsAreArrays below tells the two apart. Without it, "members": {} would pass as a type
    // with no members.
    for (const QJsonValue& entry : object["members"].toArray()) {
        const auto member = ReadMember(entry);
        if (!member)
            return std::nullopt;
        type.members.push_back(*member);
    }
    for (const QJsonValue& entry : object["implements"].toArray()) {
        const auto implemented = ReadImplemented(entry);
        if (!implemented)
            return std::nullopt;
        type.implemented.push_back(*implemented);
    }
    const bool listsAreArrays = (object["members"].isUndefined() || object["members"].isArray()) &&
                                (object["implements"].isUndefined() || object["implements"].isArray());
    if (!listsAreArrays || !IsConsistent(type))
        return std::nullopt;
    return type;
}

std::optional<ImportedLibrary> ReadImport(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject() || !HasOnlyKeys(object, {"file", "guid", "version", "types"}))
        return std::nullopt;
    const auto file = ReadName(object["file"]);
    const auto guid = ReadGuid(object["guid"]);
    const auto version = ReadVersion(object["version"]);
    if (!file || !guid || !version || !object["types"].isArray())
        return std::nullopt;
    ImportedLibrary library{*file, *guid, version->first, version->second, {}};
    for (const QJsonValue& entry : object["types"].toArray()) {
        const auto type = ReadName(entry);
        if (!type)
            return std::nullopt;
        library.types.push_back(*type);
    }
    return library;
}

// Compares only names listed in the document's imports; the imported library itself is not opened.
bool IsImported(const TypeLibraryData& library, const std::string& name)
{
    return std::any_of(library.imports.begin(), library.imports.end(), [&](const ImportedLibrary& imported) {
        return std::find(imported.types.begin(), imported.types.end(), name) != imported.types.end();
    });
}

// Type names are unique; every base interface is known; a class names interfaces of
// this library, with at most one default interface and one default source.
bool HasValidReferences(const TypeLibraryData& library)
{
    // All names are gathered before any reference is checked, so a type may name a base that comes
    // later in the document.
    std::set<std::string> names;
    for (const TypeInfoData& type : library.types)
        if (!names.insert(type.name).second)
            return false;
    for (const TypeInfoData& type : library.types) {
        if (!type.baseInterface.empty() && !names.count(type.baseInterface) && !IsImported(library, type.baseInterface))
            return false;
        int defaults[2] = {0, 0};
        for (const ImplementedInterface& implemented : type.implemented) {
            // Imported names do not count here: the target's kind must be known to rule out a
            // class.
            const TypeInfoData* target = FindType(library, implemented.name);
            if (!target || target->kind == TypeKind::CoClass)
                return false;
            // Both bools serve as numbers: isSource picks the counter and isDefault adds 0 or 1.
            // One default interface and one default source give {1, 1} and pass; two default
            // interfaces give {2, 0} and are refused.
            defaults[implemented.isSource] += implemented.isDefault;
        }
        if (defaults[0] > 1 || defaults[1] > 1)
            return false;
    }
    return true;
}

std::optional<TypeLibraryData> ReadLibrary(const QJsonObject& object)
{
    if (!HasOnlyKeys(object, {"name", "guid", "version", "locale", "platform", "flags", "imports", "types"}))
        return std::nullopt;
    const auto name = ReadName(object["name"]);
    const auto guid = ReadGuid(object["guid"]);
    const auto version = ReadVersion(object["version"]);
    // The upper bound is what makes the later cast to LCID lossless.
    const auto locale = ReadInteger(object["locale"], 0, std::numeric_limits<LCID>::max());
    const auto platform = ReadName(object["platform"]);
    // With no names to match, only an empty array passes, and it gives 0.
    const auto flags = ReadFlags(object["flags"], kLibraryFlags);
    // An empty optional is unequal to "win32", so this refuses a missing platform too, and
    // *platform below always has a value.
    if (!name || !guid || !version || !locale || platform != "win32" || !flags || !object["imports"].isArray() ||
        !object["types"].isArray())
        return std::nullopt;
    TypeLibraryData library{*name, *guid, version->first, version->second, static_cast<LCID>(*locale),
                            *platform, *flags, {}, {}};
    for (const QJsonValue& entry : object["imports"].toArray()) {
        const auto imported = ReadImport(entry);
        if (!imported)
            return std::nullopt;
        library.imports.push_back(*imported);
    }
    for (const QJsonValue& entry : object["types"].toArray()) {
        const auto type = ReadType(entry);
        if (!type)
            return std::nullopt;
        library.types.push_back(*type);
    }
    if (!HasValidReferences(library))
        return std::nullopt;
    return library;
}

} // namespace


std::optional<TypeLibraryData> LoadTypeLibrary(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A valid document whose root is an array is refused as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return ReadLibrary(document.object());
}

// Null means either that the resource cannot be opened or that its content was refused. Each call
// reads and checks it anew, so a caller wanting one shared library must keep the pointer.
std::shared_ptr<const TypeLibraryData> LoadTypeLibraryResource()
{
    QFile resource(QStringLiteral(":/TYPELIB/1"));
    if (!resource.open(QIODevice::ReadOnly))
        return nullptr;
    auto library = LoadTypeLibrary(resource.readAll());
    if (!library)
        return nullptr;
    return std::make_shared<const TypeLibraryData>(std::move(*library));
}

} // namespace varnel
