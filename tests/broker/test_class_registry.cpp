/*
 * Registers class identifiers under program names and looks them up again, checking both the
 * answers and the files this leaves on disk. Each fixture test starts with its own temporary data
 * home, so an entry exists only if that test made it. Lookups go mostly through one helper that
 * also checks what a failure returns, while the disk checks look straight into the registry
 * folder. The last test changes process-wide environment variables and has to put them back before
 * it ends.
 */
#include "support/case_name.h"
#include "support/temporary_data_home.h"

#include "broker/class_registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

const CLSID kClass = *GUID::Parse("{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}");
const CLSID kOtherClass = *GUID::Parse("{0E42BD1C-2994-4FC8-95C5-712467CA0C42}");

// Turns a lookup into a class or nothing. Each failure must be CO_E_CLASSSTRING and must clear the
// output, so a test comparing with nullopt checks both as well.
std::optional<CLSID> Lookup(const char16_t* progId)
{
    // Starts as a real class, so that finding GUID_NULL after a failure proves the lookup wrote
    // it.
    CLSID clsid = kOtherClass;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (hr != S_OK) {
        EXPECT_EQ(hr, CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
        return std::nullopt;
    }
    return clsid;
}

class ClassRegistryTest : public ::testing::Test {
protected:
    // Only computes the path and creates nothing, which lets tests use the folder's absence as
    // proof that the registry wrote nothing.
    fs::path Folder() const { return fs::path(dataHome.path()) / "varnel" / "classes"; }

    TemporaryDataHome dataHome;
};

TEST_F(ClassRegistryTest, RegisteredIdentifierMapsToItsClassIgnoringCase)
{
    ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", kClass), S_OK);

    EXPECT_EQ(Lookup(u"Varnel.MyImage"), kClass);
    EXPECT_EQ(Lookup(u"VARNEL.MYIMAGE"), kClass);
    EXPECT_EQ(Lookup(u"Varnel.Other"), std::nullopt);
}

TEST_F(ClassRegistryTest, EntryIsOneFileInTheDataHomeHoldingTheBracedIdentifier)
{
    ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", kClass), S_OK);

    // The file name is the identifier in lower case, which is how lookups in differing case can
    // meet at one entry.
    std::ifstream entry(Folder() / "varnel.myimage");
    std::string text;
    std::getline(entry, text);
    EXPECT_EQ(text, "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}");
    // Counts directory entries: exactly one means no temporary file was left beside the mapping.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

TEST_F(ClassRegistryTest, RegisteringAgainReplacesTheEntryWholeWithNothingLeftBehind)
{
    ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", kOtherClass), S_OK);
    struct stat before{};
    ASSERT_EQ(stat((Folder() / "varnel.myimage").c_str(), &before), 0);

    ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", kClass), S_OK);

    // A new file renamed over the old one: readers see one mapping or the other, whole.
    struct stat after{};
    ASSERT_EQ(stat((Folder() / "varnel.myimage").c_str(), &after), 0);
    // The old file still exists while its replacement is written, so the two cannot share an inode
    // number. Equal numbers would mean the entry was rewritten in place, where a reader could
    // catch it half done.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
    EXPECT_EQ(Lookup(u"Varnel.MyImage"), kClass);
}

TEST_F(ClassRegistryTest, UnknownIdentifierOrEmptyRegistryIsClassString)
{
    EXPECT_EQ(Lookup(u"Varnel.MyImage"), std::nullopt);
    // A failed lookup must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(ClassRegistryTest, DamagedEntryIsClassString)
{
    fs::create_directories(Folder());
    // The last group of the identifier is missing, so the file is found but its text does not
    // parse; the caller sees the same code as for an unknown name.
    std::ofstream(Folder() / "varnel.myimage") << "{2F13DEBA-04ED-4A3B-9372}\n";
    EXPECT_EQ(Lookup(u"Varnel.MyImage"), std::nullopt);
}

TEST_F(ClassRegistryTest, NullArgumentsAreRefused)
{
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(u"Varnel.MyImage", nullptr), E_POINTER);
}

class MalformedProgIdTest : public ClassRegistryTest, public ::testing::WithParamInterface<const char16_t*> {};

// None of these may name a file, least of all one outside the registry folder.
TEST_P(MalformedProgIdTest, IsRefusedByLookupAndRegistration)
{
    const std::u16string progId = GetParam();
    // Registration goes first, so that the disk checks below cover what it and the lookup did.
    EXPECT_EQ(RegisterProgID(progId, kClass), CO_E_CLASSSTRING);
    EXPECT_EQ(Lookup(progId.c_str()), std::nullopt);
    EXPECT_FALSE(fs::exists(Folder()));
    // Looking at the registry folder alone is not enough: "../Varnel" would land one level up,
    // beside the classes folder.
    EXPECT_TRUE(fs::is_empty(dataHome.path()));
}

// The rows cover empty and dot names, path separators, characters outside the allowed set, a wrong
// first character and length. The last has 40 characters, one more than the limit.
INSTANTIATE_TEST_SUITE_P(Identifiers, MalformedProgIdTest,
                         ::testing::Values(u"", u".", u"..", u"../Varnel", u"Varnel/MyImage", u"Varnel\\MyImage",
                                           u"Varnel MyImage", u"Varnel-MyImage", u"1Varnel.MyImage", u".Varnel",
                                           u"_Varnel", u"Varnel.MyImage\n", u"Värnel.MyImage",
                                           u"A234567890123456789012345678901234567890"),
                         [](const auto& info) { return varnel::test::CaseName(std::u16string_view(info.param)); });

TEST_F(ClassRegistryTest, LongestAllowedIdentifierIsAccepted)
{
    // 39 characters, the most accepted. It ends in an underscore, which is refused only at the
    // start.
    const char16_t* longest = u"A2345678901234567890123456789012345678_";
    EXPECT_EQ(std::u16string(longest).size(), 39u);
    EXPECT_EQ(RegisterProgID(longest, kClass), S_OK);
    EXPECT_EQ(Lookup(longest), kClass);
}

TEST(ClassRegistryLocation, FollowsDataHomeAndFallsBackToHomeWhenItIsNotAbsolute)
{
    TemporaryDataHome first;
    ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", kClass), S_OK);
    EXPECT_TRUE(fs::exists(fs::path(first.path()) / "varnel/classes/varnel.myimage"));
    {
        // While this second data home is in force the entry in the first is out of sight; once the
        // scope closes, the first applies again, as the lookup after it shows.
        TemporaryDataHome second;
        EXPECT_EQ(Lookup(u"Varnel.MyImage"), std::nullopt);
    }
    EXPECT_EQ(Lookup(u"Varnel.MyImage"), kClass);

    // A relative XDG_DATA_HOME is ignored: the entry goes below $HOME/.local/share.
    const std::optional<std::string> home =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    // HOME was copied into a string beforehand because setenv may invalidate the pointer getenv
    // returned.
    setenv("HOME", first.path().c_str(), 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(RegisterProgID(u"Varnel.MyImage", kOtherClass), S_OK);
    EXPECT_TRUE(fs::exists(fs::path(first.path()) / ".local/share/varnel/classes/varnel.myimage"));
    // A relative path would resolve against the working directory, so this shows nothing was
    // written there.
    EXPECT_FALSE(fs::exists("relative"));
    // A HOME that was unset is removed again rather than left pointing into the temporary folder.
    if (home)
        setenv("HOME", home->c_str(), 1);
    else
        unsetenv("HOME");
    setenv("XDG_DATA_HOME", first.path().c_str(), 1);
}

} // namespace
} // namespace varnel::test
