#include "catalog/CatalogIds.h"

#include "CatalogTestSupport.h"
#include "support/TimeZoneSetting.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <regex>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>

namespace lumivant {
namespace {

TEST(CatalogIds, DigestsAreLowerCaseHexOfTheBytesAsTheyAre) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // No normalisation: every spelling of a path is its own id.
    const std::string paths[] = {"/p/a.jpg", "/p/./a.jpg", "/p/A.jpg", "/p\\a.jpg", "/p/caf\xc3\xa9.jpg"};
    for (const std::string& path : paths) {
        EXPECT_EQ(entryIdFor(path), test::qtSha256Hex(path)) << path;
    }
}

TEST(CatalogIds, RowIdsDigestTheirPartsConcatenated) {
    const std::string stamp = "2026-02-25 14:03:07.042";
    EXPECT_EQ(projectIdFor("Trip", stamp), test::qtSha256Hex("Trip" + stamp));
    EXPECT_EQ(snapshotIdFor("e1", "A", stamp), test::qtSha256Hex("e1A" + stamp));
    EXPECT_EQ(projectEntryIdFor("p1", "e1", stamp, 0), test::qtSha256Hex("p1e1" + stamp + "0"));
    EXPECT_EQ(projectEntryIdFor("p1", "e1", stamp, 12), test::qtSha256Hex("p1e1" + stamp + "12"));
}

TEST(CatalogIds, OnlySixtyFourLowerCaseHexDigitsAreIds) {
    const std::string id = sha256Hex("x");
    EXPECT_TRUE(isCatalogId(id));
    const struct {
        std::string text;
        const char* what;
    } notIds[] = {
        {"", "empty"},
        {id.substr(1), "63 digits"},
        {id + "0", "65 digits"},
        {"../../x", "a relative path"},
        {"../" + id.substr(3), "a path of id length"},
        {"ABCDEF" + id.substr(6), "upper case"},
        {"g" + id.substr(1), "not hex"},
    };
    for (const auto& c : notIds) {
        EXPECT_FALSE(isCatalogId(c.text)) << c.what;
    }
}

TEST(CatalogIds, TimeStampsAreLocalTimeToTheMillisecond) {
    const std::regex form(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)");
    test::TimeZoneSetting timeZone;
    // POSIX zones hold without a time-zone database; 5:45 apart, so minutes differ too.
    const struct {
        const char* zone;
        int offsetSeconds;
    } zones[] = {{"UTC0", 0}, {"NPT-5:45", 5 * 3600 + 45 * 60}};
    for (const auto& c : zones) {
        SCOPED_TRACE(c.zone);
        timeZone.set(c.zone);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // Read back as a time of that offset: the milliseconds belong to the same reading.
        const auto readBack = [&](const std::string& stamp) {
            const QDateTime read = QDateTime::fromString(QString::fromStdString(stamp), "yyyy-MM-dd HH:mm:ss.zzz");
            EXPECT_TRUE(read.isValid()) << stamp;
            return QDateTime(read.date(), read.time(), QTimeZone(c.offsetSeconds)).toMSecsSinceEpoch();
        };
        for (const qint64 millis : {before, before - before % 1000, before - before % 1000 + 999}) {
            const std::string stamp = localTimestampOf(millis);
            ASSERT_TRUE(std::regex_match(stamp, form)) << stamp;
            EXPECT_EQ(readBack(stamp), millis) << stamp;
        }
        // The process's stamps are the clock's time, or just after the last stamp when that is later.
        const std::string stamp = localTimestampMillis();
        ASSERT_TRUE(std::regex_match(stamp, form)) << stamp;
        EXPECT_LE(before, readBack(stamp)) << stamp;
    }
}

// A stamp is part of each new row's id: two rows made in one millisecond must still differ.
TEST(CatalogIds, NoTwoTimeStampsOfTheProcessShareAMillisecond) {
    std::set<std::string> stamps;
    for (int i = 0; i < 20; ++i) stamps.insert(localTimestampMillis());
    EXPECT_EQ(stamps.size(), 20u);
}

// Thousands of project entries take their stamps in one go on the GUI thread: within one
// millisecond each takes the next one at once, from a single reading of the clock, instead of
// waiting for the clock to move on. The clock here never moves (it gives up after many readings,
// so that a wait for it fails instead of hanging).
TEST(CatalogIds, StampsWithinOneMillisecondFollowTheLastWithoutWaitingForTheClock) {
    const struct {
        const char* what;
        std::vector<std::int64_t> readings;
        std::vector<std::int64_t> stamps;
    } cases[] = {
        {"the clock stands still", {500, 500, 500, 500}, {500, 501, 502, 503}},
        {"the clock moves on past the stamps", {500, 500, 510, 510}, {500, 501, 510, 511}},
        {"the clock is behind the stamps", {500, 500, 500, 501}, {500, 501, 502, 503}},
        {"the clock is set back", {500, 200, 900}, {500, 501, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t read = 0;
        DistinctMillis distinct([&] {
            if (read >= c.readings.size()) throw std::runtime_error("the clock was read again");
            return c.readings[read++];
        });
        std::vector<std::int64_t> given;
        try {
            for (std::size_t i = 0; i < c.stamps.size(); ++i) given.push_back(distinct.next());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(given, c.stamps);
    }
    std::int64_t reads = 0;
    DistinctMillis frozen([&] {
        if (++reads > 5000) throw std::runtime_error("the clock was read more than once a stamp");
        return std::int64_t{1'700'000'000'000};
    });
    std::int64_t last = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t next = frozen.next();
        ASSERT_GT(next, last) << "stamp " << i;
        last = next;
    }
}

} // namespace
} // namespace lumivant
