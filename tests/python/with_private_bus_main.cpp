// Runs a command on a private session bus and data folder of the test's own, as the C++
// tests get them (support/private_session_bus.h), so that a Python test reaches no other bus:
//   with_private_bus unix|tcp COMMAND [ARGUMENT...]
// The command sees the daemon's pid in VARNEL_TEST_BUS_PID, to end the bus under a call.
// Exits with the command's status.

#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    using namespace varnel::test;
    if (argc < 3 || (std::strcmp(argv[1], "unix") != 0 && std::strcmp(argv[1], "tcp") != 0)) {
        std::fprintf(stderr, "usage: with_private_bus unix|tcp COMMAND [ARGUMENT...]\n");
        return 2;
    }
    try {
        const TemporaryDataHome dataHome;
        const auto bus = PrivateSessionBus::Start(std::strcmp(argv[1], "tcp") == 0 ? BusTransport::LoopbackTcp
                                                                                    : BusTransport::UnixSocket);
        setenv("VARNEL_TEST_BUS_PID", std::to_string(bus->daemonPid()).c_str(), 1);
        const pid_t command = fork();
        if (command == 0) {
            execvp(argv[2], argv + 2);
            std::perror(argv[2]);
            _exit(127);
        }
        int status = 0;
        if (command < 0 || waitpid(command, &status, 0) != command)
            return 1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "with_private_bus: %s\n", error.what());
        return 1;
    }
}
