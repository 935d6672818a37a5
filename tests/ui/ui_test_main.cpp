#include "ui/message_box.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

namespace {
varnel::ui::Application* theApplication = nullptr;
} // namespace

varnel::ui::Application& varnel::ui::test::TheApplication() { return *theApplication; }

// Window tests run on Qt's offscreen platform (the test's environment sets it). Listing the
// tests needs no application, so discovery at build time works without a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    varnel::ui::Application application(argc, argv);
    theApplication = &application;
    // A message box that nobody clicks would hang the run; a test that expects messages
    // installs a sink of its own.
    varnel::ui::SetMessageSink([](const std::string& prompt, const std::string&) {
        ADD_FAILURE() << "unexpected message box: " << prompt;
    });
    return RUN_ALL_TESTS();
}
