// A fresh process that lists the OpenCL devices from several threads at once, as the program's
// start does (the device manager on the GUI thread, the driver's preload on a pool thread). Exits
// 0 when every thread got the same devices; a crash in the driver ends it by a signal.
#include "gpu/ClHelper.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

int main() {
    constexpr int kThreads = 6;
    std::atomic<int> ready{0};
    std::vector<std::size_t> counts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            try {
                counts[static_cast<std::size_t>(i)] = lumivant::clHelper::allDevices().size();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "listing failed: %s\n", e.what());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::size_t count : counts) {
        if (count == 0 || count != counts.front()) {
            std::fprintf(stderr, "the threads listed different devices\n");
            return 1;
        }
    }
    return 0;
}
