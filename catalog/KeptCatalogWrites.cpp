#include "catalog/KeptCatalogWrites.h"

#include "catalog/CatalogIds.h"
#include "catalog/DamagedCatalogFiles.h"
#include "catalog/FsUtil.h"
#include "app/WholeFileWrite.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace lumivant {

namespace {

constexpr const char* kFormatKey = "kept catalog writes";
constexpr int kFormat = 1;

nlohmann::json recordsJson(const std::vector<CatalogWriteRecord>& writes) {
    nlohmann::json list = nlohmann::json::array();
    for (const CatalogWriteRecord& write : writes) {
        list.push_back({{"kind", write.kind}, {"values", write.values}});
    }
    return list;
}

// The digest covers the records as written: a flipped byte that still reads as JSON shows too.
std::string digestOf(const nlohmann::json& records) { return sha256Hex(records.dump()); }

KeptWrites damaged(std::string why) { return {KeptWrites::State::damaged, {}, std::move(why)}; }

} // namespace

bool writeKeptWrites(const std::string& path, const std::vector<CatalogWriteRecord>& writes, std::string& reason) {
    if (writes.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            reason = std::strerror(errno);
            return false;
        }
        return true;
    }
    const nlohmann::json records = recordsJson(writes);
    const nlohmann::json document = {{kFormatKey, kFormat}, {"writes", records}, {"digest", digestOf(records)}};
    const FileWriteResult result = writeWholeFile(path, document.dump(1));
    reason = result.reason;
    return static_cast<bool>(result);
}

KeptWrites readKeptWrites(const std::string& path) {
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) {
        return {};
    }
    const std::optional<std::string> text = fsutil::readWholeFile(path);
    if (!text) {
        return damaged("it cannot be read");
    }
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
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
    if (digestOf(*records) != digest->get<std::string>()) {
        return damaged("its writes do not match their digest");
    }
    KeptWrites kept{KeptWrites::State::sound, {}, {}};
    for (const nlohmann::json& record : *records) {
        const auto kind = record.find("kind");
        const auto values = record.find("values");
        if (!record.is_object() || kind == record.end() || !kind->is_string() || values == record.end() ||
            !values->is_array()) {
            return damaged("a write in it has no kind or values");
        }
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

std::string setAsideKeptWrites(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::string aside = damagedCatalogName(path, now, attempt);
        std::error_code error;
        if (std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found) {
            continue;
        }
        std::filesystem::rename(path, aside, error);
        return error ? std::string() : aside;
    }
    return {};
}

} // namespace lumivant
