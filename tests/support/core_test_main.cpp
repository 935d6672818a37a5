#include "isolated_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// varnel_test_tcp_main builds this same main with the test's bus on loopback TCP.
#ifndef VARNEL_TEST_BUS_TRANSPORT
#define VARNEL_TEST_BUS_TRANSPORT UnixSocket
#endif

// The main of test programs that need an event loop and the bus but no windows: a private
// session bus and data folder first, then the application.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    varnel::test::IsolateTestProgram(varnel::test::BusTransport::VARNEL_TEST_BUS_TRANSPORT);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
