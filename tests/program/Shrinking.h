#pragma once
// Shrinking a failing action list by delta debugging: subsets of it (chunks, then the complements of
// chunks, ever finer) are replayed, and any that still fails becomes the list, until no single
// action can be left out. What remains is a list that fails on its own, each action needed.
//
// A replay is costly (a whole program run): `fails` is asked at most `replays` times, and the
// smallest failing list found by then is returned. The first list is taken as failing.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace lumivant::program {

template <class T>
std::vector<T> shrinkFailing(std::vector<T> failing, const std::function<bool(const std::vector<T>&)>& fails,
                             int replays) {
    std::size_t parts = 2;
    while (failing.size() >= 2 && replays > 0) {
        const std::size_t chunk = (failing.size() + parts - 1) / parts;
        bool reduced = false;
        // A chunk alone, then everything but a chunk.
        for (const bool complement : {false, true}) {
            for (std::size_t start = 0; start < failing.size() && !reduced && replays > 0; start += chunk) {
                const std::size_t end = std::min(failing.size(), start + chunk);
                std::vector<T> candidate;
                if (complement) {
                    candidate.assign(failing.begin(), failing.begin() + static_cast<std::ptrdiff_t>(start));
                    candidate.insert(candidate.end(), failing.begin() + static_cast<std::ptrdiff_t>(end), failing.end());
                } else {
                    candidate.assign(failing.begin() + static_cast<std::ptrdiff_t>(start),
                                     failing.begin() + static_cast<std::ptrdiff_t>(end));
                }
                if (candidate.empty() || candidate.size() == failing.size()) continue;
                --replays;
                if (fails(candidate)) {
                    failing = std::move(candidate);
                    // A chunk alone starts over in halves; a complement keeps the finer grain.
                    parts = complement ? std::max<std::size_t>(parts - 1, 2) : 2;
                    reduced = true;
                }
            }
            if (reduced) break;
        }
        if (reduced) continue;
        if (parts >= failing.size()) break;
        parts = std::min(failing.size(), parts * 2);
    }
    return failing;
}

} // namespace lumivant::program
