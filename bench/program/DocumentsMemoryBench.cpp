// The program's memory as documents are opened and closed through the window: `lumivant` on a
// private Xvfb (1920 x 1080) with a home whose browser shows a folder of three generated images
// (a 24 MP DNG, another 24 MP DNG taken upright, a 24 MP JPEG) and whose film profiles are
// installed, driven only through the window system. The three are opened together from the
// browser (Ctrl+A, Return: the filmstrip holds them, the first current); each is made current in
// turn with the filmstrip's next key (Right) and given "Cinema Night"; Return applies the edits and
// closes the editor. Each figure is the program's resident memory (VmRSS) once the screen has
// stood still and the memory has stayed within 1 % for 3 s (at most a minute):
//
//   start_mib       the browser showing the folder's thumbnails, before the first open
//   one_mib         the first document with the look, its picture at rest
//   two_mib         the second document made current with the look (the first one stays open)
//   three_mib       the third likewise
//   per_doc_mib     what each further document added: (three_mib - one_mib) / 2
//   closed_mib      back in the browser after Return (its previews of the raw documents written),
//                   at rest for 10 s at least
//   closed_ratio    closed_mib / start_mib
//   trimmed_mib     with LUMIVANT_BENCH_TRIM=1 only: after gdb made the program call malloc_trim(0)
//                   (what is gone then was freed memory the C library kept, not memory in use)
//   vmhwm_mib       the program's peak resident memory (VmHWM) at the end
//   load, load_end  the machine's one-minute load average when the run began and when it ended
// -1: that step did not come within its bound (the screen is kept).
//
// In the same binary as the editor's run; `--benchmark_filter=Documents` runs this one alone.
// LUMIVANT_BENCH_TRACE=1 prints, at each step, the program's largest anonymous mappings with what
// of each is resident (the heap's arenas, the pixel buffers mapped for themselves): memory the C
// library keeps of freed blocks shows as resident arena pages, a buffer still referenced as a
// mapping of its own.
#include "DrivenProgram.h"
#include "PhotoFixtures.h"

#include "tools/fixtures/DngWriter.h"

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using namespace lumivant::program;
using namespace lumivant::program::driven;

// The program's resident memory once it has stayed within 1 % for 3 s (read every 250 ms, at
// least `least`, at most a minute); -1 when the program is gone.
double restingResidentMib(Run& run, std::chrono::seconds least = 0s) {
    const auto begin = Clock::now();
    std::deque<double> recent;
    while (run.program->running()) {
        recent.push_back(residentMib(run.program->processId(), "VmRSS:"));
        if (recent.size() > 12) recent.pop_front();
        const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
        if (Clock::now() - begin > 60s ||
            (recent.size() == 12 && *high - *low <= 0.01 * *high && Clock::now() - begin >= least)) {
            return recent.back();
        }
        std::this_thread::sleep_for(250ms);
    }
    return -1.0;
}

// The program's largest anonymous mappings: size and resident MiB, largest resident first.
void printMappings(qint64 pid, const char* step) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    struct Mapping {
        std::string name;
        double sizeMib = 0, rssMib = 0;
    };
    std::vector<Mapping> mappings;
    std::string line;
    while (std::getline(smaps, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string perms, offset, device, inode, name;
            words >> perms >> offset >> device >> inode;
            std::getline(words >> std::ws, name);
            mappings.push_back({name.empty() ? "anon" + perms : name});
        } else if (!mappings.empty() && (first == "Size:" || first == "Rss:")) {
            double kib = 0;
            words >> kib;
            (first == "Size:" ? mappings.back().sizeMib : mappings.back().rssMib) = kib / 1024.0;
        }
    }
    double anon = 0, files = 0;
    for (const Mapping& m : mappings) (m.name.starts_with("anon") || m.name == "[heap]" ? anon : files) += m.rssMib;
    std::sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) { return a.rssMib > b.rssMib; });
    std::fprintf(stderr, "%s: anonymous %.0f MiB resident, files %.0f MiB; largest:", step, anon, files);
    for (std::size_t i = 0; i < std::min<std::size_t>(12, mappings.size()); ++i) {
        std::fprintf(stderr, " %s %.0f/%.0f", mappings[i].name.c_str(), mappings[i].rssMib, mappings[i].sizeMib);
    }
    std::fprintf(stderr, "\n");
}

// The folder of three images, the browser showing it, the film profiles installed.
bool threeImages(const UserHome& user, const fs::path& photos, std::vector<std::string>&) {
    user.prepare(photos);
    fixtures::BayerDngSpec sensor;
    sensor.width = 6000;
    sensor.height = 4000;
    fixtures::BayerDngSpec upright = sensor;
    upright.orientation = 6;
    return fixtures::writeBayerDng((photos / "1-first.dng").string(), sensor) &&
           fixtures::writeBayerDng((photos / "2-second.dng").string(), upright) &&
           writePhotoJpeg(photos / "3-third.jpg", 6000, 4000, 3) && user.installProfiles(programFile());
}

void BM_EditorDocumentsMemory(benchmark::State& state) {
    makeApplication();
    const bool trace = qEnvironmentVariableIsSet("LUMIVANT_BENCH_TRACE");
    const double load = loadAverage();
    for (auto _ : state) {
        const auto began = Clock::now();
        Run run;
        if (!run.startOrSkip(state, [&](const fs::path& photos, std::vector<std::string>& arguments) {
                return threeImages(run.user, photos, arguments);
            })) {
            return;
        }
        XSession& x = run.screen.x();
        if (!run.waitFor([&] { return !(run.window = shownWindow(x, "Lumivant")).isEmpty(); }, 180s)) {
            run.fail(state, "no main window");
            return;
        }
        const QRect whole(QPoint(0, 0), run.window.size());
        const auto windowRests = [&] {
            QImage before;
            run.waitFor(
                [&] {
                    std::this_thread::sleep_for(kQuiet);
                    return std::exchange(before, run.grab(whole)) == before;
                },
                std::chrono::duration_cast<std::chrono::seconds>(kBound));
        };
        const qint64 pid = run.program->processId();
        const auto measure = [&](const char* step, std::chrono::seconds least = 0s) {
            const double mib = restingResidentMib(run, least);
            state.counters[step] = mib;
            if (trace) printMappings(pid, step);
            return mib;
        };
        windowRests();
        const double start = measure("start_mib");

        // The three opened together; the first-open question answered should it come.
        x.movePointer(run.at(whole.center()));
        x.typeKey(XK_a, kCtrl);
        x.typeKey(XK_Return);
        const auto otherThan = [](const QImage& before) {
            return [before](const QImage& picture) { return pictureDifference(picture, before) > kOtherEdit; };
        };
        QImage shown; // the last document's picture with the look
        const auto takeLook = [&](const std::string& step) {
            const std::vector<Frame> opening = run.watchUntilRest(
                Clock::now(),
                [&](const QImage& picture) {
                    if (const QRect question = shownWindow(x, "Film Profiles Update"); !question.isEmpty()) {
                        x.click(question.topLeft() + kUpdateNow);
                    }
                    return showsAnImage(picture) && (shown.isNull() || otherThan(shown)(picture));
                },
                kRest);
            const QImage plain = opening.back().picture;
            if (!showsAnImage(plain) || (!shown.isNull() && !otherThan(shown)(plain))) {
                run.keepScreen("documents-memory-no-" + step);
                return false;
            }
            x.click(run.at(kCinemaNight));
            shown = run.watchUntilRest(Clock::now(), otherThan(plain), kRest).back().picture;
            x.movePointer(run.at(kCanvas.center()));
            if (!otherThan(plain)(shown)) {
                run.keepScreen("documents-memory-no-look-" + step);
                return false;
            }
            windowRests();
            return true;
        };
        if (!takeLook("first")) {
            run.fail(state, "the first document showed no picture or no look");
            return;
        }
        const double one = measure("one_mib");
        x.typeKey(XK_Right);
        if (!takeLook("second")) {
            run.fail(state, "the second document showed no picture or no look");
            return;
        }
        measure("two_mib");
        x.typeKey(XK_Right);
        if (!takeLook("third")) {
            run.fail(state, "the third document showed no picture or no look");
            return;
        }
        const double three = measure("three_mib");
        state.counters["per_doc_mib"] = (three - one) / 2.0;

        x.typeKey(XK_Return);
        windowRests();
        const double closed = measure("closed_mib", 10s);
        state.counters["closed_ratio"] = closed / start;
        if (qEnvironmentVariableIsSet("LUMIVANT_BENCH_TRIM")) {
            QProcess::execute(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                                      QStringLiteral("-ex"), QStringLiteral("call (int) malloc_trim(0)")});
            measure("trimmed_mib");
        }
        if (trace) run.keepScreen("documents-memory-end");
        state.counters["vmhwm_mib"] = residentMib(pid, "VmHWM:");
        state.counters["load_end"] = loadAverage();
        state.SetIterationTime(msSince(began) / 1000.0);
    }
    state.counters["load"] = load;
}
BENCHMARK(BM_EditorDocumentsMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
