#include "gpu/LaunchOverlap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace lumivant {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t kLocal[3] = {16, 4, 1};
constexpr std::uint64_t kProgram = 7;

// Admits on another thread; the future is ready once the launch was let in.
std::future<launch_overlap::Ticket> admitAsync(const std::string& kernel, std::size_t width,
                                               std::uint64_t program = kProgram, const std::size_t* local = kLocal) {
    return std::async(std::launch::async,
                      [=] { return launch_overlap::admit(program, kernel, local, width); });
}

bool letIn(std::future<launch_overlap::Ticket>& admitted) {
    return admitted.wait_for(2s) == std::future_status::ready;
}

bool heldBack(std::future<launch_overlap::Ticket>& admitted) {
    return admitted.wait_for(100ms) == std::future_status::timeout;
}

// A kernel name no launch of this process has used: the widest grid of each name is kept for the
// life of the process, a repeated test would find its own from before.
std::string freshKernel(const std::string& name) {
    static int made = 0;
    return name + "_" + std::to_string(++made);
}

// A launch wider than any before of its kernel and local size waits for the running launches of
// that kernel, and launches of that kernel wait for it; launches that do not widen overlap.
TEST(LaunchOverlap, WideningLaunchRunsAloneAmongItsKernel) {
    const std::string kernel = freshKernel("kernel_overlap_widening");
    const auto first = launch_overlap::admit(kProgram, kernel, kLocal, 512);
    EXPECT_TRUE(first.alone);
    launch_overlap::finish(first);

    // Not wider: two overlap.
    const auto small = launch_overlap::admit(kProgram, kernel, kLocal, 64);
    auto same = admitAsync(kernel, 512);
    ASSERT_TRUE(letIn(same));
    const auto sameTicket = same.get();
    EXPECT_FALSE(small.alone);
    EXPECT_FALSE(sameTicket.alone);

    // Wider: held back until both have finished.
    auto wider = admitAsync(kernel, 2048);
    EXPECT_TRUE(heldBack(wider));
    launch_overlap::finish(small);
    EXPECT_TRUE(heldBack(wider));
    launch_overlap::finish(sameTicket);
    ASSERT_TRUE(letIn(wider));
    const auto widerTicket = wider.get();
    EXPECT_TRUE(widerTicket.alone);

    // While it runs, even a narrow launch of the kernel waits; another kernel does not.
    auto narrow = admitAsync(kernel, 16);
    auto other = admitAsync("kernel_overlap_other", 4096);
    ASSERT_TRUE(letIn(other));
    EXPECT_TRUE(heldBack(narrow));
    launch_overlap::finish(widerTicket);
    ASSERT_TRUE(letIn(narrow));
    const auto narrowTicket = narrow.get();
    EXPECT_FALSE(narrowTicket.alone);
    launch_overlap::finish(narrowTicket);
    launch_overlap::finish(other.get());
}

// The widest grid is remembered per program and local size (each has its own loaded function),
// while running alone covers every launch of the kernel name.
TEST(LaunchOverlap, WidestIsPerProgramAndLocalSize) {
    const std::string kernel = freshKernel("kernel_overlap_keys");
    launch_overlap::finish(launch_overlap::admit(kProgram, kernel, kLocal, 1000));
    constexpr std::size_t otherLocal[3] = {8, 8, 1};
    struct Case {
        std::uint64_t program;
        const std::size_t* local;
        std::size_t width;
        bool alone;
    };
    for (const Case& c : {Case{kProgram, kLocal, 1000, false}, Case{kProgram + 1, kLocal, 1000, true},
                          Case{kProgram, otherLocal, 100, true}, Case{kProgram, otherLocal, 100, false},
                          Case{kProgram, kLocal, 1001, true}}) {
        const auto ticket = launch_overlap::admit(c.program, kernel, c.local, c.width);
        EXPECT_EQ(ticket.alone, c.alone) << c.program << " " << c.local[0] << " " << c.width;
        launch_overlap::finish(ticket);
    }

    // A running launch of another program still holds back a widening one of the same name.
    const auto running = launch_overlap::admit(kProgram + 1, kernel, kLocal, 10);
    auto widening = admitAsync(kernel, 5000);
    EXPECT_TRUE(heldBack(widening));
    launch_overlap::finish(running);
    ASSERT_TRUE(letIn(widening));
    launch_overlap::finish(widening.get());
}

} // namespace
} // namespace lumivant
