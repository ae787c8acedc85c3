#pragma once
// Shrinking a failing action list by delta debugging: subsets of it (the complements of chunks, then
// the chunks, ever finer) are replayed, and any that still fails becomes the list, until no single
// action can be left out: what remains fails on its own and needs each of its actions (1-minimal).
//
// A replay is costly (a whole program run), so the search spares replays where it can: a replay
// that fails before its end says after how many of its actions, and the rest are dropped at once;
// no list is replayed twice; once the chunks are single actions only the complements are tried
// (the only lists that can still show an action unneeded); a list whose failure showed after its
// last bunch of actions (the actions before it passed every check after a bunch) is tried only
// with some of that bunch.
// `fails` is asked at most `replays` times, and the smallest failing list found by then is
// returned. The first list is taken as failing, with all of its actions needed.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace lumivant::program {

// The replays a failing seed's shrinking may take by default: sixteen actions reach a 1-minimal list
// well within them.
inline constexpr int kShrinkReplays = 40;

// Where a replay's failure showed: after how many of its first items (at most its length), and
// how many of its first items had passed every check before (0 when only the judge of the whole
// list at its end showed it).
struct FailureShown {
    std::size_t given = 0;
    std::size_t passedBefore = 0;
};

// A replay's outcome: nullopt when the list passed.
template <class T>
using ReplayFails = std::function<std::optional<FailureShown>(const std::vector<T>&)>;

// `passedBefore`: how many of the first list's first items passed every check before its failure.
template <class T>
std::vector<T> shrinkFailing(std::vector<T> failing, std::size_t passedBefore, const ReplayFails<T>& fails, int replays) {
    std::vector<std::vector<T>> tried;
    // True when the candidate failed; the list is then the part of it the failure needed.
    const auto stillFails = [&](std::vector<T> candidate) {
        if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) return false;
        tried.push_back(candidate);
        --replays;
        const std::optional<FailureShown> shown = fails(candidate);
        if (!shown) return false;
        candidate.resize(std::min(shown->given, candidate.size()));
        passedBefore = std::min(shown->passedBefore, candidate.size());
        failing = std::move(candidate);
        return true;
    };
    std::size_t parts = 2;
    while (failing.size() >= 2 && replays > 0) {
        parts = std::min(parts, failing.size());
        const std::size_t chunk = (failing.size() + parts - 1) / parts;
        bool reduced = false;
        // Everything but a chunk, then a chunk alone: a fault of several actions together (the
        // usual kind) survives the leaving out of a small part far more often than a part alone.
        for (const bool complement : {true, false}) {
            if (!complement && chunk == 1 && failing.size() > 2) continue;
            for (std::size_t start = 0; start < failing.size() && !reduced && replays > 0; start += chunk) {
                const std::size_t end = std::min(failing.size(), start + chunk);
                // Nothing of the last bunch: the list is part of one that passed.
                if (complement ? start <= passedBefore && end == failing.size() : end <= passedBefore) continue;
                std::vector<T> candidate;
                if (complement) {
                    candidate.assign(failing.begin(), failing.begin() + static_cast<std::ptrdiff_t>(start));
                    candidate.insert(candidate.end(), failing.begin() + static_cast<std::ptrdiff_t>(end), failing.end());
                } else {
                    candidate.assign(failing.begin() + static_cast<std::ptrdiff_t>(start),
                                     failing.begin() + static_cast<std::ptrdiff_t>(end));
                }
                if (candidate.empty() || candidate.size() == failing.size()) continue;
                if (stillFails(std::move(candidate))) {
                    // A chunk alone starts over in halves; a complement keeps the finer grain.
                    parts = complement ? std::max<std::size_t>(parts - 1, 2) : 2;
                    reduced = true;
                }
            }
            if (reduced) break;
        }
        if (reduced) continue;
        // Every single action was left out once and each was needed.
        if (chunk == 1) break;
        parts = std::min(failing.size(), parts * 2);
    }
    return failing;
}

} // namespace lumivant::program
