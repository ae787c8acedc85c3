/*
 * Checks how version texts are ordered and taken apart. A table runs pairs through
 * compareVersions(), and a second test looks at the numbers and the beta number that
 * parseVersion() yields, where -1 stands for a version without a suffix.
 */
#include "app/VersionCompare.h"

#include <gtest/gtest.h>

using namespace lumivant;

TEST(VersionCompare, OlderThanTable) {
    struct Case {
        const char* a;
        const char* b;
        bool older;
    };
    // Missing, empty and non-numeric parts count as zero: 1.0 equals 1.0.0, and 1..2 equals 1.0.2.
    // Equal versions give false in either order.
    const Case cases[] = {
        {"1.0.0-beta3", "1.0.0-beta4", true},   {"1.0.0-beta9", "1.0.0-beta10", true},
        {"1.0.0-beta10", "1.0.0-beta9", false}, {"1.0.0-beta3", "1.0.0", true},
        {"1.0.0-beta3", "1.0.1-beta1", true},   {"1.9.0", "1.10.0", true},
        {"1.10.0", "1.9.0", false},             {"1.0", "1.0.0", false},
        {"1.0.0", "1.0", false},                {"1.0.0", "1.0.0-beta9", false},
        {"1.0.0", "1.0.0", false},              {"1.0.0-beta", "1.0.0-beta1", true},
        {"2.1.0-rc2", "2.1.0-rc3", true},       {"1..2", "1.0.2", false},
        {"1.x.0", "1.0.0", false},              {"", "0.0.1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.older) << c.a << " vs " << c.b;
    }
}

TEST(VersionCompare, ParsesNumbersAndBetaNumber) {
    EXPECT_EQ(parseVersion("1.0.0-beta3").numbers, (QStringList{"1", "0", "0"}));
    EXPECT_EQ(parseVersion("1.0.0-beta3").beta, 3);
    EXPECT_EQ(parseVersion("1.0.0").beta, -1);
    EXPECT_EQ(parseVersion("1.0.0-beta").beta, 0);
    EXPECT_EQ(parseVersion("2.1.0-rc2").beta, 2);
    // The digits after the dash are joined across letters: 1 and 2 give 12.
    EXPECT_EQ(parseVersion("1.0-b1x2").beta, 12);
    EXPECT_EQ(parseVersion("1.0-beta99999999999").beta, 0) << "too large for 32 bits";
    EXPECT_EQ(parseVersion(QString::fromUtf8("1.0-beta\u0663")).beta, 3) << "Arabic-Indic digit three";
    EXPECT_EQ(parseVersion("1..2").numbers, (QStringList{"1", "", "2"}));
}
