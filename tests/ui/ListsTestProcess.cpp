// The lists' test process: a private Xvfb of 1920 x 1080 and the styled application with the
// program's services connected as start-up connects them.
#include "MainWindowXApplication.h"

namespace {
const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new lumivant::test::MainWindowXApplication);
} // namespace
