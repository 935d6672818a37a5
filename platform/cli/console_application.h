#pragma once

#include <functional>
#include <memory>

class QCoreApplication;

namespace varnel::cli {

// The run time of a program without windows: make one in main before anything uses the
// bus. Run() handles events until Quit() is called or the program is interrupted. From
// construction on SIGXFSZ is ignored, so that a write past the file-size limit fails
// (EFBIG) and can be reported.
class ConsoleApplication {
public:
    ConsoleApplication(int& argc, char** argv);
    ~ConsoleApplication();
    ConsoleApplication(const ConsoleApplication&) = delete;
    ConsoleApplication& operator=(const ConsoleApplication&) = delete;

    // Returns the code given to Quit, or 0 once SIGINT or SIGTERM arrives. started runs
    // first thing in the loop, when an interrupt already ends it cleanly.
    int Run(const std::function<void()>& started = {});
    // May be called from any thread: Run returns exitCode once its loop takes the request.
    void Quit(int exitCode);

private:
    std::unique_ptr<QCoreApplication> application_;
};

} // namespace varnel::cli
