// A State shared between threads: copies and patch changes of the film-damage section meet only
// under the section's lock. Run under ThreadSanitizer with: scripts/tsan-test state_test 'StateConcurrency*'
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "state/State.h"

namespace {

using lumivant::State;
using lumivant::states::PatchState;

TEST(StateConcurrency, CopyingWhileAnotherThreadSetsPatchesIsRaceFree) {
    State source;
    const std::size_t repositoryKinds = source.film_damage.patchCount();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 4000; ++i) {
            PatchState patch;
            patch.id = "kind" + std::to_string(i % 7);
            patch.amount.value = static_cast<float>(i);
            source.film_damage.setPatch(patch);
        }
        done = true;
    });
    std::size_t copies = 0, largest = 0;
    while (!done || copies == 0) {
        const State copy = source;
        State assigned;
        assigned = source;
        largest = std::max({largest, copy.film_damage.patchCount(),
                            assigned.film_damage.patches().size()});
        ++copies;
    }
    writer.join();
    EXPECT_EQ(source.film_damage.patchCount(), repositoryKinds + 7);
    EXPECT_LE(largest, repositoryKinds + 7);
}

} // namespace
