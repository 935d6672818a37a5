#include "isolated_environment.h"

#include "ui/application.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The main of window tests: a private session bus and data folder first, then the
// window toolkit's application, on Qt's offscreen platform unless the caller chose another.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    varnel::test::IsolateTestProgram();
    varnel::ui::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
