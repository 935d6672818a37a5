// The reference a plug-in of varnel-client holds is given back when an exception leaves
// the scope that holds its picture, and when it ends without destroying it: the host's
// object, which the host itself has let go, is then destroyed.
#include "broker/peer_process.h"
#include "support/case_name.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace varnel::test {
namespace {

struct LeavingCase {
    const char* mode;         // kit_client's argument
    const char* secondLine;   // what it prints once it has let go, "" when it has ended
};

void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.mode; }
std::string NameOf(const testing::TestParamInfo<LeavingCase>& info) { return CaseName(info.param.mode); }

class KitReference : public testing::TestWithParam<LeavingCase> {};

TEST_P(KitReference, IsGivenBackAndTheHostsObjectGoes)
{
    ImageServer server;
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.Publish(9), 1u);
    PeerProcess client(QStringLiteral(KIT_CLIENT), {QString::fromLatin1(GetParam().mode)});
    ASSERT_EQ(client.firstLine(), QStringLiteral("holding /org/varnel/objects/1"));
    server.Control(QStringLiteral("Drop"), {1u});
    EXPECT_EQ(server.CountInLog(QStringLiteral("1 destroyed")), 0) << "the client's reference keeps it";

    ASSERT_EQ(::kill(pid_t(client.pid()), SIGUSR1), 0);
    EXPECT_EQ(client.NextLine(std::chrono::seconds(10)), QString::fromLatin1(GetParam().secondLine));
    EXPECT_TRUE(server.WaitForLog(QStringLiteral("1 destroyed")));
    if (*GetParam().secondLine) {
        EXPECT_EQ(client.ExitCode(), -1) << "given back by the program, not by its end";
        ::kill(pid_t(client.pid()), SIGUSR1);
    }
    EXPECT_TRUE(client.WaitForExit());
    EXPECT_EQ(client.ExitCode(), 0);
}

const LeavingCase kCases[] = {
    {"throw", "released after: the plug-in failed"},
    {"exit", ""},
};
INSTANTIATE_TEST_SUITE_P(Leaving, KitReference, testing::ValuesIn(kCases), NameOf);

} // namespace
} // namespace varnel::test
