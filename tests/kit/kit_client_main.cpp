// A plug-in of varnel-client with a plain main() and no event loop, for the tests of its
// reference: it finds the picture, prints "holding <path>", and at SIGUSR1 either throws
// out of the scope that holds the picture ("throw": it prints "released after: <what>"
// and waits for another SIGUSR1) or leaves with std::exit, which destroys no local
// ("exit"). The host must see the reference given back either way.
#include <varnel/picture.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

void AwaitSignal(const sigset_t& signals)
{
    int signal = 0;
    sigwait(&signals, &signal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "throw") != 0 && std::strcmp(argv[1], "exit") != 0)) {
        std::fprintf(stderr, "usage: kit_client throw|exit\n");
        return 2;
    }
    // Before the library's thread starts, which inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        const varnel::Picture picture = varnel::Picture::Find();
        std::printf("holding %s\n", picture.Object().c_str());
        std::fflush(stdout);
        AwaitSignal(signals);
        if (std::strcmp(argv[1], "exit") == 0)
            std::exit(0);
        throw std::runtime_error("the plug-in failed");
    } catch (const std::runtime_error& error) {
        std::printf("released after: %s\n", error.what());
        std::fflush(stdout);
    }
    AwaitSignal(signals);
    return 0;
}
