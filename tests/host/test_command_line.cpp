// The host's command line: what each command line asks for, what is answered on the
// terminal, and which part of argv the toolkit may take its options from.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace varnel {
namespace {

using Request = CommandLine::Request;

struct ParseCase {
    const char* what;
    std::vector<std::string> arguments;
    Request request;
    std::optional<std::string> picture;
    std::string problem;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, AsksForWhatTheArgumentsSay)
{
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.picture, c.picture);
    EXPECT_EQ(line.problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Parse,
    testing::Values(
        ParseCase{"nothing", {}, Request::Run, std::nullopt, ""},
        ParseCase{"a picture", {"picture.png"}, Request::Run, "picture.png", ""},
        ParseCase{"help", {"--help"}, Request::Help, std::nullopt, ""},
        ParseCase{"short help", {"-h"}, Request::Help, std::nullopt, ""},
        ParseCase{"version", {"--version"}, Request::Version, std::nullopt, ""},
        ParseCase{"short version", {"-V"}, Request::Version, std::nullopt, ""},
        ParseCase{"the first of help and version", {"--version", "--help"}, Request::Version, std::nullopt, ""},
        ParseCase{"help among a picture", {"picture.png", "--help"}, Request::Help, std::nullopt, ""},
        ParseCase{"help among the toolkit's options", {"-platform", "offscreen", "--help"}, Request::Help,
                  std::nullopt, ""},
        ParseCase{"version after a mistake", {"--bogus", "--version"}, Request::Version, std::nullopt, ""},
        ParseCase{"a picture named like an option after --", {"--", "-x.bmp"}, Request::Run, "-x.bmp", ""},
        ParseCase{"help after -- is a picture", {"--", "--help"}, Request::Run, "--help", ""},
        ParseCase{"-- after -- is a picture", {"--", "--"}, Request::Run, "--", ""},
        ParseCase{"a picture before --", {"picture.png", "--"}, Request::Run, "picture.png", ""},
        ParseCase{"a lone dash is a picture", {"-"}, Request::Run, "-", ""},
        ParseCase{"an unknown long option", {"--bogus"}, Request::BadUsage, std::nullopt, "unknown option '--bogus'"},
        ParseCase{"a picture named like an option", {"-x.bmp"}, Request::BadUsage, std::nullopt,
                  "unknown option '-x.bmp'"},
        ParseCase{"help with a value", {"--help=all"}, Request::BadUsage, std::nullopt, "unknown option '--help=all'"},
        ParseCase{"the first of two mistakes", {"-a", "-b"}, Request::BadUsage, std::nullopt, "unknown option '-a'"},
        ParseCase{"two pictures", {"a.png", "b.png"}, Request::BadUsage, std::nullopt,
                  "one picture only: 'b.png' is a second one"},
        ParseCase{"two pictures around --", {"a.png", "--", "b.png"}, Request::BadUsage, std::nullopt,
                  "one picture only: 'b.png' is a second one"}));

struct AnswerCase {
    Request request;
    std::optional<int> status;
    std::string out;
    std::string err;
};

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, GoToTheirStreamWithTheirStatus)
{
    const AnswerCase& c = GetParam();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(Answer({c.request, std::nullopt, "unknown option '--bogus'"}, out, err), c.status);
    EXPECT_EQ(out.str().substr(0, c.out.size()), c.out) << out.str();
    EXPECT_EQ(out.str().empty(), c.out.empty()) << out.str();
    EXPECT_EQ(err.str(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Answers,
    testing::Values(AnswerCase{Request::Help, 0, "Usage: varnel [OPTION]... [PICTURE]\n", ""},
                    AnswerCase{Request::Version, 0, "varnel " VARNEL_VERSION "\n", ""},
                    AnswerCase{Request::BadUsage, 2, "",
                               "varnel: unknown option '--bogus'\nUsage: varnel [OPTION]... [PICTURE]\n"
                               "Try 'varnel --help'.\n"},
                    AnswerCase{Request::Run, std::nullopt, "", ""}));

TEST(Answers, HelpNamesEveryOption)
{
    std::ostringstream out;
    std::ostringstream err;
    Answer({Request::Help, std::nullopt, {}}, out, err);
    for (const char* option : {"-h, --help", "-V, --version", "--  ", "-platform"})
        EXPECT_NE(out.str().find(option), std::string::npos) << option << " in\n" << out.str();
}

struct ToolkitCase {
    const char* what;
    std::vector<const char*> argv;
    int count;
};

void PrintTo(const ToolkitCase& c, std::ostream* os) { *os << c.what; }

class ToolkitPart : public testing::TestWithParam<ToolkitCase> {};

TEST_P(ToolkitPart, EndsAtTheFirstDoubleDash)
{
    const ToolkitCase& c = GetParam();
    EXPECT_EQ(ToolkitArgumentCount(static_cast<int>(c.argv.size()), c.argv.data()), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Argvs, ToolkitPart,
    testing::Values(ToolkitCase{"no argv", {}, 0}, ToolkitCase{"the name alone", {"varnel"}, 1},
                    ToolkitCase{"no --", {"varnel", "-style", "fusion", "a.png"}, 4},
                    ToolkitCase{"options, --, a picture", {"varnel", "-reverse", "--", "-reverse"}, 2},
                    ToolkitCase{"the first of two --", {"varnel", "--", "--"}, 1},
                    ToolkitCase{"a program named --", {"--", "a.png"}, 2}));

} // namespace
} // namespace varnel
