// The scan in front of every JSON reader of outside files.
#include "app/JsonGuard.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

// Gives `depth` opening brackets and then as many closing ones, so the deepest point is exactly
// `depth`: nested(2) is "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonGuard, RefusesDeepNestingBigTextAndNonFiniteNumbers) {
    // At most 100 bytes and 4 open levels; both bounds are inclusive, as the paired cases on
    // either side of each show.
    const json_guard::Limits limits{100, 4};
    struct Case {
        const char* what;
        std::string text;
        const char* refusal; // nullptr: accepted
    };
    // The object case opens { { [ { [, five levels, one too many. In the escaped-backslash case
    // the string closes at once, and the brackets after it reach exactly four. A hundred blanks
    // pass, so acceptance doesn't mean the text is valid JSON.
    const Case cases[] = {
        {"at the depth limit", nested(4), nullptr},
        {"one level deeper", nested(5), "nested too deeply"},
        {"objects count like arrays", R"({"a":{"b":[{"c":[5]}]}})", "nested too deeply"},
        {"brackets inside strings", R"(["[[[[[{{{{", "\"[[[[["])", nullptr},
        {"an escaped backslash ends before the quote", R"(["\\", [[[1]]]])", nullptr},
        {"NaN", R"({"a": NaN})", "not finite"},
        {"negative infinity", R"([-Infinity])", "not finite"},
        {"the words inside strings", R"(["NaN", "Infinity"])", nullptr},
        {"one byte over the size", std::string(101, ' '), "too large"},
        {"at the size", std::string(100, ' '), nullptr},
    };
    for (const Case& c : cases) {
        const auto refused = json_guard::check(c.text, limits);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refused.has_value()) << c.what << ": " << refused.value_or("");
        } else {
            // Must stop the test on failure, since the next line dereferences the refusal.
            ASSERT_TRUE(refused.has_value()) << c.what;
            EXPECT_NE(refused->find(c.refusal), std::string::npos) << c.what << ": " << *refused;
        }
    }
    // Closing brackets never make room for deeper nesting later.
    EXPECT_TRUE(json_guard::check("]]]]]]" + nested(5), limits).has_value());
}

TEST(JsonGuard, ReadsOnlyRegularFilesWithinTheLimits) {
    const auto folder = test::makeTempDir("json-guard");
    const auto good = folder / "good.json";
    test::writeText(good, R"({"a": [1, 2]})");
    EXPECT_EQ(json_guard::readFile(good.string()).value_or(""), R"({"a": [1, 2]})");

    const auto deep = folder / "deep.json";
    // No bracket is ever closed: the refusal has to come from counting the open ones.
    test::writeText(deep, std::string(300'000, '['));
    ASSERT_FALSE(json_guard::readFile(deep.string()));
    EXPECT_NE(json_guard::readFile(deep.string()).error().find("nested too deeply"), std::string::npos);

    // The file holds 13 bytes at depth 2, so only the 5-byte limit can refuse it.
    EXPECT_NE(json_guard::readFile(good.string(), {5, 64}).error().find("too large"), std::string::npos);
    EXPECT_EQ(json_guard::readFile((folder / "missing.json").string()).error(),
              "cannot open " + (folder / "missing.json").string());
    EXPECT_FALSE(json_guard::readFile(folder.string())) << "a folder";
    // A reader that looked for the end of the data first would hang here instead of failing.
    EXPECT_FALSE(json_guard::readFile("/dev/zero")) << "a device that never ends";
}

} // namespace
