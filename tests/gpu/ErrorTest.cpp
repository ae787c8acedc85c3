/*
 * Pins the exact results of small helpers that other code can depend on: error codes and their
 * texts, the file access check, path text, a UTC clock, FNV-1a hashing and the mapping of a ranged
 * value. The tests share no state and need no order. Each compares against literal texts or
 * numbers, so a change of wording or rounding shows here.
 */
#include "gpu/Error.h"
#include "gpu/Hash.h"
#include "state/RangedValue.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace lumivant {
namespace {

// An empty message is looked up by code, and a code without a text, negative ones included, gives
// "Unknown error". A message of its own wins over the lookup.
TEST(Error, MessageFallsBackToCategoryText) {
    struct Case {
        int code;
        const char* expected;
    };
    for (const Case& c : {Case{0, "OK"}, Case{300, "Not supported format"}, Case{400, "Unknown error"},
                          Case{605, "Unknown error"}, Case{-1, "Unknown error"}}) {
        Error error(make_error_code(c.code), "");
        EXPECT_EQ(error.message(), c.expected) << c.code;
        EXPECT_EQ(error.value(), c.code);
    }
    EXPECT_EQ(Error(603, "Memory object is null").message(), "Memory object is null");
    EXPECT_TRUE(Error().ok());
    EXPECT_FALSE(Error(605, "").ok());
}

TEST(Error, CategoryNameAndEquivalence) {
    EXPECT_STREQ(make_error_code(300).category().name(), "Lumivant");
    EXPECT_EQ(&make_error_code(1).category(), &ErrorCategory::instance());
    // A code of another category compares equal to our condition by integer value alone.
    std::error_code generic = std::make_error_code(std::errc::no_such_file_or_directory);
    std::error_condition ours(generic.value(), ErrorCategory::instance());
    EXPECT_TRUE(generic == ours);
    std::error_condition other(generic.value() + 1, ErrorCategory::instance());
    EXPECT_FALSE(generic == other);
}

// The cut applies to the text after the prefix. The 'y' at index 1022 is the last of the 1023
// characters kept, so a cut one place off either way fails.
TEST(Error, FormatTruncatesAt1023Characters) {
    std::string longText(2000, 'x');
    longText[1022] = 'y';
    std::string formatted = format_error_message("%s", longText.c_str());
    EXPECT_EQ(formatted, "Lumivant error: " + longText.substr(0, 1023));
    EXPECT_EQ(format_error_message("Gate %s not found: %d", "a", 7), "Lumivant error: Gate a not found: 7");
}

TEST(Error, CheckFileAccess) {
    auto dir = test::makeTempDir("lumivant-error");
    auto file = (dir / "present.txt").string();
    std::ofstream(file) << "x";
    for (int mode : {access_mode::exists, access_mode::read, access_mode::read_write}) {
        Error ok = check_file_access(file, mode);
        EXPECT_EQ(ok.value(), 0) << mode;
        EXPECT_EQ(ok.message(), "OK");
    }
    // The category has no text for 605, so the message with the path must come from the check
    // itself.
    auto missing = (dir / "missing.txt").string();
    Error error = check_file_access(missing, access_mode::read);
    EXPECT_EQ(error.value(), 605);
    EXPECT_EQ(error.message(),
              "Lumivant error: File " + missing + " could not be found or has no certain permissions");
}

// Only the backslash separates folders, so a path with forward slashes comes back whole. Just the
// last extension goes.
TEST(Error, PathTextHelpers) {
    EXPECT_EQ(file_name_from_path("C:\\a\\b.c\\film.cube"), "film.cube");
    EXPECT_EQ(remove_extension(file_name_from_path("C:\\a\\b.c\\film.cube")), "film");
    EXPECT_EQ(remove_extension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(remove_extension("README"), "README");
    EXPECT_EQ(file_name_from_path("a/b/c.txt"), "a/b/c.txt");
}

// mktime reads the UTC fields as local time: two hours east of UTC the result is 7200 seconds
// below the real time. The tolerance covers the clock moving between the two readings.
TEST(Error, UtcNowIsUtcWallClockReadAsLocal) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::time_t expected = std::mktime(&utc);
    EXPECT_LE(std::abs(utc_now() - expected), 2);
}

TEST(Hash, Fnv1a64KnownValues) {
    EXPECT_EQ(fnv1a_hash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a_hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a_hash("foobar"), 0x85944171f73967e8ULL);
    const std::string text = "film_gates_academy_super_35mm_137";
    EXPECT_EQ(fnv1a_hash(text), fnv1a_hash(text.data(), text.size()));
    // The integer is hashed from its lowest byte up, hence the array starting with 8.
    const std::uint64_t value = 0x0102030405060708ULL;
    const unsigned char bytes[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(fnv1a_hash_u64(value), fnv1a_hash(bytes, 8));
}

TEST(RangedValue, MapsLinearlyAndInverted) {
    // A quarter of the way from 10 to 20 is 12.5, and inverted 20 - 2.5 = 17.5. The empty input
    // range further down divides by zero, and the result is not replaced by a finite one.
    states::RangedValue v{0.25f, 0.0f, 1.0f, 10.0f, 20.0f};
    EXPECT_FLOAT_EQ(v.map_value(), 12.5f);
    EXPECT_FLOAT_EQ(v.map_value(true), 17.5f);
    states::RangedValue empty{0.5f, 1.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_FALSE(std::isfinite(empty.map_value()));
}

} // namespace
} // namespace lumivant
