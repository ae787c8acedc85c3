/*
 * Keeps catalog writes on disk as JSON documents with a digest, and reads them back so they can be
 * stored later. KeptWritesFiles guards the shared state with one mutex: the file its last keep()
 * wrote, and the files toStore() handed out. Each file handed out is read with readKeptWrites, its
 * writes are ordered with those of the others by storingOrder, and it is ended with stored(),
 * which deletes it, or leave(), which only unmarks it. keep() writes one new file and then deletes
 * its previous one and those still handed out, so its argument must hold whatever is still wanted
 * from them.
 */
#include "catalog/KeptCatalogWrites.h"

#include "app/Log.h"
#include "catalog/CatalogIds.h"
#include "catalog/DamagedCatalogFiles.h"
#include "app/WholeFileWrite.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant {

namespace {

// Marks the document as one of these files and carries its format number. readKeptWrites accepts
// this number alone, so raising kFormat makes it report files already on disk as damaged.
constexpr const char* kFormatKey = "kept catalog writes";
constexpr int kFormat = 1;

// The digest covers the records as written: a flipped byte that still reads as JSON shows too.
std::string digestOf(const nlohmann::json& records) { return sha256Hex(records.dump()); }

// Each record with its stamp, when given ("made"; an earlier version wrote none and reads past it).
nlohmann::json recordsJson(const std::vector<CatalogWriteRecord>& writes, const std::vector<std::uint64_t>& made) {
    // Made an array from the start: a default json value is null, and readKeptWrites refuses
    // "writes" that are not an array.
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < writes.size(); ++i) {
        nlohmann::json record = {{"kind", writes[i].kind}, {"values", writes[i].values}};
        // `made` may be shorter than `writes` or empty; a record past its end gets no stamp and is
        // read back with 0.
        if (i < made.size()) {
            record["made"] = made[i];
        }
        list.push_back(std::move(record));
    }
    return list;
}

std::string documentText(const nlohmann::json& records) {
    // The digest is taken from the compact dump while the file is indented by 1. That works
    // because readKeptWrites dumps the parsed records again before comparing, so spacing plays no
    // part. A change to how digestOf dumps them would break the match for existing files.
    return nlohmann::json{{kFormatKey, kFormat}, {"writes", records}, {"digest", digestOf(records)}}.dump(1);
}

KeptWrites damaged(std::string why) { return {KeptWrites::State::damaged, {}, {}, std::move(why)}; }

constexpr std::string_view kNewFilePrefix = "kept-writes-";
constexpr std::string_view kNewFileSuffix = ".json";

// "kept-writes-20261217-101500-4242-0001.json": time, process and count sort a program's files in
// the order it wrote them.
std::string newFileName(std::time_t now, unsigned count) {
    // UTC, so that a switch between summer and winter time cannot put a later file before an
    // earlier one.
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    char name[96];
    // Both views span whole string literals, so data() ends in the zero byte that %s needs.
    std::snprintf(name, sizeof name, "%s%s-%ld-%04u%s", kNewFilePrefix.data(), stamp, static_cast<long>(::getpid()),
                  count, kNewFileSuffix.data());
    return name;
}

// One of the new files: the prefix, then digits and dashes only, then the suffix (no set-aside
// copy, no temporary).
bool isNewFileName(std::string_view name) {
    // "kept-writes-.json" has 17 characters, exactly the prefix's 12 and the suffix's 5. It needs
    // this length test because all_of below is true for an empty middle.
    if (!name.starts_with(kNewFilePrefix) || !name.ends_with(kNewFileSuffix) ||
        name.size() == kNewFilePrefix.size() + kNewFileSuffix.size()) {
        return false;
    }
    const std::string_view middle =
        name.substr(kNewFilePrefix.size(), name.size() - kNewFilePrefix.size() - kNewFileSuffix.size());
    return std::all_of(middle.begin(), middle.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// Kept apart because readKeptWrites answers them differently: `none` is no error, `foreign` has a
// state of its own, and `unreadable` counts as damaged.
enum class OwnFile { none, foreign, unreadable, read };

// The file's bytes when it is the user's own regular file, opened without following a link (a
// folder others may write in can hold their files, or links to anything, under these names).
OwnFile readOwnFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW, open() fails with ELOOP when the last element is a link, so a link
        // counts as foreign and its target is not opened.
        return errno == ENOENT ? OwnFile::none : errno == ELOOP ? OwnFile::foreign : OwnFile::unreadable;
    }
    struct stat status {};
    OwnFile outcome = OwnFile::read;
    // Type and owner come from the open descriptor, so they belong to the same file the bytes are
    // read from.
    if (::fstat(fd, &status) != 0) {
        outcome = OwnFile::unreadable;
    } else if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        outcome = OwnFile::foreign;
    } else {
        bytes.assign(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // Fewer bytes than measured mean a read error or a file cut short meanwhile; the partial
        // text is not passed on as read.
        if (got != bytes.size()) {
            outcome = OwnFile::unreadable;
        }
    }
    ::close(fd);
    return outcome;
}

} // namespace

bool writeKeptWrites(const std::string& path, const std::vector<CatalogWriteRecord>& writes, std::string& reason,
                     const std::vector<std::uint64_t>& made) {
    // No writes means no file, so the path is unlinked. One already missing counts as success,
    // which lets removeFile use this call without looking first.
    if (writes.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            reason = std::strerror(errno);
            return false;
        }
        return true;
    }
    const FileWriteResult result = writeWholeFile(path, documentText(recordsJson(writes, made)));
    reason = result.reason;
    return static_cast<bool>(result);
}

std::string writeNewKeptWrites(const std::string& folder, const std::vector<StampedWrite>& writes,
                               std::string& reason) {
    // Shared by all threads and folders of the process, so two calls within the same second still
    // get different names.
    static std::atomic<unsigned> made{0};
    std::vector<CatalogWriteRecord> records;
    std::vector<std::uint64_t> stamps;
    for (const StampedWrite& write : writes) {
        records.push_back(write.record);
        stamps.push_back(write.made);
    }
    const std::string text = documentText(recordsJson(records, stamps));
    // A name some file has (another program's, left from a run whose process id this one has) is
    // never written over: the next count is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The count rises before each try, so a taken name ending in 0001 is followed by one
        // ending in 0002.
        const std::string path = folder + "/" + newFileName(std::time(nullptr), ++made);
        const FileWriteResult result = writeWholeFile(path, text, ExistingFile::keep);
        if (result) {
            return path;
        }
        reason = result.reason;
        // Only a taken name is worth another try; any other failure is returned at once with its
        // reason.
        if (result.outcome != FileWriteOutcome::exists) {
            return {};
        }
    }
    return {};
}

std::vector<std::string> keptWritesFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isNewFileName(name)) {
            names.push_back(name);
        }
    }
    // A directory is listed in no set order; sorting by name puts the files in the order of their
    // time stamps.
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    // symlink_status looks at the link itself, so a link to nothing is listed too, and
    // readKeptWrites then reports it as foreign. The file of this fixed name goes before the
    // stamped ones.
    if (std::filesystem::symlink_status(folder + "/" + kKeptWritesFile, error).type() !=
        std::filesystem::file_type::not_found) {
        files.push_back(folder + "/" + kKeptWritesFile);
    }
    for (const std::string& name : names) {
        files.push_back(folder + "/" + name);
    }
    return files;
}

// Checks from the outside in: the file, the JSON, the format, the digest, then each record. One
// bad record makes the whole file damaged, so a caller does not receive part of a list as sound.
KeptWrites readKeptWrites(const std::string& path) {
    std::string text;
    switch (readOwnFile(path, text)) {
    case OwnFile::none:
        return {};
    case OwnFile::foreign:
        return {KeptWrites::State::foreign, {}, {}, "it is not the user's own file"};
    case OwnFile::unreadable:
        return damaged("it cannot be read");
    case OwnFile::read:
        break;
    }
    // The last argument turns parse exceptions off; text that is not JSON comes back as a
    // discarded value.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return damaged("it is not a JSON document");
    }
    const auto format = document.find(kFormatKey);
    if (format == document.end() || *format != kFormat) {
        return damaged("it is not a file of kept writes this program reads");
    }
    const auto records = document.find("writes");
    const auto digest = document.find("digest");
    if (records == document.end() || !records->is_array() || digest == document.end() || !digest->is_string()) {
        return damaged("its list of writes is missing");
    }
    // A match shows only that the list is the one the digest was made from, not that its records
    // have the right shape, so they are still checked one by one below.
    if (digestOf(*records) != digest->get<std::string>()) {
        return damaged("its writes do not match their digest");
    }
    KeptWrites kept{KeptWrites::State::sound, {}, {}, {}};
    for (const nlohmann::json& record : *records) {
        if (!record.is_object()) {
            return damaged("a write in it has no kind or values");
        }
        const auto kind = record.find("kind");
        const auto values = record.find("values");
        const auto made = record.find("made");
        if (kind == record.end() || !kind->is_string() || values == record.end() || !values->is_array()) {
            return damaged("a write in it has no kind or values");
        }
        // The parser stores whole numbers from 0 up as unsigned, so a negative, fractional or text
        // stamp is refused here.
        if (made != record.end() && !made->is_number_unsigned()) {
            return damaged("a write in it has no time it was made");
        }
        // One stamp is added for each record, so `made` and `writes` keep the same length and
        // index.
        kept.made.push_back(made == record.end() ? 0 : made->get<std::uint64_t>());
        CatalogWriteRecord write{kind->get<std::string>(), {}};
        for (const nlohmann::json& value : *values) {
            if (!value.is_string()) {
                return damaged("a value of a write in it is not text");
            }
            write.values.push_back(value.get<std::string>());
        }
        kept.writes.push_back(std::move(write));
    }
    return kept;
}

// Gives pairs of file index and write index, oldest stamp first. With stamps 5 and 9 in file 0 and
// 7 in file 1, the order is (0,0), (1,0), (0,1).
std::vector<std::pair<std::size_t, std::size_t>> storingOrder(const std::vector<KeptWrites>& files) {
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t file = 0; file < files.size(); ++file) {
        for (std::size_t write = 0; write < files[file].writes.size(); ++write) {
            order.emplace_back(file, write);
        }
    }
    const auto made = [&](const std::pair<std::size_t, std::size_t>& at) {
        const std::vector<std::uint64_t>& stamps = files[at.first].made;
        return at.second < stamps.size() ? stamps[at.second] : 0;
    };
    // Stable, so equal stamps keep the order of files and of writes within a file. Writes without
    // a stamp count as 0 and go before the stamped ones, in that same order.
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return made(a) < made(b); });
    return order;
}

std::string setAsideKeptWrites(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::string aside = damagedCatalogName(path, now, attempt);
        std::error_code error;
        // rename() would silently replace a file of that name, so a taken name is passed over.
        // After 99 names, or when the rename fails, the result is empty and the file stays where
        // it was.
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found) {
            continue;
        }
        std::filesystem::rename(path, aside, error);
        return error ? std::string() : aside;
    }
    return {};
}

// stamps_ takes the member, as the parameter has been moved from by then. Members are initialised
// in the order they are declared, so folder_ has to be declared before stamps_.
KeptWritesFiles::KeptWritesFiles(std::string folder) : folder_(std::move(folder)), stamps_(folder_) {}

std::vector<std::string> KeptWritesFiles::toStore() {
    std::vector<std::string> files = keptWritesFiles(folder_);
    const std::lock_guard lock(mutex_);
    // Leaves out this object's own file and those already handed out, so two callers do not both
    // store the same file.
    std::erase_if(files, [this](const std::string& file) {
        return file == own_ || std::find(storing_.begin(), storing_.end(), file) != storing_.end();
    });
    // Marked under the same lock as the filtering; each stays marked until stored(), leave() or a
    // successful keep().
    storing_.insert(storing_.end(), files.begin(), files.end());
    return files;
}

namespace {
void removeFile(const std::string& path) {
    std::string reason;
    if (!writeKeptWrites(path, {}, reason)) {
        log(levels::error, "[CatalogManager]", "Stored kept changes could not be removed:", path, reason);
    }
}
} // namespace

void KeptWritesFiles::stored(const std::string& file) {
    const std::lock_guard lock(mutex_);
    // A file is deleted only while it is still marked: keep() may have removed it already, and one
    // given back through leave() must stay on disk.
    if (const auto marked = std::find(storing_.begin(), storing_.end(), file); marked != storing_.end()) {
        storing_.erase(marked);
        removeFile(file);
    }
}

void KeptWritesFiles::leave(const std::string& file) {
    const std::lock_guard lock(mutex_);
    // The file stays on disk, so a later toStore() can hand it out again.
    std::erase(storing_, file);
}

bool KeptWritesFiles::keep(const std::vector<StampedWrite>& writes) {
    const std::lock_guard lock(mutex_);
    std::string reason;
    // The new file is written before any old one is deleted. If writing fails, the old files and
    // their marks stay as they were; with no writes, nothing is written and only the deletions
    // follow.
    const std::string written = writes.empty() ? std::string() : writeNewKeptWrites(folder_, writes, reason);
    if (!writes.empty() && written.empty()) {
        refusal_ = reason.empty() ? "no free file name" : reason;
        log(levels::error, "[CatalogManager]", "Catalog changes could not be kept for the next start:", folder_,
            refusal_);
        return false;
    }
    refusal_.clear();
    // The list is emptied as it is taken, so a later stored() for one of these files finds no mark
    // and does nothing. A removal that fails is logged and does not change the result.
    for (const std::string& file : std::exchange(storing_, {})) {
        removeFile(file);
    }
    if (!own_.empty()) {
        removeFile(own_);
    }
    // Empty when there was nothing to write; otherwise the file that the next successful keep()
    // deletes.
    own_ = written;
    return true;
}

std::string KeptWritesFiles::refusal() const {
    // The text is copied under the lock, since keep() may change it from another thread.
    const std::lock_guard lock(mutex_);
    return refusal_;
}

} // namespace lumivant
