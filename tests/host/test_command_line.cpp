// The host's command line: what each command line asks for, what is answered on the
// terminal, and which part of argv the toolkit may take its options from.
#include "host/command_line.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace varnel {
namespace {

using Request = CommandLine::Request;

// The picture is optional so that no picture differs from one with an empty name; the problem text
// is empty unless the request is BadUsage.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    Request request;
    std::optional<std::string> picture;
    std::string problem;
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes of
// the case.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, AsksForWhatTheArgumentsSay)
{
    const ParseCase& c = GetParam();
    // The arguments come without the program name, unlike the argv given to ToolkitArgumentCount
    // below.
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.picture, c.picture);
    EXPECT_EQ(line.problem, c.problem);
}

// Help and version win over mistakes and pictures, even later ones: --bogus --version asks for the
// version and reports no problem, and picture.png --help drops the picture. Between the two the
// first wins, and of several mistakes the first is reported. After a double dash each argument is
// a picture name, so --help there is a file, but the limit of one picture still counts names on
// both sides of the dash.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Parse,
    testing::Values(
        ParseCase{"Nothing", {}, Request::Run, std::nullopt, ""},
        ParseCase{"APicture", {"picture.png"}, Request::Run, "picture.png", ""},
        ParseCase{"Help", {"--help"}, Request::Help, std::nullopt, ""},
        ParseCase{"ShortHelp", {"-h"}, Request::Help, std::nullopt, ""},
        ParseCase{"Version", {"--version"}, Request::Version, std::nullopt, ""},
        ParseCase{"ShortVersion", {"-V"}, Request::Version, std::nullopt, ""},
        ParseCase{"TheFirstOfHelpAndVersion", {"--version", "--help"}, Request::Version, std::nullopt, ""},
        ParseCase{"HelpAmongAPicture", {"picture.png", "--help"}, Request::Help, std::nullopt, ""},
        ParseCase{"HelpAmongTheToolkitsOptions", {"-platform", "offscreen", "--help"}, Request::Help,
                  std::nullopt, ""},
        ParseCase{"VersionAfterAMistake", {"--bogus", "--version"}, Request::Version, std::nullopt, ""},
        ParseCase{"APictureNamedLikeAnOptionAfterDoubleDash", {"--", "-x.bmp"}, Request::Run, "-x.bmp", ""},
        ParseCase{"HelpAfterDoubleDashIsAPicture", {"--", "--help"}, Request::Run, "--help", ""},
        ParseCase{"DoubleDashAfterDoubleDashIsAPicture", {"--", "--"}, Request::Run, "--", ""},
        ParseCase{"APictureBeforeDoubleDash", {"picture.png", "--"}, Request::Run, "picture.png", ""},
        ParseCase{"ALoneDashIsAPicture", {"-"}, Request::Run, "-", ""},
        ParseCase{"AnUnknownLongOption", {"--bogus"}, Request::BadUsage, std::nullopt, "unknown option '--bogus'"},
        ParseCase{"APictureNamedLikeAnOption", {"-x.bmp"}, Request::BadUsage, std::nullopt,
                  "unknown option '-x.bmp'"},
        ParseCase{"HelpWithAValue", {"--help=all"}, Request::BadUsage, std::nullopt, "unknown option '--help=all'"},
        ParseCase{"TheFirstOfTwoMistakes", {"-a", "-b"}, Request::BadUsage, std::nullopt, "unknown option '-a'"},
        ParseCase{"TwoPictures", {"a.png", "b.png"}, Request::BadUsage, std::nullopt,
                  "one picture only: 'b.png' is a second one"},
        ParseCase{"TwoPicturesAroundDoubleDash", {"a.png", "--", "b.png"}, Request::BadUsage, std::nullopt,
                  "one picture only: 'b.png' is a second one"}),
    test::RowName{});

// An empty status means that there is nothing to answer and the program should go on to run. The
// out text is just the expected beginning, while err must match in full.
struct AnswerCase {
    const char* name;
    Request request;
    std::optional<int> status;
    std::string out;
    std::string err;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, GoToTheirStreamWithTheirStatus)
{
    const AnswerCase& c = GetParam();
    std::ostringstream out;
    std::ostringstream err;
    // The same problem text goes in with each request, so the empty err expected for Help, Version
    // and Run also shows that they ignore it.
    EXPECT_EQ(Answer({c.request, std::nullopt, "unknown option '--bogus'"}, out, err), c.status);
    // Comparing a prefix lets the help text grow after its usage line without changing this case.
    EXPECT_EQ(out.str().substr(0, c.out.size()), c.out) << out.str();
    // An empty prefix matches any output, so this second check is what makes BadUsage and Run keep
    // the output stream silent.
    EXPECT_EQ(out.str().empty(), c.out.empty()) << out.str();
    EXPECT_EQ(err.str(), c.err);
}

// Bad usage exits with 2 and writes to the error stream, so that output piped elsewhere stays free
// of messages; help and version exit with 0.
INSTANTIATE_TEST_SUITE_P(
    Requests, Answers,
    testing::Values(AnswerCase{"Help", Request::Help, 0, "Usage: varnel [OPTION]... [PICTURE]\n", ""},
                    AnswerCase{"Version", Request::Version, 0, "varnel " VARNEL_VERSION "\n", ""},
                    AnswerCase{"BadUsage", Request::BadUsage, 2, "",
                               "varnel: unknown option '--bogus'\nUsage: varnel [OPTION]... [PICTURE]\n"
                               "Try 'varnel --help'.\n"},
                    AnswerCase{"Run", Request::Run, std::nullopt, "", ""}),
    test::RowName{});

TEST(Answers, HelpNamesEveryOption)
{
    std::ostringstream out;
    std::ostringstream err;
    Answer({Request::Help, std::nullopt, {}}, out, err);
    // The spaces after the double dash tell its own entry from the start of a long option such as
    // --help.
    for (const char* option : {"-h, --help", "-V, --version", "--  ", "-platform"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option << " in\n" << out.str();
}

// The argv here includes the program name, as main receives it, but has no null pointer at its
// end, so the count alone limits what may be read.
struct ToolkitCase {
    const char* name;
    std::vector<const char*> argv;
    int count;
};

void PrintTo(const ToolkitCase& c, std::ostream* os) { *os << c.name; }

class ToolkitPart : public testing::TestWithParam<ToolkitCase> {};

TEST_P(ToolkitPart, EndsAtTheFirstDoubleDash)
{
    const ToolkitCase& c = GetParam();
    // The result counts the program name and stops before the double dash: varnel -reverse --
    // -reverse gives 2, which keeps the second -reverse from the toolkit. With NoArgv the pointer
    // may be null and the result must be 0.
    EXPECT_EQ(ToolkitArgumentCount(static_cast<int>(c.argv.size()), c.argv.data()), c.count);
}

// The search starts after the program name, so a program itself called -- does not end the
// toolkit's part and both of its entries count. Without a double dash the whole argv is passed on,
// pictures included.
INSTANTIATE_TEST_SUITE_P(
    Argvs, ToolkitPart,
    testing::Values(ToolkitCase{"NoArgv", {}, 0}, ToolkitCase{"TheNameAlone", {"varnel"}, 1},
                    ToolkitCase{"NoDoubleDash", {"varnel", "-style", "fusion", "a.png"}, 4},
                    ToolkitCase{"OptionsThenDoubleDashThenAPicture", {"varnel", "-reverse", "--", "-reverse"}, 2},
                    ToolkitCase{"TheFirstOfTwoDoubleDashes", {"varnel", "--", "--"}, 1},
                    ToolkitCase{"AProgramNamedDoubleDash", {"--", "a.png"}, 2}),
    test::RowName{});

} // namespace
} // namespace varnel
