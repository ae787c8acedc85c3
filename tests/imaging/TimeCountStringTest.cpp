/*
 * Brackets the count string between two clock readings under three time zones, then calls it in a
 * tight loop to check its order.
 */
#include "imaging/TimeCountString.h"
#include "support/TimeZoneSetting.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>

namespace lumivant {
namespace {

// The count, checked to be plain decimal digits.
long long parsedCount(const std::string& text) {
    EXPECT_FALSE(text.empty());
    // std::stoll alone would let "12x" through as 12, and accept leading spaces or a sign.
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    return std::stoll(text);
}

TEST(TimeCountString, MillisecondsSinceTheUnixEpochUnderEveryTimeZone) {
    test::TimeZoneSetting timeZone;
    // POSIX forms, so they hold without a time-zone database: UTC, +5:45, -3:30 with summer time.
    for (const char* zone : {"UTC0", "NPT-5:45", "NST3:30NDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        timeZone.set(zone);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const std::string text = currentTimeCountString();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        EXPECT_EQ(text.size(), 13u) << text;
        const long long count = parsedCount(text);
        // A local-time offset would fall far outside these bounds: 5:45 is 20,700,000 ms.
        EXPECT_LE(before, count);
        EXPECT_LE(count, after);
    }
}

TEST(TimeCountString, NeverDecreases) {
    long long previous = parsedCount(currentTimeCountString());
    for (int i = 0; i < 100000; ++i) {
        const long long next = std::stoll(currentTimeCountString());
        // Equal neighbours pass, since many calls can land in one millisecond; the assertion ends
        // the loop at the first drop.
        ASSERT_GE(next, previous);
        previous = next;
    }
}

} // namespace
} // namespace lumivant
