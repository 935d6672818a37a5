#pragma once

#include <QString>

namespace varnel::e2e {

// A folder of the running test's own under the temporary folder, for its screenshots.
QString ScreenshotFolder();

} // namespace varnel::e2e
