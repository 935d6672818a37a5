// A watcher in C++: prints a line each time the picture changes, with its size and the
// colour of its top-left pixel, until Ctrl+C (status 0) or until the host ends (status 1).
#include <varnel/picture.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

int main()
try {
    // Blocked before the library starts its threads, which inherit the mask: the signals
    // then wait for sigwait below, and the watch's thread may raise SIGUSR1 at the end.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    varnel::Picture picture = varnel::Picture::Find();
    const varnel::ChangeWatch watch = picture.OnChange(
        [&] {
            const varnel::Grid grid = picture.Get();
            std::printf("%s changed: %d x %d pixels, top-left 0x%06X\n", picture.Object().c_str(),
                        grid.PictureWidth(), grid.PictureHeight(),
                        grid.Empty() ? 0u : unsigned(grid.At(0, 0)) & 0xFFFFFFu);
            std::fflush(stdout);
        },
        [](const varnel::Error& error) {
            std::fprintf(stderr, "watch: %s\n", error.what());
            kill(getpid(), SIGUSR1); // to the process, so that main's sigwait takes it
        });
    std::fprintf(stderr, "watch: watching %s; Ctrl+C ends\n", picture.Object().c_str());
    int signal = 0;
    sigwait(&signals, &signal);
    return signal == SIGUSR1 ? 1 : 0;
} catch (const varnel::Error& error) {
    std::fprintf(stderr, "watch: %s\n", error.what());
    return 1;
}
