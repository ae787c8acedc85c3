// The file-system helpers on small folders made in a private temporary folder.
#include "catalog/FsUtil.h"

#include "CatalogTestSupport.h"
#include "support/TestEnvironment.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivant;

namespace {

// Gives the file's lines without their newlines; a newline at the very end adds no empty entry. A
// file that cannot be opened gives an empty vector, so callers check the size before they index.
std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> result;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

} // namespace

// Plain string work, with no file behind any of these paths. The extension is what follows the
// last dot of the whole string, lower-cased: "/my.photos/README" gives "photos/readme". The parent
// is what stands before the last slash, so "/a/b/" gives "/a/b", while "/" stays itself and a bare
// name gives "".
TEST(FsUtil, SplitsPathStrings) {
    const struct {
        std::function<std::string(const std::string&)> function;
        // A std::function cannot be printed, so the name travels beside it for the failure
        // message.
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {fsutil::lowerExtension, "lowerExtension", "/Photos/IMG_0001.JPG", "jpg"},
        {fsutil::lowerExtension, "lowerExtension", "/Photos/README", ""},
        {fsutil::lowerExtension, "lowerExtension", "/my.photos/README", "photos/readme"},
        {fsutil::parentDirectory, "parentDirectory", "/a/b.jpg", "/a"},
        {fsutil::parentDirectory, "parentDirectory", "/", "/"},
        {fsutil::parentDirectory, "parentDirectory", "photo.jpg", ""},
        {fsutil::parentDirectory, "parentDirectory", "/a/b/", "/a/b"},
        {fsutil::fileName, "fileName", "/a/b.jpg", "b.jpg"},
        {fsutil::fileName, "fileName", "/a/", ""},
        {fsutil::fileName, "fileName", "photo.jpg", "photo.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.function(c.path), c.expected) << c.name << "(" << c.path << ")";
    }
}

TEST(FsUtil, EnsureDirectoryCreatesMissingParentsAndIgnoresARefusal) {
    const fs::path base = test::makeTempDir("lumivant-fsutil");
    fs::create_directories(base / "x");
    const fs::path deep = base / "x" / "y" / "z";
    fsutil::ensureDirectory(deep.string());
    EXPECT_TRUE(fs::is_directory(deep));
    // The second call meets a folder that is already there and must leave it standing.
    fsutil::ensureDirectory(deep.string());
    EXPECT_TRUE(fs::is_directory(deep));

    // A file stands where a parent would have to be: refused, nothing thrown, nothing made.
    test::writeFile(base / "file", "not a folder");
    EXPECT_NO_THROW(fsutil::ensureDirectory((base / "file" / "sub").string()));
    EXPECT_FALSE(fs::exists(base / "file" / "sub"));
    // An existing file is left alone.
    fsutil::ensureDirectory((base / "file").string());
    EXPECT_TRUE(fs::is_regular_file(base / "file"));
}

// A result without a value means the path could not be read as a regular file; an empty file is a
// successful read of no bytes, so the two must stay apart.
TEST(FsUtil, ReadsWholeRegularFilesAndNeverWaitsOnAnythingElse) {
    const fs::path base = test::makeTempDir("lumivant-fsutil");
    std::string large(3 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The factor 7 runs through all 256 byte values, and the block number shifts each
        // 4096-byte block by one: byte 0 is 0, byte 4096 is 1. A block read twice or put next to
        // the wrong neighbour therefore shows in the comparison.
        large[i] = static_cast<char>(i * 7 + i / 4096);
    }
    test::writeFile(base / "large.bin", large);
    test::writeFile(base / "empty.bin", "");
    fs::create_directories(base / "folder");
    ASSERT_EQ(::mkfifo((base / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(fsutil::readWholeFile((base / "large.bin").string()), large);
    EXPECT_EQ(fsutil::readWholeFile((base / "empty.bin").string()), std::string());
    EXPECT_EQ(fsutil::readWholeFile((base / "missing.bin").string()), std::nullopt);
    EXPECT_EQ(fsutil::readWholeFile((base / "folder").string()), std::nullopt);
    // A FIFO with no writer: opening it to read would wait for one.
    // (A thread of its own, left behind should it wait: a future from std::async would wait for it.)
    std::promise<std::optional<std::string>> read;
    // The future has to be taken before the promise is moved into the thread below.
    std::future<std::optional<std::string>> pipe = read.get_future();
    // The thread owns the promise and the path, as it may outlive this test; the lambda is mutable
    // because set_value changes the promise it holds.
    std::thread([read = std::move(read), path = (base / "pipe").string()]() mutable {
        read.set_value(fsutil::readWholeFile(path));
    }).detach();
    // This must be an ASSERT: it leaves the test on a timeout, where get() below would block for
    // as long as the reader does.
    ASSERT_EQ(pipe.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "waited on a FIFO";
    EXPECT_EQ(pipe.get(), std::nullopt);
}

// Covers three outcomes of writeWhole: a long write cut into parts that still arrives complete, a
// failed write that returns false with errno telling why, and an empty write that succeeds
// whatever the descriptor.
TEST(FsUtil, WritesEveryByteThroughPartialWritesAndTellsAFailedOne) {
    std::string large(1 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The extra step every 977 bytes keeps the 256-byte pattern from lining up with itself, so
        // a part that is lost, repeated or written from the wrong offset makes the drained text
        // differ.
        large[i] = static_cast<char>(i * 13 + i / 977);
    }
    // A blocking write into a full pipe, interrupted by a signal without SA_RESTART, returns the
    // part it wrote (or EINTR when it wrote nothing): the signals keep coming while a slow reader
    // drains the pipe, so the megabyte goes in many interrupted parts.
    struct sigaction interrupting {};
    // An empty handler is needed, since an ignored signal would interrupt nothing and the default
    // action of SIGUSR1 ends the process. The flags stay zero from the initializer, which leaves
    // SA_RESTART off.
    interrupting.sa_handler = [](int) {};
    struct sigaction previous {};
    // Installed before the interrupter starts; a signal sent earlier would meet the default action
    // and end the test program.
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupting, &previous), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The reader has to run at the same time as the write: a megabyte does not fit in the pipe, so
    // with nobody reading writeWhole would block for good.
    std::future<std::string> drained = std::async(std::launch::async, [reader = ends[0]] {
        std::string got;
        char buffer[16384];
        // The loop ends when read returns 0, which happens only once the write end is closed and
        // the pipe is empty.
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<std::size_t>(n));
            // The pause keeps the pipe full, so the writer is mostly blocked when a signal comes.
            // With at most 16384 bytes a read, the megabyte takes 64 reads or more.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(reader);
        return got;
    });
    std::atomic<bool> writing = true;
    // The init capture is evaluated here, in the test's own thread, so writer is the thread that
    // calls writeWhole. Inside the lambda body pthread_self() would name the interrupter instead.
    std::thread interrupter([&writing, writer = ::pthread_self()] {
        while (writing) {
            ::pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    EXPECT_TRUE(fsutil::writeWhole(ends[1], large));
    writing = false;
    // Joined before the old signal action comes back below, so no late SIGUSR1 meets it, and
    // before the flag the thread holds by reference goes away.
    interrupter.join();
    ::close(ends[1]);
    // The write end must be closed by now, or the reader would wait for more bytes and get() would
    // never return.
    EXPECT_EQ(drained.get(), large);
    ::sigaction(SIGUSR1, &previous, nullptr);

    const fs::path base = test::makeTempDir("lumivant-fsutil");
    test::writeFile(base / "read-only.bin", "x");
    const int readOnly = ::open((base / "read-only.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    // Cleared first, so that the value checked afterwards comes from this write and not from an
    // earlier call.
    errno = 0;
    EXPECT_FALSE(fsutil::writeWhole(readOnly, "bytes"));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
    // On Linux every write to /dev/full fails with ENOSPC, which stands in for a full disk; where
    // the device cannot be opened this part is left out.
    if (const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC); full >= 0) {
        errno = 0;
        EXPECT_FALSE(fsutil::writeWhole(full, large));
        EXPECT_EQ(errno, ENOSPC);
        ::close(full);
    }
    // The descriptor is closed and the number far above those in use, so success here means that
    // an empty text asks nothing of the descriptor.
    EXPECT_TRUE(fsutil::writeWhole(readOnly + 1000, "")) << "nothing to write is nothing to fail";
}

TEST(FsUtil, TellsFoldersFromFilesAndMissingPaths) {
    const fs::path base = test::makeTempDir("lumivant-fsutil");
    test::writeFile(base / "a.jpg", "x");
    EXPECT_TRUE(fsutil::isDirectory(base));
    EXPECT_FALSE(fsutil::isDirectory(base / "a.jpg"));
    EXPECT_FALSE(fsutil::isDirectory(base / "missing"));
    // A path that goes on below a file is answered with false, like a missing one, although the
    // system reports a different error for it.
    EXPECT_FALSE(fsutil::isDirectory(base / "a.jpg" / "below"));
    EXPECT_TRUE(fsutil::exists(base / "a.jpg"));
    EXPECT_FALSE(fsutil::exists(base / "missing"));
}

TEST(FsUtil, ListsSubfoldersByNameWithoutCaseAndHiddenOnesOnlyWhenAsked) {
    const fs::path base = test::makeTempDir("lumivant-fsutil");
    for (const char* name : {"b", "A", "c", ".d"}) {
        fs::create_directories(base / name);
    }
    test::writeFile(base / "e.jpg", "files never appear");
    // A link to a folder is listed as a folder, under the link's own name and not that of its
    // target.
    fs::create_symlink(base / "c", base / "link to c");
    const std::string folder = base.string() + "/";
    EXPECT_EQ(fsutil::listSubdirectories(base.string(), false),
              (std::vector<std::string>{folder + "A", folder + "b", folder + "c", folder + "link to c"}));
    // "." sorts before every letter.
    EXPECT_EQ(fsutil::listSubdirectories(base.string(), true),
              (std::vector<std::string>{folder + ".d", folder + "A", folder + "b", folder + "c", folder + "link to c"}));
    // The Qt variant is held only to the count: A, b, c and the link, without the hidden .d.
    EXPECT_EQ(fsutil::listSubdirectoryPaths(QString::fromStdString(base.string()), false).size(), 4);

    // A missing folder, a file and an empty path all give an empty list, so a caller cannot tell
    // them from a folder without subfolders.
    EXPECT_TRUE(fsutil::listSubdirectories((base / "missing").string(), true).empty());
    EXPECT_TRUE(fsutil::listSubdirectories((base / "e.jpg").string(), true).empty());
    EXPECT_TRUE(fsutil::listSubdirectories("", true).empty()) << "not the working folder";
}

// What the system reports mounted, as a table: the file-system root is a volume whether or not it
// is a mount point (a chroot mounts nothing at "/"), and comes first then.
TEST(FsUtil, TheFileSystemRootIsAlwaysAVolume) {
    const fs::path base = test::makeTempDir("lumivant-volumes");
    const fs::path card = base / "card", media = base / "media", hosts = base / "hosts";
    fs::create_directories(card);
    fs::create_directories(media);
    test::writeFile(hosts, "a file mounted as a volume");
    using V = std::vector<fsutil::Volume>;
    // The mount path keeps its closing slash as the volume's root. The label becomes the name;
    // without one the name is the path with the slash taken off, except that "/" stays "/".
    const fsutil::MountedVolume labelled{media.string() + "/", "PHOTOS"};
    const fsutil::MountedVolume unlabelled{card.string() + "/", ""};
    const struct {
        const char* what;
        std::vector<fsutil::MountedVolume> mounted;
        V volumes;
    } cases[] = {
        {"nothing mounted", {}, V{{"/", "/"}}},
        {"no mount at the root",
         {labelled, unlabelled},
         V{{"/", "/"}, {"PHOTOS", media.string() + "/"}, {card.string(), card.string() + "/"}}},
        {"the root mounted, with a label", {labelled, {"/", "rootfs"}}, V{{"PHOTOS", media.string() + "/"}, {"rootfs", "/"}}},
        {"the root mounted, without a label", {{"/", ""}}, V{{"/", "/"}}},
        {"unusable ones skipped",
         {{hosts.string(), "hosts"}, {card.string(), "", false, true}, {media.string(), "", true, false}, {"", "x"},
          {(base / "missing").string(), "gone"}},
         V{{"/", "/"}}},
    };
    // Order counts in the comparison: usable mounts keep the order they were given in, and the
    // root comes first only when it had to be added. Mounted after PHOTOS, it stays second.
    for (const auto& c : cases) {
        EXPECT_EQ(fsutil::usableVolumes(c.mounted), c.volumes) << c.what;
    }
    // The machine's list, whatever it mounts, has the root.
    bool root = false;
    for (const auto& [name, rootPath] : fsutil::listVolumes()) {
        EXPECT_FALSE(name.empty()) << rootPath;
        EXPECT_TRUE(fs::is_directory(rootPath)) << rootPath;
        root = root || rootPath == "/";
    }
    EXPECT_TRUE(root);
}

// The opener gets the folder as one file:// URL: a name with blanks stays one argument, and a
// name beginning with "-" cannot read as an option. A file path opens the folder that holds it.
TEST(FsUtil, RevealHandsTheFolderToTheOpenerAsOneUrlArgument) {
    const fs::path base = test::makeTempDir("lumivant-fsutil");
    const fs::path spaced = base / "two words", dashed = base / "-n";
    fs::create_directories(spaced);
    fs::create_directories(dashed);
    test::writeFile(spaced / "a.jpg", "x");
    const struct {
        fs::path given;
        fs::path opened;
    } cases[] = {{spaced, spaced}, {dashed, dashed}, {spaced / "a.jpg", spaced}};
    int n = 0;
    for (const auto& c : cases) {
        const fs::path record = base / ("record" + std::to_string(n));
        const fs::path opener = base / ("opener" + std::to_string(n++));
        // The script writes the number of its arguments and then each on a line of its own. It
        // writes to a .part file and renames it, so the waiting loop below never sees a
        // half-written record.
        test::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".part'\nmv '" +
                                    record.string() + ".part' '" + record.string() + "'\n");
        fs::permissions(opener, fs::perms::owner_all);
        fsutil::revealInFileManager(c.given.string(), opener.string());
        // The opener runs as a process of its own, on a machine however busy.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // On a timeout the record is still missing, lines() gives nothing and the ASSERT below
        // ends the test before got[0] is read.
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::vector<std::string> got = lines(record);
        ASSERT_EQ(got.size(), 2u) << c.given;
        EXPECT_EQ(got[0], "1") << c.given;
        EXPECT_EQ(got[1].rfind("file:///", 0), 0u) << got[1];
        // Compared after decoding, since a blank travels in the URL as %20: "two%20words" has to
        // come back as "two words".
        EXPECT_EQ(QUrl(QString::fromStdString(got[1])).toLocalFile().toStdString(), c.opened.string());
    }
}

// An open image found again after the disk changed under it: each case does one thing to a copy of
// photos/trip/a.jpg and names where the file is to be found (empty: not found) and the moves that
// took it there, outermost first, each old path under the folders already moved.
TEST(FsUtil, AFileIsFollowedThroughRenamesAndMovesOfItselfAndOfEveryFolderAboveIt) {
    using Moves = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        std::function<void(const fs::path& root)> change;
        std::string found; // relative to the case's root
        Moves moves;       // relative to the case's root
    } cases[] = {
        {"nothing changed", [](const fs::path&) {}, "photos/trip/a.jpg", {}},
        {"file renamed", [](const fs::path& r) { fs::rename(r / "photos/trip/a.jpg", r / "photos/trip/z.jpg"); },
         "photos/trip/z.jpg", {{"photos/trip/a.jpg", "photos/trip/z.jpg"}}},
        {"parent renamed", [](const fs::path& r) { fs::rename(r / "photos/trip", r / "photos/journey"); },
         "photos/journey/a.jpg", {{"photos/trip", "photos/journey"}}},
        {"ancestor renamed", [](const fs::path& r) { fs::rename(r / "photos", r / "pictures"); },
         "pictures/trip/a.jpg", {{"photos", "pictures"}}},
        {"ancestor, parent and file renamed",
         [](const fs::path& r) {
             // Renamed from the inside out, so each call can still use the old names above it. The
             // moves are expected the other way round: photos first, then pictures/trip, then
             // pictures/journey/a.jpg.
             fs::rename(r / "photos/trip", r / "photos/journey");
             fs::rename(r / "photos/journey/a.jpg", r / "photos/journey/z.jpg");
             fs::rename(r / "photos", r / "pictures");
         },
         "pictures/journey/z.jpg",
         {{"photos", "pictures"}, {"pictures/trip", "pictures/journey"}, {"pictures/journey/a.jpg", "pictures/journey/z.jpg"}}},
        {"parent renamed, a new folder in its name",
         [](const fs::path& r) {
             fs::rename(r / "photos/trip", r / "photos/journey");
             // The old name exists again but is another folder, so following must go by identity
             // and not stop at a name that matches.
             fs::create_directories(r / "photos/trip");
         },
         "photos/journey/a.jpg", {{"photos/trip", "photos/journey"}}},
        {"parent moved into another folder",
         [](const fs::path& r) {
             fs::create_directories(r / "archive/2026");
             fs::rename(r / "photos/trip", r / "archive/2026/trip");
         },
         "archive/2026/trip/a.jpg", {{"photos/trip", "archive/2026/trip"}}},
        {"file deleted", [](const fs::path& r) { fs::remove(r / "photos/trip/a.jpg"); }, "", {}},
        {"parent deleted", [](const fs::path& r) { fs::remove_all(r / "photos/trip"); }, "", {}},
        {"parent moved beyond the search",
         [](const fs::path& r) {
             // One level deeper than archive/2026/trip, which is found. Past the search's reach
             // the answer is the same as for a deleted file: an empty path and no moves.
             fs::create_directories(r / "archive/a/b");
             fs::rename(r / "photos/trip", r / "archive/a/b/trip");
         },
         "", {}},
    };
    const fs::path base = test::makeTempDir("lumivant-follow");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so the renames of one cannot be met by the search of
        // the next.
        const fs::path root = base / std::to_string(++n);
        fs::create_directories(root / "photos/trip");
        test::writeFile(root / "photos/trip/a.jpg", "picture");
        // A neighbour that must not be taken for the file, above all when a.jpg is deleted and
        // b.jpg is all that is left.
        test::writeFile(root / "photos/trip/b.jpg", "another picture");
        const std::string path = (root / "photos/trip/a.jpg").string();
        // Recorded before the change, because the identities can only be read while the old path
        // still leads to the file.
        const std::vector<fsutil::FileIdentity> chain = fsutil::identityChainOf(path);
        const fs::path elements(path);
        // One identity for each element of the path, the root included: "/tmp/x/a.jpg" would have
        // four.
        ASSERT_EQ(chain.size(), static_cast<std::size_t>(std::distance(elements.begin(), elements.end())));
        c.change(root);
        const fsutil::FollowedPath followed = fsutil::followRenamed(path, chain);
        // The empty case is kept apart because root / "" would give the root with a slash and not
        // an empty path.
        EXPECT_EQ(followed.path, c.found.empty() ? "" : (root / c.found).string());
        Moves moves;
        for (const auto& [from, to] : c.moves) moves.emplace_back((root / from).string(), (root / to).string());
        EXPECT_EQ(followed.moves, moves);
    }
    // A path whose last element is missing gives no chain at all, not one for the folders that do
    // exist.
    EXPECT_TRUE(fsutil::identityChainOf((base / "missing.jpg").string()).empty());
}

// Only folders count, not the file at the end: kept/a.jpg does not exist, yet the answer is ""
// because kept does. With gone and gone/deeper both missing, the upper one is named.
TEST(FsUtil, NamesTheOutermostMissingFolderAboveAPath) {
    const fs::path base = test::makeTempDir("lumivant-missing");
    fs::create_directories(base / "kept");
    EXPECT_EQ(fsutil::outermostMissingFolder((base / "kept/a.jpg").string()), "");
    EXPECT_EQ(fsutil::outermostMissingFolder((base / "gone/deeper/a.jpg").string()), (base / "gone").string());
}

// The folder shown for one that may be gone: itself while it is a folder; else the nearest folder
// above a missing path or a file in the folder's place, up to the root; "" stays "".
TEST(FsUtil, NamesTheNearestFolderThatIsThere) {
    const fs::path base = test::makeTempDir("lumivant-nearest");
    fs::create_directories(base / "kept");
    test::writeFile(base / "kept" / "a.jpg", "x");
    const struct {
        std::string path;
        std::string nearest;
    } cases[] = {
        {(base / "kept").string(), (base / "kept").string()},
        {(base / "kept/gone").string(), (base / "kept").string()},
        {(base / "gone/deeper/still").string(), base.string()},
        {(base / "kept/a.jpg").string(), (base / "kept").string()},
        {(base / "kept/a.jpg/below").string(), (base / "kept").string()},
        {"/", "/"},
        {"", ""},
    };
    // The rows climb by different distances: kept/gone drops one name, kept/a.jpg/below two, as
    // a.jpg is no folder, and gone/deeper/still three.
    for (const auto& c : cases) {
        EXPECT_EQ(fsutil::nearestExistingFolder(c.path), c.nearest) << c.path;
    }
}
