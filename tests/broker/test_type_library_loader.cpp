/*
 * Checks that the type library loader turns JSON text into typed data or refuses the text as a
 * whole. One sound library serves both sides: it is read field by field, and each broken case
 * parses it anew, makes one change at a given path and expects no result. Because the unchanged
 * text is shown to load, a refusal can be put down to the change. Another test covers how long a
 * library lives behind a type info created from it.
 */
#include "broker/type_library.h"

#include "support/case_name.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace varnel::test {
namespace {

// A small library of every kind of type: a dual interface, its events and a class.
const char* const kGauge = R"({
  "name": "Gauges",
  "guid": "{11111111-2222-3333-4444-555555555555}",
  "version": "2.1",
  "locale": 0,
  "platform": "win32",
  "flags": [],
  "imports": [{"file": "stdole2.tlb", "guid": "{00020430-0000-0000-C000-000000000046}",
               "version": "2.0", "types": ["IDispatch"]}],
  "types": [
    {"name": "_Gauge", "kind": "interface", "guid": "{11111111-2222-3333-4444-000000000001}",
     "version": "1.0", "flags": ["dual", "oleautomation"], "base": "IDispatch",
     "members": [
       {"name": "Level", "dispid": "0x68030000", "invoke": "propget", "vtableSlot": 7,
        "parameters": [{"type": "VARIANT*", "flags": ["out", "retval"]}]},
       {"name": "Level", "dispid": 1745027072, "invoke": "propput", "vtableSlot": 8,
        "parameters": [{"type": "VARIANT*", "flags": ["in", "out"]}]}]},
    {"name": "__Gauge", "kind": "dispinterface", "guid": "{11111111-2222-3333-4444-000000000002}",
     "version": "1.0", "flags": ["hidden"], "base": "IDispatch",
     "members": [{"name": "Moved", "dispid": 1, "invoke": "method", "dispatchOnly": true, "parameters": []}]},
    {"name": "Gauge", "kind": "coclass", "guid": "{11111111-2222-3333-4444-000000000003}",
     "version": "1.0", "flags": ["cancreate"],
     "implements": [{"name": "_Gauge", "default": true}, {"name": "__Gauge", "default": true, "source": true}]}
  ]
})";

QJsonObject GaugeObject() { return QJsonDocument::fromJson(kGauge).object(); }

// Goes back through JSON text, so an edited library meets the same parsing and checks as the
// unedited one.
std::optional<TypeLibraryData> Load(const QJsonObject& object)
{
    return LoadTypeLibrary(QJsonDocument(object).toJson());
}

// Edits one value deep inside a JSON object: path of keys and array indexes.
void Edit(QJsonObject& root, const std::vector<QJsonValue>& path, const QJsonValue& value, size_t depth = 0);

// Returns a rebuilt copy of node with the value at the path's end replaced; node is passed by
// value, so the caller has to store the result. Once the path is used up the old value is not
// looked at, which lets a case add a key that was not there, as UnknownKey does with help.
QJsonValue Edited(QJsonValue node, const std::vector<QJsonValue>& path, const QJsonValue& value, size_t depth)
{
    if (depth == path.size())
        return value;
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        // The index has to exist already. An element can be replaced this way but not removed,
        // since only Edit acts on Undefined.
        const auto index = static_cast<qsizetype>(path[depth].toInt());
        array[index] = Edited(array[index], path, value, depth + 1);
        return array;
    }
    QJsonObject object = node.toObject();
    // depth is not advanced here, as Edit reads the key at path[depth] itself.
    Edit(object, path, value, depth);
    return object;
}

// Changes root in place, taking turns with Edited. For {"types", 0, "base"}, Edit takes types at
// depth 0, Edited takes element 0 at depth 1, Edit is called again for base at depth 2, and Edited
// returns the new value at depth 3. The path must start with a key and may not be empty.
void Edit(QJsonObject& root, const std::vector<QJsonValue>& path, const QJsonValue& value, size_t depth)
{
    const QString key = path[depth].toString();
    const QJsonValue edited = Edited(root[key], path, value, depth + 1);
    if (edited.isUndefined())
        root.remove(key);
    else
        root[key] = edited;
}

TEST(TypeLibraryLoaderTest, ReadsEveryField)
{
    const auto library = LoadTypeLibrary(kGauge);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->name, "Gauges");
    EXPECT_EQ(library->guid.ToString(), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(library->majorVersion, 2);
    EXPECT_EQ(library->minorVersion, 1);
    ASSERT_EQ(library->imports.size(), 1u);
    EXPECT_EQ(library->imports[0].types, std::vector<std::string>{"IDispatch"});
    ASSERT_EQ(library->types.size(), 3u);

    const TypeInfoData& dual = library->types[0];
    EXPECT_EQ(dual.kind, TypeKind::Interface);
    EXPECT_EQ(dual.flags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
    ASSERT_EQ(dual.members.size(), 2u);
    // Hexadecimal text and a plain number name the same DISPID.
    EXPECT_EQ(dual.members[0].id, 0x68030000);
    // 1745027072 is 0x6803 * 0x10000. The two members may share a DISPID because one reads the
    // property and the other writes it.
    EXPECT_EQ(dual.members[1].id, 0x68030000);
    EXPECT_EQ(dual.members[1].kind, InvokeKind::PropertyPut);
    EXPECT_EQ(dual.members[1].vtableSlot, 8u);
    EXPECT_EQ(dual.members[0].parameters[0].type, VT_VARIANT | VT_BYREF);
    EXPECT_EQ(dual.members[0].parameters[0].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);

    EXPECT_TRUE(library->types[1].members[0].dispatchOnly);
    const TypeInfoData& coclass = library->types[2];
    ASSERT_EQ(coclass.implemented.size(), 2u);
    EXPECT_TRUE(coclass.implemented[1].isSource);
    // FindType hands back a pointer into the library itself, not to a copy, so it is good only as
    // long as the library is.
    EXPECT_EQ(FindType(*library, "__Gauge"), &library->types[1]);
    EXPECT_EQ(FindType(*library, "Nothing"), nullptr);
}

TEST(TypeLibraryLoaderTest, TypeInfoKeepsItsLibraryAlive)
{
    auto library = std::make_shared<const TypeLibraryData>(*LoadTypeLibrary(kGauge));
    const ComPtr<ITypeInfo> info = CreateTypeInfo(library, 1);
    // Drops the test's own reference, so the reads below work only if the type info holds one.
    library.reset();
    EXPECT_EQ(info->Type().name, "__Gauge");
    EXPECT_EQ(info->Library().name, "Gauges");
    EXPECT_TRUE(info.As<ITypeInfo>());
    EXPECT_FALSE(info.As<IDispatch>());
}

struct BrokenCase {
    const char* name;
    std::vector<QJsonValue> path; // where the library is changed
    QJsonValue value;             // Undefined removes the key
};

class BrokenLibraryTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenLibraryTest, IsRefusedWhole)
{
    QJsonObject object = GaugeObject();
    Edit(object, GetParam().path, GetParam().value);
    EXPECT_FALSE(Load(object));
}

// A default QJsonValue would be Null, which Edit would store under the key instead of removing it.
const QJsonValue kRemoved(QJsonValue::Undefined);

// Some limits behind the values: 70000 is more than 16 bits hold, and 0x100000000 needs 33 bits.
// Slots 0 to 6 belong to the three methods of IUnknown and the four of IDispatch, so 7 is the
// first slot left for a derived interface. Turning the second member into a propget makes two
// getters with one DISPID, and clearing source on __Gauge gives the class two default interfaces
// of the same direction.
INSTANTIATE_TEST_SUITE_P(
    Changes, BrokenLibraryTest,
    ::testing::Values(
        BrokenCase{"UnknownKey", {"help"}, "gauges.hlp"},
        BrokenCase{"MissingName", {"name"}, kRemoved},
        BrokenCase{"EmptyName", {"name"}, ""},
        BrokenCase{"UnbracedGuid", {"guid"}, "11111111-2222-3333-4444-555555555555"},
        BrokenCase{"VersionWithoutMinor", {"version"}, "19"},
        BrokenCase{"VersionWithThreeParts", {"version"}, "19.0.1"},
        BrokenCase{"VersionOutOfRange", {"version"}, "70000.0"},
        BrokenCase{"NegativeLocale", {"locale"}, -1},
        BrokenCase{"OtherPlatform", {"platform"}, "win64"},
        BrokenCase{"LibraryFlag", {"flags"}, QJsonArray{"restricted"}},
        BrokenCase{"ImportWithoutGuid", {"imports", 0, "guid"}, kRemoved},
        BrokenCase{"UnknownTypeKind", {"types", 0, "kind"}, "module"},
        BrokenCase{"UnknownTypeFlag", {"types", 0, "flags"}, QJsonArray{"dual", "shiny"}},
        BrokenCase{"RepeatedTypeFlag", {"types", 0, "flags"}, QJsonArray{"dual", "dual"}},
        BrokenCase{"UnknownBase", {"types", 0, "base"}, "IWhatever"},
        BrokenCase{"InterfaceWithoutBase", {"types", 0, "base"}, kRemoved},
        BrokenCase{"DuplicateTypeName", {"types", 1, "name"}, "_Gauge"},
        BrokenCase{"FractionalDispid", {"types", 0, "members", 0, "dispid"}, 1.5},
        BrokenCase{"DispidOutOfRange", {"types", 0, "members", 0, "dispid"}, "0x100000000"},
        BrokenCase{"SignedHexDispid", {"types", 0, "members", 0, "dispid"}, "0x-1"},
        BrokenCase{"SameDispidAndKindTwice", {"types", 0, "members", 1, "invoke"}, "propget"},
        BrokenCase{"UnknownInvokeKind", {"types", 0, "members", 0, "invoke"}, "call"},
        BrokenCase{"SlotOfIDispatch", {"types", 0, "members", 0, "vtableSlot"}, 6},
        BrokenCase{"SameSlotTwice", {"types", 0, "members", 1, "vtableSlot"}, 7},
        BrokenCase{"InterfaceMemberWithoutSlot", {"types", 0, "members", 0, "vtableSlot"}, kRemoved},
        BrokenCase{"DispatchMemberWithSlot", {"types", 1, "members", 0, "vtableSlot"}, 7},
        BrokenCase{"UnknownParameterType", {"types", 0, "members", 0, "parameters", 0, "type"}, "SAFEARRAY"},
        BrokenCase{"UnknownParameterFlag", {"types", 0, "members", 0, "parameters", 0, "flags"},
                   QJsonArray{"optional"}},
        BrokenCase{"ClassWithMembers", {"types", 2, "members"},
                   QJsonArray{QJsonObject{
                       {"name", "X"}, {"dispid", 1}, {"invoke", "method"}, {"parameters", QJsonArray{}}}}},
        BrokenCase{"ClassNamesUnknownInterface", {"types", 2, "implements", 0, "name"}, "_Other"},
        BrokenCase{"ClassNamesAClass", {"types", 2, "implements", 0, "name"}, "Gauge"},
        BrokenCase{"TwoDefaultInterfaces", {"types", 2, "implements", 1, "source"}, false},
        BrokenCase{"TypesNotAnArray", {"types"}, QJsonObject{}}),
    RowName{});

TEST(TypeLibraryLoaderTest, TextThatIsNoLibraryIsRefused)
{
    EXPECT_FALSE(LoadTypeLibrary(""));
    // This is valid JSON, but its root is an array, not an object. The next line drops the closing
    // brace, so that text does not even parse.
    EXPECT_FALSE(LoadTypeLibrary("[]"));
    EXPECT_FALSE(LoadTypeLibrary(QByteArray(kGauge).chopped(1)));
}

} // namespace
} // namespace varnel::test
