// The profile caches' bound and file stamps, on profiles that only tell their bytes: the least
// recently used go first, a profile a render still holds is taken back rather than made again,
// and a replaced file is loaded anew even then.
#include "ProfileFixtures.h"

#include "profiles/StampedProfileCache.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>

namespace lumivant::test {
namespace {

namespace fs = std::filesystem;

struct Sized {
    std::string path;
    std::uint64_t bytes = 0;
    std::uint64_t device_bytes() const { return bytes; }
};

// A cache of 100 bytes over profile files of 40 bytes each, counting the loads of each file.
struct SmallCache {
    StampedProfileCache<Sized> cache{"Test Profile Cache", 100};
    fs::path dir = makeTempDir("stamped-profiles");
    std::map<std::string, int> loads;

    std::string file(const std::string& name, const std::string& text = "profile") {
        const fs::path path = dir / name;
        if (!fs::exists(path))
            writeText(path, text);
        return path.string();
    }
    std::shared_ptr<Sized> get(const std::string& name) {
        const std::string path = file(name);
        return cache.get(ProfileCacheKey(nullptr, path, ColorSpace{}, 2), [&](std::string&) {
            ++loads[name];
            return std::make_shared<Sized>(Sized{path, 40});
        });
    }
};

TEST(StampedProfileCache, TheLeastRecentlyUsedGoFirstOnceTheBytesPassTheBound) {
    SmallCache c;
    c.get("a");
    c.get("b");
    c.get("a"); // a is now more recent than b
    c.get("c"); // 120 bytes: b goes
    EXPECT_EQ(c.cache.size(), 2u);
    EXPECT_EQ(c.cache.kept_bytes(), 80u);
    c.get("a");
    c.get("c");
    EXPECT_EQ(c.loads["a"], 1);
    EXPECT_EQ(c.loads["c"], 1);
    c.get("b"); // made again; a, used before c, goes
    EXPECT_EQ(c.loads["b"], 2);
    c.get("c");
    EXPECT_EQ(c.loads["c"], 1);
    EXPECT_EQ(c.cache.kept_bytes(), 80u);
}

TEST(StampedProfileCache, AProfileARenderHoldsOutlivesItsEntryAndIsTakenBack) {
    SmallCache c;
    std::shared_ptr<Sized> held = c.get("held");
    c.get("b");
    c.get("c"); // held goes from the cache, not from its render
    EXPECT_EQ(c.cache.kept_bytes(), 80u);
    EXPECT_EQ(held->bytes, 40u);
    EXPECT_EQ(c.get("held"), held) << "asked for while a render holds it: taken back, not made again";
    EXPECT_EQ(c.loads["held"], 1);

    c.cache.release_all();
    EXPECT_EQ(c.cache.size(), 0u);
    EXPECT_EQ(c.get("held"), held);
    EXPECT_EQ(c.loads["held"], 1);
    c.cache.release_all();
    const std::weak_ptr<Sized> gone = held;
    held.reset();
    EXPECT_TRUE(gone.expired()) << "the cache let it go";
    c.get("held");
    EXPECT_EQ(c.loads["held"], 2);
}

TEST(StampedProfileCache, AReplacedFileIsLoadedAnewEvenWhileTheOldProfileIsHeld) {
    SmallCache c;
    const auto old = c.get("replaced");
    c.get("b");
    c.get("c"); // the old one let go, still held
    writeText(c.file("replaced"), "a longer profile"); // another size: another stamp
    const auto fresh = c.get("replaced");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(c.loads["replaced"], 2);
    EXPECT_EQ(c.get("replaced"), fresh);
    EXPECT_EQ(c.loads["replaced"], 2);
}

// A profile being made (a thumbnail's look, made on a thread that yields the device to the
// canvas's run) keeps only the threads that ask for that profile waiting, and is made once: the
// canvas's look is made beside it.
TEST(StampedProfileCache, AProfileBeingMadeKeepsOnlyItsOwnAskersWaiting) {
    SmallCache c;
    const std::string slow = c.file("slow");
    const std::string other = c.file("other");
    std::promise<void> started;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> slowLoads{0};
    const auto getSlow = [&] {
        return c.cache.get(ProfileCacheKey(nullptr, slow, ColorSpace{}, 2), [&](std::string&) {
            if (++slowLoads == 1) started.set_value();
            released.wait();
            return std::make_shared<Sized>(Sized{slow, 40});
        });
    };
    auto first = std::async(std::launch::async, getSlow);
    started.get_future().wait();
    auto again = std::async(std::launch::async, getSlow);
    auto beside = std::async(std::launch::async, [&] {
        return c.cache.get(ProfileCacheKey(nullptr, other, ColorSpace{}, 2),
                           [&](std::string&) { return std::make_shared<Sized>(Sized{other, 40}); });
    });
    EXPECT_EQ(beside.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "another profile waited for the one being made";
    release.set_value();
    EXPECT_EQ(beside.get()->path, other);
    const std::shared_ptr<Sized> made = first.get();
    EXPECT_EQ(again.get(), made);
    EXPECT_EQ(slowLoads.load(), 1);
    EXPECT_EQ(c.cache.loads(), 2u);
}

} // namespace
} // namespace lumivant::test
