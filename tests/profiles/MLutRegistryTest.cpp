/*
 * Checks the registry's profile list: the built-in entries, where print profiles are placed,
 * lookup by id, and reading while another thread rebuilds. Print profiles arrive one at a time
 * through addPrintProfile() after build(), or as a whole set through rebuild(). Either way they
 * sit between the fixed leading entries and the closing paper, so the tests compare ids in order.
 */
#include "profiles/MLutRegistry.h"
#include "profiles/ProfileMetadata.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumivant {
namespace {

// Caption and path are derived from the id: "a" gives "a paper" and "/LUTs/print/a.xmp", which the
// expected entries below spell out.
ProfileMetadata print(const std::string& id) {
    ProfileMetadata m;
    m.id = id;
    m.caption = id + " paper";
    m.local_path = "/LUTs/print/" + id + ".xmp";
    return m;
}

std::vector<std::string> ids(const mlut_registry& registry) {
    std::vector<std::string> result;
    for (const auto& e : registry.entries()) result.push_back(e.id);
    return result;
}

using Ids = std::vector<std::string>;

TEST(MLutRegistryTest, BuiltInsWithTheirSwitches) {
    const mlut_registry registry;
    using E = mlut_registry::entry;
    //                 id                             caption                      path builtin comp norm white cineon cached
    const std::vector<E> expected{{"linear", "Linear", "", true, false, true, false, false, true},
                                  {"cineon:film-log", "Cineon Film Log", "", true, true, false, false, true, true},
                                  {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", "", true, false, false, false, false, true}};
    EXPECT_EQ(registry.entries(), expected);
    EXPECT_EQ(mlut_registry::instance().entries().front().id, "linear");
}

TEST(MLutRegistryTest, PrintProfilesGoBeforeThePaper) {
    mlut_registry registry;
    registry.build();
    // Each add lands just ahead of the last entry, not at the end, so a then b keeps that order
    // and the paper stays last.
    registry.addPrintProfile(print("a"));
    registry.addPrintProfile(print("b"));
    EXPECT_EQ(ids(registry), (Ids{"linear", "cineon:film-log", "a", "b", "kodak:endura-glossy:paper"}));
    const mlut_registry::entry a = *registry.find("a");
    EXPECT_EQ(a, (mlut_registry::entry{"a", "a paper", "/LUTs/print/a.xmp", false, true, false, true, false, true}));

    // A later load replaces the print profiles; an empty list after build() takes an appended one.
    registry.rebuild({print("c")});
    EXPECT_EQ(ids(registry), (Ids{"linear", "cineon:film-log", "c", "kodak:endura-glossy:paper"}));
    registry.rebuild({});
    EXPECT_EQ(ids(registry), (Ids{"linear", "cineon:film-log", "kodak:endura-glossy:paper"}));
}

TEST(MLutRegistryTest, FirstIdWinsAndUnknownIdsFindNothing) {
    mlut_registry registry;
    ProfileMetadata first = print("dup");
    // Same id, different caption: the caption that find() returns tells which of the two was kept.
    ProfileMetadata second = print("dup");
    second.caption = "second";
    registry.rebuild({first, second});
    EXPECT_EQ(registry.find("dup")->caption, "dup paper");
    EXPECT_FALSE(registry.find("nothing").has_value());
    EXPECT_FALSE(registry.find("").has_value());
}

// Readers on other threads always see a whole list: linear first, the paper last.
TEST(MLutRegistryTest, ReadersSeeWholeListsWhileItIsRebuilt) {
    mlut_registry registry;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto list = registry.entries();
                // Size, front and back are judged on one returned list, not on three separate
                // reads. Three is the size with no print profiles loaded.
                if (list.size() < 3 || list.front().id != "linear" || list.back().id != "kodak:endura-glossy:paper") ++torn;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        std::vector<ProfileMetadata> prints;
        // i % 5 gives 0 to 4 prints, so the list keeps moving between 3 and 7 entries.
        for (int p = 0; p < i % 5; ++p) prints.push_back(print(std::string(1, static_cast<char>('a' + p))));
        registry.rebuild(prints);
    }
    // Has to be set before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
} // namespace lumivant
