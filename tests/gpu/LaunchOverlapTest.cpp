#include "gpu/LaunchOverlap.h"
#include "gpu/PassKernel.h"

#include "support/GpuTestEnvironment.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace lumivant {
namespace {

using namespace std::chrono_literals;
using test::gpuPool;
constexpr std::size_t kLocal[3] = {16, 4, 1};
constexpr std::uint64_t kProgram = 7;

// A queue of the device whose commands wait for a gate: a launch noted on it has not finished
// until open() (what a long kernel of another thread looks like to the guard).
class HeldQueue {
public:
    HeldQueue() : queue_(gpuPool().get_default_command_queue()) {}
    ~HeldQueue() {
        open();
        clFinish(handle());
        gpuPool().return_command_queue(queue_);
    }
    HeldQueue(const HeldQueue&) = delete;
    HeldQueue& operator=(const HeldQueue&) = delete;

    const void* queue() const { return queue_; }
    void hold() {
        cl_context context = nullptr;
        ASSERT_EQ(clGetCommandQueueInfo(handle(), CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr), CL_SUCCESS);
        cl_int status = CL_SUCCESS;
        gate_ = clCreateUserEvent(context, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        ASSERT_EQ(clEnqueueMarkerWithWaitList(handle(), 1, &gate_, nullptr), CL_SUCCESS);
    }
    void open() {
        if (gate_ == nullptr) return;
        clSetUserEventStatus(gate_, CL_COMPLETE);
        clReleaseEvent(gate_);
        gate_ = nullptr;
    }

private:
    cl_command_queue handle() const { return static_cast<cl_command_queue>(const_cast<void*>(queue_)); }
    const void* queue_;
    cl_event gate_ = nullptr;
};

// Admits on another thread; the future is ready once the launch was let in.
std::future<launch_overlap::Ticket> admitAsync(const std::string& kernel, std::size_t width, const void* queue,
                                               std::uint64_t program = kProgram) {
    return std::async(std::launch::async,
                      [=] { return launch_overlap::admit(program, kernel, kLocal, width, queue); });
}

bool letIn(std::future<launch_overlap::Ticket>& admitted) {
    return admitted.wait_for(2s) == std::future_status::ready;
}

bool heldBack(std::future<launch_overlap::Ticket>& admitted) {
    return admitted.wait_for(100ms) == std::future_status::timeout;
}

// A launch wider than any before of its kernel and local size waits until the queues of the
// kernel's earlier launches have finished, and launches of that kernel wait for it to finish;
// launches that do not widen overlap.
TEST(LaunchOverlap, WideningLaunchRunsAloneAmongItsKernel) {
    const std::string kernel = "kernel_overlap_widening";
    HeldQueue busy, idle, widening;
    const auto first = launch_overlap::admit(kProgram, kernel, kLocal, 512, idle.queue());
    EXPECT_TRUE(first.alone);
    launch_overlap::finish(first);

    // Not wider: let in at once, one on a queue that has not finished, one on an idle queue.
    busy.hold();
    EXPECT_FALSE(launch_overlap::admit(kProgram, kernel, kLocal, 64, busy.queue()).alone);
    auto same = admitAsync(kernel, 512, idle.queue());
    ASSERT_TRUE(letIn(same));
    EXPECT_FALSE(same.get().alone);

    // Wider: held back until the busy queue has finished.
    auto wider = admitAsync(kernel, 2048, widening.queue());
    EXPECT_TRUE(heldBack(wider));
    busy.open();
    ASSERT_TRUE(letIn(wider));
    const auto widerTicket = wider.get();
    EXPECT_TRUE(widerTicket.alone);

    // While it runs, even a narrow launch of the kernel waits; another kernel does not.
    auto narrow = admitAsync(kernel, 16, idle.queue());
    auto other = admitAsync("kernel_overlap_other", 4096, idle.queue());
    ASSERT_TRUE(letIn(other));
    EXPECT_TRUE(heldBack(narrow));
    launch_overlap::finish(widerTicket);
    ASSERT_TRUE(letIn(narrow));
    EXPECT_FALSE(narrow.get().alone);
    launch_overlap::finish(other.get());

    // The queues were finished for that launch: the next widening one does not wait for them again.
    busy.hold();
    auto widest = admitAsync(kernel, 4096, widening.queue());
    ASSERT_TRUE(letIn(widest)) << "waited for a queue whose launches of the kernel were already finished";
    launch_overlap::finish(widest.get());
}

// The widest grid is remembered per program and local size (each has its own loaded function),
// while running alone covers every launch of the kernel name.
TEST(LaunchOverlap, WidestIsPerProgramAndLocalSize) {
    const std::string kernel = "kernel_overlap_keys";
    launch_overlap::finish(launch_overlap::admit(kProgram, kernel, kLocal, 1000, nullptr));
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
        const auto ticket = launch_overlap::admit(c.program, kernel, c.local, c.width, nullptr);
        EXPECT_EQ(ticket.alone, c.alone) << c.program << " " << c.local[0] << " " << c.width;
        launch_overlap::finish(ticket);
    }

    // A launch of another program still on its queue holds back a widening one of the same name.
    HeldQueue busy;
    busy.hold();
    EXPECT_FALSE(launch_overlap::admit(kProgram + 1, kernel, kLocal, 10, busy.queue()).alone);
    auto widening = admitAsync(kernel, 5000, nullptr);
    EXPECT_TRUE(heldBack(widening));
    busy.open();
    ASSERT_TRUE(letIn(widening));
    launch_overlap::finish(widening.get());
}

// A pattern of distinct texels of a width x 32 image (each launch's result is checked).
std::vector<float> pattern(std::uint64_t width, float seed) {
    std::vector<float> values(width * 32 * 4);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = seed + static_cast<float>(i % 997) / 997.0f;
    return values;
}

// The driver itself: one thread launches the pass kernel on ever wider images (each launch loads
// a wider work-group function), another keeps launching it on a narrow image, twenty at a time, on
// queues of their own. Unguarded, a narrow launch finishing after a wider function was loaded
// counts that one down and PoCL aborts the process; guarded, every copy arrives.
TEST(LaunchOverlap, WideningLaunchesBesideRunningOnesKeepTheDriverWhole) {
    const void* wideQueue = gpuPool().get_default_command_queue();
    const void* narrowQueue = gpuPool().get_default_command_queue();
    ASSERT_NE(wideQueue, nullptr);
    ASSERT_NE(narrowQueue, nullptr);
    // Every width is a whole number of the pass kernel's work groups wider than the last.
    constexpr std::uint64_t kStep = 256;
    constexpr int kWidenings = 24;
    const std::vector<float> narrowPixels = pattern(kStep, 0.5f);
    const auto narrowSource = TextureHolder::Make(narrowQueue, test::textureDesc(kStep, 32), narrowPixels.data());
    const auto narrowTarget = TextureHolder::Make(narrowQueue, test::textureDesc(kStep, 32));
    std::atomic<bool> widening{true};
    std::thread narrow([&] {
        PassKernel kernel(narrowQueue, narrowSource, narrowTarget);
        while (widening.load()) {
            for (int i = 0; i < 20; ++i) kernel.process();
            clFinish(static_cast<cl_command_queue>(const_cast<void*>(narrowQueue)));
        }
    });
    int wrong = 0;
    for (int k = 1; k <= kWidenings; ++k) {
        const std::uint64_t width = kStep * static_cast<std::uint64_t>(k);
        const std::vector<float> pixels = pattern(width, static_cast<float>(k));
        const auto source = TextureHolder::Make(wideQueue, test::textureDesc(width, 32), pixels.data());
        const auto target = TextureHolder::Make(wideQueue, test::textureDesc(width, 32));
        PassKernel(wideQueue, source, target).process();
        std::vector<float> copied;
        wrong += !target->get_contents(copied).ok() || copied != pixels ? 1 : 0;
    }
    widening = false;
    narrow.join();
    std::vector<float> copied;
    ASSERT_TRUE(narrowTarget->get_contents(copied).ok());
    EXPECT_EQ(copied, narrowPixels);
    EXPECT_EQ(wrong, 0);
    gpuPool().return_command_queue(wideQueue);
    gpuPool().return_command_queue(narrowQueue);
}

} // namespace
} // namespace lumivant
