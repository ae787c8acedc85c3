// The driver's first listing of its devices in a process, asked for by several threads at once:
// every thread gets the devices and the process lives. Each try is a fresh process (the first
// listing happens once per process); with the listings racing in the driver, about half the
// tries crashed or found no device, so a dozen tries all miss it only by a freak.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

TEST(DeviceListing, ThreadsListingAtOnceInAFreshProcessAllGetTheDevices) {
    for (int attempt = 0; attempt < 12; ++attempt) {
        const int status = std::system("\"" LUMIVANT_DEVICE_LISTING_CHILD "\"");
        ASSERT_TRUE(WIFEXITED(status)) << "try " << attempt << ": the process was killed by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "try " << attempt;
    }
}

} // namespace
