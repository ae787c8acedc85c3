/*
 * Measures time on the steady clock and turns the stages of one or more runs into report lines.
 * roadLines takes the first run's stages as the pattern, gathers the same position from the later
 * runs and lets stageLine print both, with median reducing the later values to one number.
 */
#include "StageReport.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace lumivant::export_timing {

std::uint64_t steadyNowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

double millisecondsSince(std::uint64_t startNs) { return static_cast<double>(steadyNowNs() - startNs) / 1e6; }

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Sorted values 1, 2, 3, 4 have middle 2, so the result is (2 + 3) / 2 = 2.5; with three
    // values middle is 1, the centre one.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string stageLine(const Stage& first, const std::vector<double>& warm) {
    std::string line = fmt::format("stage {} {:.1f}", first.name, first.ms);
    if (!warm.empty()) {
        line += fmt::format(" warm-median {:.1f}", median(warm));
    }
    if (!first.note.empty()) {
        line += " (" + first.note + ")";
    }
    if (!first.alongside.empty()) {
        line += " (" + first.alongside + ")";
    }
    if (!first.memory.empty()) {
        line += " [" + first.memory + "]";
    }
    return line;
}

std::vector<std::string> roadLines(const std::vector<StageList>& runs) {
    std::vector<std::string> lines;
    if (runs.empty()) {
        return lines;
    }
    const auto warmValues = [&](auto value) {
        std::vector<double> warm;
        for (std::size_t run = 1; run < runs.size(); ++run) {
            warm.push_back(value(runs[run]));
        }
        return warm;
    };
    for (std::size_t i = 0; i < runs.front().size(); ++i) {
        // Runs of 120, 80 and 90 ms give "120.0 warm-median 85.0". Stages are matched by position,
        // not name, and at() throws if a later run has fewer.
        lines.push_back(stageLine(runs.front()[i], warmValues([i](const StageList& run) { return run.at(i).ms; })));
    }
    const auto sum = [](const StageList& run) {
        return std::accumulate(run.begin(), run.end(), 0.0, [](double total, const Stage& s) { return total + s.ms; });
    };
    const std::string note = runs.size() > 1 ? fmt::format("load to write; {} runs, the first cold", runs.size())
                                             : std::string("load to write");
    // The warm median is taken over whole-run sums, which can differ from the sum of the stage
    // medians above.
    lines.push_back(stageLine(Stage{"run", sum(runs.front()), note}, warmValues(sum)));
    return lines;
}

} // namespace lumivant::export_timing
