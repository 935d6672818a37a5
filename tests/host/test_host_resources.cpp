/*
 * Checks the published identity of the Varnel library from three sides: the type data that
 * Varnel() returns, the GUID resources compiled in under ":/", and the ProgID mapping that
 * RegisterSelf writes. Expected GUIDs are literals here, turned into values by Guid, so the
 * library, the host's constants and the resources are each held against the same text. The
 * resource tests read through Resource and compare raw bytes. The registration test needs its
 * temporary registry in place before it looks anything up.
 */
#include "host/self_registration.h"
#include "host/varnel_types.h"

#include "support/temporary_data_home.h"

#include "broker/class_registry.h"
#include "broker/type_library.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace varnel::test {
namespace {

// An unopenable path gives the seven bytes "missing", so a size check fails with a readable value
// instead of looking like an empty resource.
QByteArray Resource(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing");
    return file.readAll();
}

// text must be a well-formed GUID in braces, because the parse result is dereferenced at once.
GUID Guid(const char* text) { return *GUID::Parse(text); }

// The published contract, value by value as the class's description gives it.
TEST(HostTypeLibraryTest, LibraryAttributes)
{
    const TypeLibraryData& library = *Varnel().library;
    EXPECT_EQ(library.name, "Varnel");
    EXPECT_EQ(library.guid, Guid("{982014B5-2B63-49AF-844E-13E1AEC26508}"));
    EXPECT_EQ(library.majorVersion, 19);
    EXPECT_EQ(library.minorVersion, 0);
    EXPECT_EQ(library.locale, 0u);
    EXPECT_EQ(library.platform, "win32");
    EXPECT_EQ(library.flags, 0u);
    // An ASSERT, since the lines below index imports[0] and must not run on an empty list.
    ASSERT_EQ(library.imports.size(), 1u);
    EXPECT_EQ(library.imports[0].file, "stdole2.tlb");
    EXPECT_EQ(library.imports[0].guid, Guid("{00020430-0000-0000-C000-000000000046}"));
    EXPECT_EQ(library.imports[0].majorVersion, 2);
    EXPECT_EQ(library.imports[0].minorVersion, 0);
    EXPECT_EQ(library.imports[0].types, std::vector<std::string>{"IDispatch"});
}

// Order is part of the contract: other tests take types[0], types[1] and types[2] by position, and
// IMyImage::kTypeIndex is an index into the same list.
TEST(HostTypeLibraryTest, ThreeTypesInOrder)
{
    struct Expected {
        const char* name;
        TypeKind kind;
        const char* guid;
        uint32_t flags;
        const char* base;
    };
    const std::array<Expected, 3> expected{{
        {"_MyImage", TypeKind::Interface, "{35B29C8E-9568-4B11-90B6-C2B75DEDF508}",
         TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION |
             TYPEFLAG_FDISPATCHABLE,
         "IDispatch"},
        {"MyImage", TypeKind::CoClass, "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}", 0, ""},
        {"__MyImage", TypeKind::Dispatch, "{0E42BD1C-2994-4FC8-95C5-712467CA0C42}",
         TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE, "IDispatch"},
    }};
    const TypeLibraryData& library = *Varnel().library;
    ASSERT_EQ(library.types.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TypeInfoData& type = library.types[i];
        EXPECT_EQ(type.name, expected[i].name);
        EXPECT_EQ(type.kind, expected[i].kind) << type.name;
        EXPECT_EQ(type.guid, Guid(expected[i].guid)) << type.name;
        EXPECT_EQ(type.majorVersion, 1) << type.name;
        EXPECT_EQ(type.minorVersion, 0) << type.name;
        EXPECT_EQ(type.flags, expected[i].flags) << type.name; // the class is not creatable
        EXPECT_EQ(type.baseInterface, expected[i].base) << type.name;
    }
    // A coclass may mark one default interface in each direction, so both entries are default:
    // _MyImage is what the object implements, __MyImage is the source it calls out on.
    const auto& implemented = library.types[1].implemented;
    ASSERT_EQ(implemented.size(), 2u);
    EXPECT_EQ(implemented[0].name, "_MyImage");
    EXPECT_TRUE(implemented[0].isDefault);
    EXPECT_FALSE(implemented[0].isSource);
    EXPECT_EQ(implemented[1].name, "__MyImage");
    EXPECT_TRUE(implemented[1].isDefault);
    EXPECT_TRUE(implemented[1].isSource);
}

TEST(HostTypeLibraryTest, Members)
{
    const TypeLibraryData& library = *Varnel().library;
    const auto& image = library.types[0].members;
    ASSERT_EQ(image.size(), 2u);
    const VARTYPE variantPointer = VT_VARIANT | VT_BYREF;

    EXPECT_EQ(image[0].name, "ImageData");
    // The getter and the putter are one property and share this id; what tells them apart is the
    // invoke kind.
    EXPECT_EQ(image[0].id, 0x68030000);
    EXPECT_EQ(image[0].kind, InvokeKind::PropertyGet);
    // IUnknown fills slots 0 to 2 and IDispatch slots 3 to 6, so the first member of a dual
    // interface is at 7 and the putter follows at 8.
    EXPECT_EQ(image[0].vtableSlot, 7u);
    EXPECT_FALSE(image[0].dispatchOnly);
    EXPECT_EQ(image[0].result, VT_EMPTY); // HRESULT only
    ASSERT_EQ(image[0].parameters.size(), 1u);
    EXPECT_EQ(image[0].parameters[0].type, variantPointer);
    EXPECT_EQ(image[0].parameters[0].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);

    EXPECT_EQ(image[1].name, "ImageData");
    EXPECT_EQ(image[1].id, 0x68030000);
    EXPECT_EQ(image[1].kind, InvokeKind::PropertyPut);
    EXPECT_EQ(image[1].vtableSlot, 8u);
    ASSERT_EQ(image[1].parameters.size(), 1u);
    EXPECT_EQ(image[1].parameters[0].type, variantPointer);
    EXPECT_EQ(image[1].parameters[0].flags, PARAMFLAG_FIN | PARAMFLAG_FOUT);

    EXPECT_TRUE(library.types[1].members.empty());

    const auto& events = library.types[2].members;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ImageHasChanged");
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[0].kind, InvokeKind::Method);
    EXPECT_TRUE(events[0].dispatchOnly);
    // The event has no vtable slot: a sink receives it through Invoke by its id, 1.
    EXPECT_FALSE(events[0].vtableSlot);
    EXPECT_TRUE(events[0].parameters.empty());
    EXPECT_EQ(events[0].result, VT_EMPTY);
}

// Each constant is compared with the literal, and the library's entry with the constant, so a GUID
// edited in one place alone fails here.
TEST(HostTypeLibraryTest, IdentifiersTheHostUsesComeFromTheLibrary)
{
    struct Case {
        const GUID& constant;
        const char* type;
        const char* guid;
    };
    const TypeLibraryData& library = *Varnel().library;
    for (const Case& c : {Case{CLSID_MyImage, "MyImage", "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}"},
                          Case{IID_IMyImage, "_MyImage", "{35B29C8E-9568-4B11-90B6-C2B75DEDF508}"},
                          Case{DIID_MyImage, "__MyImage", "{0E42BD1C-2994-4FC8-95C5-712467CA0C42}"}}) {
        EXPECT_EQ(c.constant, Guid(c.guid)) << c.type;
        const TypeInfoData* type = FindType(library, c.type);
        // Stops before the null pointer would be dereferenced when the library has no type of that
        // name.
        ASSERT_NE(type, nullptr) << c.type;
        EXPECT_EQ(type->guid, c.constant) << c.type;
    }
    EXPECT_EQ(library.types[IMyImage::kTypeIndex].name, "_MyImage");
}

// The pair is the resource path and the text of the GUID the resource must hold.
class GuidResourceTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(GuidResourceTest, IsSixteenLittleEndianThenTheGuidBytes)
{
    const QByteArray data = Resource(GetParam().first);
    ASSERT_EQ(data.size(), 20);
    // The prefix is the length 16 as a 32-bit little-endian number, which with the GUID makes the
    // 20 bytes. The explicit 4 is needed because the literal contains zero bytes, where a C string
    // would end.
    EXPECT_EQ(data.left(4), QByteArray("\x10\x00\x00\x00", 4));
    const std::array<uint8_t, 16> bytes = Guid(GetParam().second).ToBytes();
    EXPECT_EQ(data.mid(4), QByteArray(reinterpret_cast<const char*>(bytes.data()), 16));
}

INSTANTIATE_TEST_SUITE_P(
    Resources, GuidResourceTest,
    ::testing::Values(std::pair{":/_IID_MYIMAGE/1", "{35B29C8E-9568-4B11-90B6-C2B75DEDF508}"},
                      std::pair{":/_SRCIID_MYIMAGE/1", "{0E42BD1C-2994-4FC8-95C5-712467CA0C42}"}),
    [](const auto& info) { // the resource's name: ":/_IID_MYIMAGE/1" is IID_MYIMAGE
        // Test names may hold letters, digits and underscores, so the colon and slashes have to
        // go. In ":/_IID_MYIMAGE/1" the last slash is at 14, and 14 - 3 leaves the 11 characters
        // from position 3.
        const std::string_view path = info.param.first;
        return std::string(path.substr(3, path.rfind('/') - 3));
    });

TEST(HostResourcesTest, GuidBytesUseThePlatformLayout)
{
    // Data1, Data2 and Data3 little-endian, Data4 in order.
    const QByteArray data = Resource(":/_IID_MYIMAGE/1");
    // Data1 35B29C8E is stored as 8E 9C B2 35, Data2 9568 as 68 95 and Data3 4B11 as 11 4B.
    // Written-out bytes keep this check independent of ToBytes, on which the parameterised test
    // relies.
    EXPECT_EQ(data.mid(4, 8), QByteArray("\x8E\x9C\xB2\x35\x68\x95\x11\x4B", 8));
    EXPECT_EQ(data.mid(12), QByteArray("\x90\xB6\xC2\xB7\x5D\xED\xF5\x08", 8));
}

TEST(HostResourcesTest, SelfRegisterMarkerIsPresentAndEmpty)
{
    QFile marker(QStringLiteral(":/VERSION/OLESelfRegister"));
    // Existence is asserted first, because a size of 0 alone would not tell an empty marker from
    // an absent one.
    ASSERT_TRUE(marker.exists());
    EXPECT_EQ(marker.size(), 0);
}

TEST(SelfRegistrationTest, MapsVarnelMyImageToTheClass)
{
    TemporaryDataHome registry;
    CLSID clsid;
    // The lookup has to fail first; otherwise the success below would not show that RegisterSelf
    // made the mapping.
    ASSERT_EQ(CLSIDFromProgID(u"Varnel.MyImage", &clsid), CO_E_CLASSSTRING);

    ASSERT_EQ(RegisterSelf(), S_OK);

    ASSERT_EQ(CLSIDFromProgID(u"Varnel.MyImage", &clsid), S_OK);
    EXPECT_EQ(clsid, Guid("{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}"));
}

} // namespace
} // namespace varnel::test
