/*
 * Runs the type library generator as a separate process and judges it by its exit code, its error
 * output and the header and source it writes. Apart from one text that is not JSON, the input is
 * the host's own library, often with one entry altered, saved to a temporary folder for the run.
 * Two parameterized suites expect a failed run whose message names the wrong entry: one for faulty
 * libraries, the other for faulty parameter names on the command line. The remaining tests expect
 * exit code 0 and search the generated code for exact text.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace varnel::test {
namespace {

// The generator run on the host's library with one entry made wrong: the build must stop
// with a message that names the entry.

QJsonObject HostLibrary()
{
    QFile file(QStringLiteral(VARNEL_HOST_TYPE_LIBRARY));
    // A file that does not open fails the test but does not stop it: the caller goes on with an
    // empty object, so later failures may only be consequences of this one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// library["types"][type][list][index] changed by edit.
QJsonObject EditEntry(QJsonObject library, qsizetype type, const char* list, qsizetype index,
                      const std::function<void(QJsonObject&)>& edit)
{
    // Qt's JSON containers are values, and toArray and toObject return copies. The entry is
    // therefore edited as a copy and each level put back into the one above it, from the inside
    // out; leaving out one of these steps would lose the change.
    QJsonArray types = library["types"].toArray();
    QJsonObject changedType = types[type].toObject();
    QJsonArray entries = changedType[list].toArray();
    QJsonObject entry = entries[index].toObject();
    edit(entry);
    entries[index] = entry;
    changedType[list] = entries;
    types[type] = changedType;
    library["types"] = types;
    return library;
}

// Does the same one level higher, for fields of the type itself such as guid or base.
QJsonObject EditType(QJsonObject library, qsizetype type, const std::function<void(QJsonObject&)>& edit)
{
    QJsonArray types = library["types"].toArray();
    QJsonObject changed = types[type].toObject();
    edit(changed);
    types[type] = changed;
    library["types"] = types;
    return library;
}

// _MyImage with one more member, in slot 9.
QJsonObject WithMember(const char* json)
{
    // The library's first type has two members, so the added one becomes members[2], the index
    // that the expected messages carry.
    return EditType(HostLibrary(), 0, [&](QJsonObject& type) {
        QJsonArray members = type["members"].toArray();
        members.append(QJsonDocument::fromJson(json).object());
        type["members"] = members;
    });
}

// The messages are those of standard error only. Header and source stay empty when the generator
// left no such file, which is no failure in itself.
struct Generation {
    int exitCode = -1;
    std::string messages;
    std::string header;
    std::string source;
};

std::string ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

Generation Generate(const QByteArray& json, const QStringList& parameterNames = {})
{
    // The folder is deleted on return, so the result carries the texts of the files and not their
    // paths.
    QTemporaryDir folder;
    const QString library = folder.filePath("library.json");
    QFile file(library);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    // Closing flushes the buffered text; without it the generator could read an incomplete file.
    file.close();
    QProcess generator;
    // Four fixed arguments come first, and the parameter names follow as one argument each.
    generator.start(QStringLiteral(VARNEL_TYPELIB_GEN),
                    QStringList{library, "test/interfaces.h", folder.filePath("interfaces.h"),
                                folder.filePath("interfaces.cpp")} +
                        parameterNames);
    // The generator gets 30 seconds before the run counts as failed.
    EXPECT_TRUE(generator.waitForFinished(30000));
    // The values stand in the order of Generation's fields, since they are assigned by position.
    return {generator.exitCode(), generator.readAllStandardError().toStdString(),
            ReadText(folder.filePath("interfaces.h")), ReadText(folder.filePath("interfaces.cpp"))};
}

// For libraries that are still objects; text that is not valid JSON can only go through the
// overload above.
Generation Generate(const QJsonObject& library, const QStringList& parameterNames = {})
{
    return Generate(QJsonDocument(library).toJson(), parameterNames);
}

// The JSON comes from a function, so the library is read and edited when its test runs and not
// while the cases are being registered, where a failed expectation would belong to no test.
struct WrongLibrary {
    const char* name;
    std::function<QByteArray()> json;
    const char* message; // what the build output must say
};

class WrongLibraryTest : public ::testing::TestWithParam<WrongLibrary> {};

TEST_P(WrongLibraryTest, StopsTheBuildNamingTheEntry)
{
    const Generation generation = Generate(GetParam().json());
    // Both are required: a message with exit code 0 would let the build go on, and a failure
    // without the message would not lead to the entry.
    EXPECT_NE(generation.exitCode, 0);
    EXPECT_NE(generation.messages.find(GetParam().message), std::string::npos) << generation.messages;
}

QByteArray Json(const QJsonObject& library) { return QJsonDocument(library).toJson(); }

INSTANTIATE_TEST_SUITE_P(
    Entries, WrongLibraryTest,
    ::testing::Values(
        WrongLibrary{"NotJson", [] { return QByteArray("{\n  \"name\": \"Varnel\",\n  oops\n}"); },
                     "line 3: not JSON"},
        WrongLibrary{"UnknownKeyInAMember",
                     [] {
                         // The key is added to an otherwise valid member, and the message tells
                         // which by index, name and kind.
                         return Json(EditEntry(HostLibrary(), 0, "members", 1, [](QJsonObject& m) { m["size"] = 4; }));
                     },
                     "types[0] \"_MyImage\", members[1] \"ImageData\" (propput): the type library reader refuses it"},
        WrongLibrary{"SecondMemberOfOneDispidAndKind",
                     [] { return Json(WithMember(R"({"name": "Other", "dispid": "0x68030000", "invoke": "propget",
                                                     "vtableSlot": 9, "parameters": []})")); },
                     "types[0] \"_MyImage\", members[2] \"Other\" (propget): the type library reader refuses it"},
        WrongLibrary{"TypeWithAMalformedGuid",
                     [] { return Json(EditType(HostLibrary(), 2, [](QJsonObject& t) { t["guid"] = "{0E42BD1C}"; })); },
                     "types[2] \"__MyImage\": the type library reader refuses it"},
        WrongLibrary{"ClassThatImplementsAnUnknownInterface",
                     [] {
                         return Json(EditEntry(HostLibrary(), 1, "implements", 1,
                                               [](QJsonObject& i) { i["name"] = "_Missing"; }));
                     },
                     "types[1] \"MyImage\", implements[1] \"_Missing\": the type library reader refuses it"},
        WrongLibrary{"LibraryWithoutAPlatform",
                     [] {
                         // The platform belongs to no type, so the message can only point to the
                         // library's own fields.
                         QJsonObject library = HostLibrary();
                         library.remove("platform");
                         return Json(library);
                     },
                     "the library's own fields or its imports: the type library reader refuses it"},
        WrongLibrary{"MemberOutOfSlotOrder",
                     [] {
                         // IDispatch takes slots 0 to 6 and members[0] slot 7, so the second
                         // member has to be slot 8; claiming 9 leaves a gap.
                         return Json(EditEntry(HostLibrary(), 0, "members", 1,
                                               [](QJsonObject& m) { m["vtableSlot"] = 9; }));
                     },
                     "types[0] \"_MyImage\", members[1] \"ImageData\" (propput): it claims slot 9, but in the list's "
                     "order it is slot 8"},
        WrongLibrary{"NameThatCppCannotSpell",
                     [] {
                         // Slot 9 is the next free one and the parameter is a valid result, so
                         // only the letters outside ASCII are wrong.
                         return Json(WithMember(R"({"name": "Größe", "dispid": 3, "invoke": "propget", "vtableSlot": 9,
                             "parameters": [{"type": "VARIANT*", "flags": ["out", "retval"]}]})"));
                     },
                     "members[2] \"Größe\" (propget): the name is not an ASCII C++ identifier"},
        WrongLibrary{"ParameterByValue",
                     [] { return Json(EditEntry(HostLibrary(), 0, "members", 1, [](QJsonObject& m) {
                              // Replaces the whole parameter list, so the long passed by value is
                              // parameters[0].
                              m["parameters"] = QJsonArray{QJsonObject{{"type", "long"}, {"flags", QJsonArray{"in"}}}};
                          })); },
                     "members[1] \"ImageData\" (propput), parameters[0]: the glue passes VARIANT* parameters only"},
        WrongLibrary{"ResultBeforeAnArgument",
                     [] { return Json(WithMember(R"({"name": "Scale", "dispid": 4, "invoke": "method", "vtableSlot": 9,
                                                     "parameters": [{"type": "VARIANT*", "flags": ["out", "retval"]},
                                                                    {"type": "VARIANT*", "flags": ["in"]}]})")); },
                     "members[2] \"Scale\" (method), parameters[1]: it follows the retval parameter"},
        WrongLibrary{"InterfaceOnAnotherBase",
                     [] { return Json(EditType(HostLibrary(), 0, [](QJsonObject& t) { t["base"] = "__MyImage"; })); },
                     "types[0] \"_MyImage\": its base is __MyImage; the glue derives from IDispatch only"}),
    [](const auto& info) { return std::string(info.param.name); });

// The library stays intact here; entry is the command line argument that is wrong.
struct WrongNames {
    const char* name;
    const char* entry;
    const char* message; // what the build output must say
};

class WrongParameterNamesTest : public ::testing::TestWithParam<WrongNames> {};

TEST_P(WrongParameterNamesTest, StopTheBuildNamingTheEntry)
{
    const Generation generation = Generate(HostLibrary(), {QString::fromUtf8(GetParam().entry)});
    EXPECT_NE(generation.exitCode, 0);
    EXPECT_NE(generation.messages.find(GetParam().message), std::string::npos) << generation.messages;
}

// The cases go from the form of the entry to its interface, slot, number of names and spelling.
// Names are separated by commas, so "a,b" counts as 2. A retval parameter is not counted, which
// leaves get_ImageData with 0 arguments. The name result is refused although it is a valid
// identifier, because the glue uses it for the result.
INSTANTIATE_TEST_SUITE_P(
    Entries, WrongParameterNamesTest,
    ::testing::Values(
        WrongNames{"Malformed", "put_ImageData=pImageData",
                   "parameter names \"put_ImageData=pImageData\": not of the form Interface::method=name"},
        WrongNames{"UnknownInterface", "IOther::put_ImageData=pImageData", "the library declares no interface IOther"},
        WrongNames{"UnknownSlot", "IMyImage::put_Other=pImageData", "IMyImage has no slot put_Other"},
        WrongNames{"TooMany", "IMyImage::put_ImageData=a,b", "put_ImageData takes 1 argument, not 2"},
        WrongNames{"ForTheResult", "IMyImage::get_ImageData=pImageData", "get_ImageData takes 0 arguments, not 1"},
        WrongNames{"NoIdentifier", "IMyImage::put_ImageData=2d", "\"2d\" is no free ASCII C++ identifier"},
        WrongNames{"TheResultsName", "IMyImage::put_ImageData=result", "\"result\" is no free ASCII C++ identifier"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeLibraryGlueTest, DeclaresEveryTypesIdentifierAndTheInterfacesIid)
{
    const Generation generation = Generate(HostLibrary());
    ASSERT_EQ(generation.exitCode, 0) << generation.messages;
    // The search is for exact text, spaces and trailing comments included, so a change in the
    // generator's formatting has to be made here too. The kind of type decides the prefix:
    // _MyImage gives IID_IMyImage, the class CLSID_MyImage and __MyImage DIID_MyImage. The type
    // index 0 is the place of _MyImage in the library's list.
    for (const char* declaration :
         {"inline constexpr IID IID_IMyImage{0x35B29C8E, 0x9568, 0x4B11, {0x90, 0xB6, 0xC2, 0xB7, 0x5D, 0xED, 0xF5, "
          "0x08}}; // _MyImage",
          "inline constexpr CLSID CLSID_MyImage{0x2F13DEBA, 0x04ED, 0x4A3B, {0x93, 0x72, 0x16, 0xDB, 0x0A, 0xBD, 0x61, "
          "0x0C}}; // MyImage",
          "inline constexpr IID DIID_MyImage{0x0E42BD1C, 0x2994, 0x4FC8, {0x95, 0xC5, 0x71, 0x24, 0x67, 0xCA, 0x0C, "
          "0x42}}; // __MyImage",
          "static constexpr size_t kTypeIndex = 0;",
          "struct InterfaceId<IMyImage> : DeclaredIid<IID_IMyImage> {};"})
        EXPECT_NE(generation.header.find(declaration), std::string::npos) << declaration << "\n" << generation.header;
}

TEST(TypeLibraryGlueTest, ParametersTakeTheNamesGivenOrALoneOneIsTheValue)
{
    const Generation named = Generate(HostLibrary(), {"IMyImage::put_ImageData=pImageData"});
    ASSERT_EQ(named.exitCode, 0) << named.messages;
    EXPECT_NE(named.header.find("virtual HRESULT put_ImageData(VARIANT* pImageData) = 0;"), std::string::npos)
        << named.header;
    // Without a given name, the only argument of put_ImageData is called value.
    const Generation unnamed = Generate(HostLibrary());
    ASSERT_EQ(unnamed.exitCode, 0) << unnamed.messages;
    EXPECT_NE(unnamed.header.find("virtual HRESULT put_ImageData(VARIANT* value) = 0;"), std::string::npos)
        << unnamed.header;
}

TEST(TypeLibraryGlueTest, MethodGetsItsArgumentsInDeclarationOrderAndItsResultLast)
{
    // Two arguments and a result are the least that shows both the order of the arguments and the
    // place of the result.
    const Generation generation = Generate(WithMember(R"({"name": "MoveBy", "dispid": 2, "invoke": "method",
        "vtableSlot": 9, "parameters": [{"type": "VARIANT*", "flags": ["in"]}, {"type": "VARIANT*", "flags": ["in"]},
                                        {"type": "VARIANT*", "flags": ["out", "retval"]}]})"));
    ASSERT_EQ(generation.exitCode, 0) << generation.messages;
    // The span holds the in parameters alone, as arguments[0] and arguments[1]; the retval
    // parameter arrives separately and is passed last. The leading 9 is the member's vtableSlot.
    EXPECT_NE(generation.source.find("{9, [](IMyImage& object, std::span<VARIANT* const> arguments, VARIANT* result) "
                                     "{ return object.MoveBy(arguments[0], arguments[1], result); }}"),
              std::string::npos)
        << generation.source;
}

} // namespace
} // namespace varnel::test
