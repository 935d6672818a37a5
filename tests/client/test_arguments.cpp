// The command line of varnel-image: options stand anywhere, and each command gets its
// operands and the host it names.
#include "client/arguments.h"
#include "client/failure.h"

#include <gtest/gtest.h>

namespace varnel::client {
namespace {

// One command line and what ParseArguments must make of it; nullopt means that the option was not
// given.
struct ParseCase {
    std::vector<std::string> arguments;
    std::string command;
    std::vector<std::string> operands;
    std::optional<uint32_t> processId;
    std::optional<std::string> objectPath;
};

TEST(ParseArgumentsTest, OptionsAnywhereAroundTheCommand)
{
    // Options stand before, after and on both sides of the command. 4294967295 is the largest id
    // that fits, and of a repeated --pid the last value counts: 8, not 7.
    const std::vector<ParseCase> cases = {
        {{"list"}, "list", {}, std::nullopt, std::nullopt},
        {{"get", "a.png"}, "get", {"a.png"}, std::nullopt, std::nullopt},
        {{"--pid", "42", "get", "a.png"}, "get", {"a.png"}, 42u, std::nullopt},
        {{"get", "a.png", "--pid", "42"}, "get", {"a.png"}, 42u, std::nullopt},
        {{"put", "--object", "/o/2", "b.png", "--pid", "4294967295"}, "put", {"b.png"}, 4294967295u, "/o/2"},
        {{"--pid", "7", "--pid", "8", "watch"}, "watch", {}, 8u, std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Arguments parsed = ParseArguments(c.arguments);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.operands, c.operands);
        EXPECT_EQ(parsed.host.processId, c.processId);
        EXPECT_EQ(parsed.host.objectPath, c.objectPath);
    }
}

TEST(ParseArgumentsTest, ProcessIdsOutOfRangeAreBadUsage)
{
    // 4294967296 is one past the largest uint32_t; signs, a leading space and a 0x prefix are
    // refused because an id is plain decimal digits.
    for (const char* pid : {"4294967296", "-1", "+5", "", " 5", "0x10"}) {
        SCOPED_TRACE(pid);
        try {
            ParseArguments({"--pid", pid, "info"});
            // Reached only when nothing was thrown; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), ExitCode::BadUsage);
        }
    }
}

} // namespace
} // namespace varnel::client
