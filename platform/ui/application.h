#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace varnel::ui {

// The program's run time: make one in main before any form, show the first form, Run().
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Handles events until the last loaded form unloads; returns at once when none is.
    int Run();

private:
    std::unique_ptr<QApplication> application_;
};

namespace App {
// The folder of the running executable, without a trailing separator.
std::string Path();
// The arguments the program was started with, after its own name and without those the
// toolkit took for itself, as the bytes the system passed: a file name that is not valid
// UTF-8 stays openable.
const std::vector<std::string>& Arguments();
} // namespace App

// What the program still serves once its last form has unloaded, such as objects that
// other programs hold: wait(end) is called then, and calls end once nothing needs the
// program any more. Without one, the program ends with its last form.
using ServingAfterForms = std::function<void(std::function<void()> end)>;
void SetServingAfterForms(ServingAfterForms wait);

// Lets every event that waits in the queue run once, then returns.
void DoEvents();

} // namespace varnel::ui
