#pragma once

#include "ui/application.h"

namespace varnel::ui::test {

// The application that the test program's main made.
Application& TheApplication();

} // namespace varnel::ui::test
