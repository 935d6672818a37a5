/*
 * Names a folder under the temporary directory after the running test and the process id, and
 * leaves creating it to others.
 */
#include "screenshot_folder.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace varnel::e2e {

QString ScreenshotFolder()
{
    // Null while no test runs, so the callers are fixture members and test bodies.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    return QDir::temp().filePath(
        QStringLiteral("varnel-e2e-%1-%2").arg(QString::fromLatin1(test->name())).arg(QCoreApplication::applicationPid()));
}

} // namespace varnel::e2e
