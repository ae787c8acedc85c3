// The editor views' test process: start-up's part for the session on the real OpenCL device.
#include "../session/StartedSessionProcess.h"

namespace {
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new lumivant::test::StartedSessionProcess("lumivant-editor-views-test"));
} // namespace
