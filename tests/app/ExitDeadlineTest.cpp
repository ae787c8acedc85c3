// The exit's figures as the user meets them: from the quit's decision the waits end after one
// second and the program's own part after 1.3 s, so that with the 0.7 s the program does not see
// (the request's way in, the system's end of the process) it is gone within two seconds; what is
// left is never negative. A figure moved leaves the waits too little, or the process too long.
#include "app/ExitDeadline.h"

#include <gtest/gtest.h>

using namespace lumivant;
using namespace std::chrono_literals;

TEST(ExitDeadline, FromTheQuitTheWaitsEndAfterOneSecondAndTheProgramsPartAfterOnePointThree) {
    const ExitClock::time_point quit = ExitClock::now() + 1h; // far ahead: the clock does not move it
    markQuitDecided(quit);
    EXPECT_EQ(exitWaitsEnd() - quit, 1000ms);
    EXPECT_EQ(exitDeadline() - quit, 1300ms);
    EXPECT_EQ(exitDeadline() - quit + kExitUnseen, 2000ms) << "the process gone two seconds after the quit";
    // A later quit marks anew; one long past leaves nothing, never less.
    markQuitDecided(ExitClock::now() - 10s);
    EXPECT_EQ(exitTimeLeft(exitWaitsEnd()), 0ms);
    EXPECT_EQ(exitTimeLeft(exitDeadline()), 0ms);
    markQuitDecided(quit);
    EXPECT_GE(exitTimeLeft(exitWaitsEnd()), 1h);
}
