#include "isolated_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The main of test programs that need an event loop and the bus but no windows: a private
// session bus and data folder first, then the application.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new varnel::test::IsolatedEnvironment);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
