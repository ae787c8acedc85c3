#include "app/Log.h"
#include "app/Paths.h"

#include "support/ConsoleCapture.h"
#include "support/FreshProcess.h"
#include "support/TestEnvironment.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iterator>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivant;
using test::ConsoleCapture;

namespace {

// The log's file stream is a process-wide static: the whole binary logs into one fresh data home.
class LogDataHome : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", test::makeTempDir("lumivant-log").c_str(), 1);
    }
};
[[maybe_unused]] const auto* const dataHome = ::testing::AddGlobalTestEnvironment(new LogDataHome);

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::regex& lineForm() {
    static const std::regex form(R"(^\d{2}:\d{2} \{\d+\} (INFO|WARNING|\*ERROR\*) \[[^\]]+\] .* $)");
    return form;
}

} // namespace

// A log file that cannot be opened stops nothing: the lines go to the standard error, after one
// line naming the file and the reason, and the next line tries the file again. In a fresh process,
// where no line was logged before it: the other tests open the log file.
TEST(LogFileUnopened, UnwritableLogFileSendsTheLinesToStandardErrorAndTheNextLineTriesAgain) {
    if (!test::inFreshProcess()) return;
    const std::string path = paths::logFilePath();
    fs::create_directories(path); // a folder where the file should be: no one can open it
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    log(levels::info, "[App]", "first");
    log(levels::info, "[App]", "second");
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string failure = "Failed to open log file " + path + ": Is a directory";
    EXPECT_TRUE(errors.starts_with(failure + "; the log goes to the standard error\n")) << errors;
    EXPECT_EQ(errors.find(failure, 1), std::string::npos) << "the same failure is told once";
    EXPECT_NE(errors.find(" INFO [App] first \n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" INFO [App] second \n"), std::string::npos) << errors;
    EXPECT_EQ(output, "");
    EXPECT_FALSE(logFileStream().is_open());

    fs::remove(path);
    log(levels::info, "[App]", "Lumivant app constructing");
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], lineForm())) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" INFO [App] Lumivant app constructing ")) << lines[0];
}

TEST(LogFile, LinesAreIdenticalInFileAndConsole) {
    std::string console;
    {
        ConsoleCapture capture;
        log(levels::warning, "[Settings]", "no values");
        log(levels::error, "[Lum Proc]", "two values", std::string("text"), 42);
        log(levels::info, "[Meta]", "bytes are numbers", std::int8_t{-3}, std::uint8_t{200}, 7u, -5LL,
            QString::fromUtf8("Ünï"), fs::path("/a b/c.jpg"));
        logBanner("*  *  *");
        console = capture.text();
    }
    const auto fileLines = readLines(paths::logFilePath());
    ASSERT_GE(fileLines.size(), 4u);
    const std::vector<std::string> last(fileLines.end() - 4, fileLines.end());

    std::vector<std::string> consoleLines;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) {
        consoleLines.push_back(line);
    }
    EXPECT_EQ(consoleLines, last);

    const std::string prefix = logLinePrefix();
    const std::string suffixes[] = {
        "WARNING [Settings] no values ",
        "*ERROR* [Lum Proc] two values text 42 ",
        "INFO [Meta] bytes are numbers -3 200 7 -5 Ünï /a b/c.jpg ",
        "*  *  * ",
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(last[i].ends_with(suffixes[i])) << last[i];
        // Same thread, so the same "{tid} " after the time.
        EXPECT_EQ(last[i].substr(5, prefix.size() - 5), prefix.substr(5)) << last[i];
    }
}

// A view's every pan writes its debugging lines: they go to the console, never into the log file,
// whose size rule would drop the lines that matter.
TEST(LogFile, ConsoleOnlyLinesNeverReachTheFile) {
    log(levels::info, "[Meta]", "before the console line");
    const std::size_t linesBefore = readLines(paths::logFilePath()).size();
    std::string console;
    {
        ConsoleCapture capture;
        logToConsole("[Viewer]", "Visible size: w=", 500, "h=", 400);
        console = capture.text();
    }
    EXPECT_EQ(console, "[Viewer] Visible size: w= 500 h= 400 \n");
    EXPECT_EQ(readLines(paths::logFilePath()).size(), linesBefore);
}

// A damaged settings file handed a 5 MB folder name to the log, twice per start.
TEST(LogFile, LongValuesAndMessagesAreCutWithTheCountLeftOut) {
    const std::string huge(5'000'000, 'd');
    // "é" is two bytes: the cut falls in the middle of the one at 4095-4096 and backs off to 4095.
    const std::string accented = std::string(4095, 'a') + "\xC3\xA9" + std::string(10, 'z');
    struct Case {
        std::function<void()> write;
        std::string expected; // the line after the prefix
    };
    const Case cases[] = {
        {[&] { log(levels::info, "[Browser]", "Current folder", huge, 7); },
         "INFO [Browser] Current folder " + std::string(4096, 'd') + "... [4995904 bytes left out] 7 "},
        {[&] { log(levels::info, "[Browser]", "path", fs::path("/") / huge); },
         "INFO [Browser] path /" + std::string(4095, 'd') + "... [4995905 bytes left out] "},
        {[&] { log(levels::info, "[Browser]", "text", QString::fromStdString(huge)); },
         "INFO [Browser] text " + std::string(4096, 'd') + "... [4995904 bytes left out] "},
        {[&] { log(levels::warning, "[Settings]", accented.c_str()); },
         "WARNING [Settings] " + std::string(4095, 'a') + "... [12 bytes left out] "},
        {[&] { log(levels::warning, "[Settings]", "exactly the limit", std::string(4096, 'e')); },
         "WARNING [Settings] exactly the limit " + std::string(4096, 'e') + " "},
    };
    for (const Case& c : cases) {
        std::string console;
        {
            ConsoleCapture capture;
            c.write();
            console = capture.text();
        }
        const auto lines = readLines(paths::logFilePath());
        ASSERT_FALSE(lines.empty());
        const std::string& line = lines.back();
        EXPECT_EQ(line.substr(logLinePrefix().size()), c.expected) << line.substr(0, 200);
        EXPECT_EQ(console, line + "\n");
    }
}

TEST(LogFile, PrefixIsTimeAndThreadIdFollowedByABlank) {
    const std::regex form(R"(^([01]\d|2[0-3]):[0-5]\d \{(\d+)\} $)");
    std::smatch match;
    const std::string here = logLinePrefix();
    ASSERT_TRUE(std::regex_match(here, match, form)) << here;
    std::string there;
    std::thread([&] { there = logLinePrefix(); }).join();
    std::smatch other;
    ASSERT_TRUE(std::regex_match(there, other, form)) << there;
    EXPECT_NE(match[2].str(), other[2].str()) << "two threads, one id";
}

TEST(LogFile, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kCalls = 2000;
    const size_t linesBefore = readLines(paths::logFilePath()).size();
    std::string console;
    {
        ConsoleCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kCalls; ++i) {
                    log(i % 3 == 0 ? levels::info : (i % 3 == 1 ? levels::warning : levels::error), "[Doc Renderer]",
                        "concurrent line", t, i, "a value with blanks");
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        console = capture.text();
    }
    auto check = [&](const std::vector<std::string>& lines, const char* where) {
        int ours = 0;
        std::set<std::string> ids;
        for (const auto& line : lines) {
            ASSERT_TRUE(std::regex_match(line, lineForm())) << where << ": " << line;
            if (line.find("[Doc Renderer] concurrent line ") != std::string::npos) {
                ++ours;
                ids.insert(line.substr(line.find('{'), line.find('}') - line.find('{')));
            }
        }
        EXPECT_EQ(ours, kThreads * kCalls) << where;
        EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads)) << where;
    };
    const auto fileLines = readLines(paths::logFilePath());
    check(std::vector<std::string>(fileLines.begin() + linesBefore, fileLines.end()), "file");
    std::vector<std::string> consoleLines;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) {
        consoleLines.push_back(line);
    }
    check(consoleLines, "console");
}

TEST(LogFileOpen, SizeRuleContinuesUpTo102400BytesAndRestartsAbove) {
    const fs::path dir = test::makeTempDir("lumivant-logopen");
    struct Case {
        std::uintmax_t existing; // bytes already in the file; -1: no file
        bool continued;
    };
    const Case cases[] = {{0, true}, {102399, true}, {102400, true}, {102401, false}, {500000, false},
                          {static_cast<std::uintmax_t>(-1), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        const fs::path file = dir / ("log-" + std::to_string(c.existing) + ".log");
        if (c.existing != static_cast<std::uintmax_t>(-1)) {
            std::ofstream(file) << std::string(c.existing, 'x');
        }
        {
            std::ofstream stream = openLogFile(file.string());
            stream << "new line\n";
        }
        const std::uintmax_t before = c.existing == static_cast<std::uintmax_t>(-1) ? 0 : c.existing;
        EXPECT_EQ(fs::file_size(file), (c.continued ? before : 0) + 9);
    }
}

// Only a regular file is a log: a FIFO in its place (read or not) or a device is refused at once,
// never waited on, with the log's message. Should the open wait for a reader after all, a reader
// comes after a while, so that the test fails instead of hanging.
TEST(LogFileOpen, AFifoOrADeviceInTheFilesPlaceIsRefusedWithoutWaiting) {
    const fs::path dir = test::makeTempDir("lumivant-logopen");
    const fs::path fifo = dir / "lumivant.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        fs::path path;
        bool reader;
    } cases[] = {{"a FIFO nobody reads", fifo, false}, {"a FIFO read", fifo, true}, {"a device", "/dev/null", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int reader = c.reader ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        std::thread rescuer([&] {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return returned; })) {
                const int late = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
                if (late >= 0) ::close(late);
            }
        });
        std::string failure;
        try {
            openLogFile(c.path.string());
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        {
            std::lock_guard lock(mutex);
            returned = true;
        }
        changed.notify_all();
        rescuer.join();
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(failure, "Failed to open log file " + c.path.string() + ": it is not a regular file");
    }
}

TEST(LogFileOpen, MissingFolderFailsWithTheLogMessage) {
    const fs::path dir = test::makeTempDir("lumivant-logopen");
    try {
        openLogFile((dir / "missing" / "lumivant.log").string());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to open log file " + (dir / "missing" / "lumivant.log").string() + ": No such file or directory");
    }
}

// With the logs folder open to others, what another user leaves at the log's name is never written
// through: a link (to a file of this user's elsewhere, or to none) or a file of theirs is set aside
// under another name as it is, and the log starts in a new file of this user's. The targets are
// larger than the size rule's limit, so a truncation through the name would show.
TEST(LogFileOpen, ALinkOrAnotherUsersFileAtTheNameIsSetAsideAndNothingOutsideIsWritten) {
    constexpr uid_t kAnotherUser = 65534;
    const std::string large(200 * 1024, 'v');
    struct Case {
        const char* what;
        std::function<void(const fs::path& name, const fs::path& outside)> plant;
        std::string outsideAfter; // what the file outside holds afterwards; empty: it does not exist
    };
    const Case cases[] = {
        {"a link to a large file of this user's",
         [&](const fs::path& name, const fs::path& outside) {
             std::ofstream(outside) << large;
             fs::create_symlink(outside, name);
         },
         large},
        {"a link to a small file of this user's",
         [](const fs::path& name, const fs::path& outside) {
             std::ofstream(outside) << "victim";
             fs::create_symlink(outside, name);
         },
         "victim"},
        {"a dangling link", [](const fs::path& name, const fs::path& outside) { fs::create_symlink(outside, name); },
         ""},
        {"another user's large file",
         [&](const fs::path& name, const fs::path&) {
             std::ofstream(name) << large;
             ASSERT_EQ(::chown(name.c_str(), kAnotherUser, kAnotherUser), 0);
         },
         ""},
        {"another user's small file",
         [](const fs::path& name, const fs::path&) {
             std::ofstream(name) << "theirs";
             ASSERT_EQ(::chown(name.c_str(), kAnotherUser, kAnotherUser), 0);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path logs = test::makeTempDir("lumivant-log-planted");
        const fs::path outside = test::makeTempDir("lumivant-log-outside") / "victim";
        const fs::path name = logs / "lumivant.log";
        c.plant(name, outside);
        const fs::file_status planted = fs::symlink_status(name);
        struct stat before {};
        ASSERT_EQ(::lstat(name.c_str(), &before), 0);
        {
            ConsoleCapture console;
            std::ofstream stream = openLogFile(name.string());
            stream << "new line\n";
        }
        if (c.outsideAfter.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "a file was made outside";
        } else {
            std::ifstream in(outside);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.outsideAfter);
        }
        // Theirs stays as it was, set aside; the log is a new regular file of this user's.
        const fs::path aside = logs / ("lumivant.log.set-aside-" + std::to_string(::getpid()));
        struct stat after {};
        ASSERT_EQ(::lstat(aside.c_str(), &after), 0) << "nothing set aside";
        EXPECT_EQ(fs::symlink_status(aside).type(), planted.type());
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_uid, before.st_uid);
        struct stat log {};
        ASSERT_EQ(::lstat(name.c_str(), &log), 0);
        EXPECT_TRUE(S_ISREG(log.st_mode));
        EXPECT_EQ(log.st_uid, ::geteuid());
        const auto lines = readLines(name.string());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].ends_with(" WARNING [App] The log file was a link or another user's file: set aside as " +
                                       aside.string() + " "))
            << lines[0];
        EXPECT_EQ(lines[1], "new line");
    }
}

