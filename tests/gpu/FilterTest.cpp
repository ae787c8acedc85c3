// Filter chains over ping/pong textures, recorded through kernels that log where they ran.
#include "gpu/Filter.h"
#include "gpu/Function.h"
#include "gpu/LaunchPriority.h"
#include "support/GpuTestEnvironment.h"
#include "TestKernels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

using test::kTestProgram;

// Shared ownership keeps each logged texture alive, so comparing pointers after the run cannot be
// confused by a reused address.
struct ItemRun {
    std::shared_ptr<TextureHolder> source;
    std::shared_ptr<TextureHolder> target;
};

// destination = source * 2 + 1, recording each run.
class Scale : public Kernel {
public:
    // The log is held by reference and must outlive the kernel. The tests pass the fixture's
    // member or a local declared before the filter.
    explicit Scale(std::vector<ItemRun>& runs)
        : Kernel(test::gpuQueue(), "kernel_test_scale", nullptr, nullptr, false, kTestProgram), runs_(runs) {}
    void process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& target) override {
        // Logged before the launch, so the order of entries is the order in which the chain called
        // its items.
        runs_.push_back({source, target});
        Kernel::process(source, target);
    }
    // With factor 2 and offset 1, a start value of 1 becomes 3, 7 and 15 after one, two and three
    // runs. The final value therefore tells how many items ran.
    void setup(CommandEncoder& encoder) override { encoder.bind(2.0f, 1.0f); }

private:
    std::vector<ItemRun>& runs_;
};

// A filter used as an item of another filter, which logs what the outer chain hands it. It starts
// without textures of its own, and the using declaration keeps the other process overloads visible
// beside the override.
class RecordingFilter : public Filter {
public:
    RecordingFilter(std::vector<ItemRun>& runs, std::vector<bool>& flags)
        : Filter(test::gpuQueue(), nullptr, nullptr), runs_(runs), flags_(flags) {}
    using Filter::process;
    void process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& target,
                 bool in_place) override {
        runs_.push_back({source, target});
        flags_.push_back(in_place);
        Filter::process(source, target, in_place);
    }

private:
    std::vector<ItemRun>& runs_;
    std::vector<bool>& flags_;
};

class FilterTest : public ::testing::Test {
protected:
    // Fills four floats per pixel with one value, 512 floats at the default 16 by 8, so reading a
    // single float back is enough to identify the contents.
    std::shared_ptr<TextureHolder> texture(float value, std::uint64_t width = 16, std::uint64_t height = 8) {
        std::vector<float> pixels(width * height * 4, value);
        return TextureHolder::Make(test::gpuQueue(), test::textureDesc(width, height), pixels.data());
    }
    // A failed read is reported as a test failure, and at() then throws on an empty result where
    // indexing would read out of bounds.
    static float firstValue(const std::shared_ptr<TextureHolder>& t) {
        std::vector<float> pixels;
        EXPECT_TRUE(t->get_contents(pixels).ok());
        return pixels.at(0);
    }
    std::vector<ItemRun> runs;
};

// The launch counter is shared by all functions in the process, so the tests compare differences
// and not absolute counts. Equal source and destination cost no launch, different ones cost the
// single copy.
TEST_F(FilterTest, EmptyChainCopiesOnlyBetweenDifferentTextures) {
    auto a = texture(3.0f);
    Filter same(test::gpuQueue(), a, a);
    auto launches = Function::launch_count();
    same.process();
    EXPECT_EQ(Function::launch_count(), launches);

    auto b = texture(0.0f);
    Filter copy(test::gpuQueue(), a, b);
    copy.process();
    EXPECT_EQ(Function::launch_count(), launches + 1);
    EXPECT_EQ(firstValue(b), 3.0f);
}

// The path is source, ping, pong, destination. The last item writes the destination directly,
// which is why three items make three launches and not four.
TEST_F(FilterTest, ThreeItemsRunPingPongDestinationWithoutCopy) {
    auto source = texture(1.0f);
    auto destination = texture(0.0f);
    Filter filter(test::gpuQueue(), source, destination);
    for (int i = 0; i < 3; ++i) {
        filter.add(std::make_shared<Scale>(runs));
    }
    const auto launches = Function::launch_count();
    filter.process();
    EXPECT_EQ(Function::launch_count(), launches + 3);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].source, source);
    const auto ping = runs[0].target;
    const auto pong = runs[1].target;
    EXPECT_NE(ping, source);
    EXPECT_NE(ping, destination);
    EXPECT_NE(pong, ping);
    EXPECT_EQ(runs[1].source, ping);
    EXPECT_EQ(runs[2].source, pong);
    EXPECT_EQ(runs[2].target, destination);
    EXPECT_EQ(ping->get_desc().mem_flags, 8u);
    EXPECT_EQ(ping->get_width(), 16u);
    EXPECT_EQ(firstValue(destination), 15.0f); // ((1*2+1)*2+1)*2+1
}

// Here the last kernel writes an intermediate although it is enabled, and a copy brings the result
// over: 1 becomes 3, then 7, then 7 is copied. Code that counts launches must allow for that extra
// one.
TEST_F(FilterTest, DisabledMiddleItemEndsWithACopy) {
    auto source = texture(1.0f);
    auto destination = texture(0.0f);
    Filter filter(test::gpuQueue(), source, destination);
    auto first = std::make_shared<Scale>(runs);
    auto middle = std::make_shared<Scale>(runs);
    auto last = std::make_shared<Scale>(runs);
    filter.add(first).add(middle).add(last);
    EXPECT_TRUE(filter.set_enabled(middle, false));
    const auto launches = Function::launch_count();
    filter.process();
    EXPECT_EQ(Function::launch_count(), launches + 3); // two kernels and the copy
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[1].target, destination);
    EXPECT_NE(runs[1].target, runs[0].target);
    EXPECT_EQ(firstValue(destination), 7.0f);

    // The chain holds indices 0 to 2. An index outside it, on either side, is answered with false
    // and not with an exception.
    EXPECT_FALSE(filter.set_enabled(5, false));
    EXPECT_FALSE(filter.set_enabled(-1, false));
    // Adding an item again leaves its first position as the answer of index_of.
    filter.add(first);
    EXPECT_EQ(filter.index_of(first), 0);
    EXPECT_EQ(filter.index_of(std::make_shared<Scale>(runs)), -1);
}

// A chain whose items are all disabled behaves like an empty one: the source still reaches the
// destination.
TEST_F(FilterTest, AllDisabledCopiesSource) {
    auto source = texture(2.0f);
    auto destination = texture(0.0f);
    Filter filter(test::gpuQueue(), source, destination);
    filter.add(std::make_shared<Scale>(runs), false);
    filter.process();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(firstValue(destination), 2.0f);
}

// Both directions, shrinking and enlarging, must give a 32 by 16 target. In the enlarging case the
// destination is 64 by 32, so the item cannot have written it directly and the result has to be
// brought over afterwards.
TEST_F(FilterTest, IntermediatesTakeTheSmallerDescription) {
    for (auto [sw, sh, dw, dh] : {std::array<std::uint64_t, 4>{64, 32, 32, 16}, std::array<std::uint64_t, 4>{32, 16, 64, 32}}) {
        // The log belongs to the fixture and would otherwise still hold the entry of the first
        // size.
        runs.clear();
        auto source = texture(1.0f, sw, sh);
        auto destination = texture(0.0f, dw, dh);
        Filter filter(test::gpuQueue(), source, destination);
        filter.add(std::make_shared<Scale>(runs));
        filter.process();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].target->get_width(), 32u);
        EXPECT_EQ(runs[0].target->get_height(), 16u);
        EXPECT_EQ(firstValue(destination), 3.0f);
    }
}

// The outer chain passes its own source and destination on, with the in-place flag. The first
// inner item then writes the destination and the second reads and writes that same texture, so no
// intermediate appears: 1, 3, 7.
TEST_F(FilterTest, NestedFilterRunsInPlaceIntoItsTarget) {
    auto source = texture(1.0f);
    auto destination = texture(0.0f);
    std::vector<ItemRun> nestedRuns;
    std::vector<bool> flags;
    auto nested = std::make_shared<RecordingFilter>(nestedRuns, flags);
    nested->add(std::make_shared<Scale>(runs)).add(std::make_shared<Scale>(runs));
    Filter outer(test::gpuQueue(), source, destination);
    // The second argument enables the item, the third is what arrives as in_place in the nested
    // filter.
    outer.add(nested, true, true);
    outer.process();
    ASSERT_EQ(flags, std::vector<bool>{true});
    ASSERT_EQ(nestedRuns.size(), 1u);
    EXPECT_EQ(nestedRuns[0].source, source);
    EXPECT_EQ(nestedRuns[0].target, destination); // the only item of equal descriptions writes the destination
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].target, destination);
    EXPECT_EQ(runs[1].source, destination);
    EXPECT_EQ(runs[1].target, destination);
    EXPECT_EQ(firstValue(destination), 7.0f);
}

// A missing destination is accepted at construction and when items are added. The exception comes
// from process.
TEST_F(FilterTest, ChainWithoutDestinationThrows) {
    Filter filter(test::gpuQueue(), texture(1.0f), nullptr);
    filter.add(std::make_shared<Scale>(runs));
    try {
        filter.process();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("has no destination texture"), std::string::npos);
    }
    Filter copy(filter);
    EXPECT_EQ(copy.get_source(), filter.get_source()); // copies share the chain and textures
    EXPECT_FALSE(copy.get_name().empty());
}

// While an interactive run is on, a background thread's filter waits before each item (the
// interactive thread's own filters, and every other thread's, go at once), and never for good.
TEST_F(FilterTest, ABackgroundFilterGivesWayToInteractiveRuns) {
    auto source = texture(1.0f);
    auto destination = texture(0.0f);
    // The background thread gets a log of its own, so the two threads never append to the same
    // vector.
    std::vector<ItemRun> backgroundRuns;
    Filter background(test::gpuQueue(), source, destination);
    background.add(std::make_shared<Scale>(backgroundRuns)).add(std::make_shared<Scale>(backgroundRuns));
    auto other = texture(0.0f);
    Filter foreground(test::gpuQueue(), source, other);
    foreground.add(std::make_shared<Scale>(runs));

    // Held by pointer so that the interactive run can be ended in the middle of the test.
    auto interactive = std::make_unique<launch_priority::InteractiveScope>();
    std::atomic<bool> done{false};
    auto runInBackground = [&] {
        launch_priority::BackgroundScope scope;
        {
            // Scopes nest on a thread: the end of the inner one must not clear the mark that the
            // outer one set.
            launch_priority::BackgroundScope nested;
        }
        EXPECT_TRUE(launch_priority::is_background_thread()) << "an inner scope leaves the thread background";
        background.process();
        done = true;
    };
    std::thread first(runInBackground);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // time for the background run to arrive
    EXPECT_FALSE(done);
    EXPECT_TRUE(backgroundRuns.empty());
    foreground.process();
    EXPECT_EQ(runs.size(), 1u) << "not held";
    // Ending the interactive run lets the waiting filter go on, so this comes before the join.
    interactive.reset();
    first.join();
    EXPECT_EQ(backgroundRuns.size(), 2u);
    EXPECT_EQ(firstValue(destination), 7.0f);
    // The background mark belongs to the thread that opened the scope, so the main thread never
    // had it.
    EXPECT_FALSE(launch_priority::is_background_thread());

    // Interactive runs that never end delay a background run but do not stop it.
    backgroundRuns.clear();
    done = false;
    interactive = std::make_unique<launch_priority::InteractiveScope>();
    // The interactive scope is still open during this join. The join returns because the wait
    // before an item has a limit; without one the test would hang here.
    std::thread second(runInBackground);
    second.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(backgroundRuns.size(), 2u);
}

// A background run whose scope's test turns true ends before its next item and its scope tells
// so; the test belongs to its scope only, and a run without one is never ended early. Once
// superseded a scope stays so, though its test may answer false again.
TEST_F(FilterTest, ASupersededBackgroundRunEndsBeforeItsNextItem) {
    // All runs of this filter happen on the worker thread, and the main thread reads the log after
    // the join, so the log needs no lock.
    Filter filter(test::gpuQueue(), texture(1.0f), texture(0.0f));
    filter.add(std::make_shared<Scale>(runs)).add(std::make_shared<Scale>(runs)).add(std::make_shared<Scale>(runs));
    std::thread worker([&] {
        const launch_priority::BackgroundScope outer;
        {
            // The test is false before the first item and true once that item has logged itself,
            // so the chain stops ahead of its second item. The process call returns normally, and
            // the caller has to ask the scope whether the work was finished.
            const launch_priority::BackgroundScope scope([&] { return runs.size() == 1; });
            filter.process();
            EXPECT_TRUE(scope.superseded());
            EXPECT_TRUE(launch_priority::superseded());
            EXPECT_EQ(runs.size(), 1u) << "no item after the test turned true";
            filter.process();
            EXPECT_EQ(runs.size(), 1u) << "a superseded scope runs nothing more";
        }
        // The free function answers for the scope now in force: with the inner one closed, the
        // outer one counts again and the same filter runs in full.
        EXPECT_FALSE(launch_priority::superseded());
        filter.process();
        EXPECT_FALSE(outer.superseded()) << "the outer scope has no test";
    });
    worker.join();
    // One item from the run that was cut short, none from the second call and three from the full
    // run.
    EXPECT_EQ(runs.size(), 4u);
}

} // namespace
} // namespace lumivant
