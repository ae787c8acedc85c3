#include "tools/profile_tool/ProfileSet.h"

#include "state/LutFolders.h"
#include "profiles/PayloadCodec.h"
#include "profiles/ProfileMetadata.h"
#include "profiles/detail/XmpProfileFile.h"
#include "profiles/src/camera/ProfileStorage.h"
#include "profiles/src/film/ProfileStorage.h"
#include "tools/profile_tool/BuiltinProfiles.h"
#include "tools/profile_tool/ProfileFileWriter.h"
#include "tools/profile_tool/SquareLut.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace lumivant::tools {
namespace {

// The set is reproducible: the same build writes the same files.
constexpr std::int64_t kSetTime = 1767225600; // 2026-01-01 00:00:00 UTC
constexpr std::int32_t kRevision = 1;
constexpr const char* kAuthor = "Lumivant";

const char* lutFolder(ProfileKind kind) {
    return kind == ProfileKind::film ? platform::lut_folders::film : platform::lut_folders::print;
}

const char* setSubfolder(ProfileKind kind) {
    return kind == ProfileKind::film ? "film" : "print";
}

std::string flag(bool value) {
    return value ? "True" : "False";
}

std::string number(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Through a temporary name: a reader (the application) never sees a half-written file.
void writeFile(const fs::path& path, const std::string& bytes) {
    detail::writeFileAtomically(path.string(), bytes);
}

std::string profileFile(const BuiltinProfile& profile) {
    ProfileFileContents contents;
    contents.attributes = {
        {"nsid", profile.id},
        {"nscaption", profile.caption},
        {"nsdescription", profile.description},
        {"nsrevision", std::to_string(kRevision)},
        {"nscolorType", std::to_string(profile.colorType)},
        {"nsISOIndex", std::to_string(profile.iso)},
        {"nsexpandBlendingMode", std::to_string(profile.expandMode)},
        {"nsexpandImpact", number(profile.expandImpact)},
        {"nsauthor", kAuthor},
        {"nsmaintainer", kAuthor},
        {"nslutSize", std::to_string(kLutCubeRoot * kLutCubeRoot)},
        {"nsfilmType", std::to_string(profile.filmType)},
        {"nslutType", "1"}, // a square 2D LUT image
        {"nsisPrinted", flag(false)},
        {"nsisPrintMedia", flag(profile.kind == ProfileKind::print)},
        {"nsisPhotoEnabled", flag(true)},
        {"nsisVideoEnabled", flag(true)},
        {"nstags", profile.tags},
        {"serial", std::to_string(kRevision)},
        {"datetime", std::to_string(kSetTime)},
    };
    for (int exposure = -1; exposure <= 1; ++exposure) {
        const FilmLook& look = profile.look;
        contents.luts.push_back(makeSquareLutPng([&](const Rgb& in) { return filmResponse(look, in, exposure); }));
    }
    return writeFilmProfilePacket(contents, profilePayloadKey());
}

ProfileMetadata record(const BuiltinProfile& profile, std::uint64_t fileSize) {
    ProfileMetadata m;
    m.id = profile.id;
    m.file_size = fileSize;
    m.revision = kRevision;
    m.updated_at = kSetTime;
    m.local_path = std::string(lutFolder(profile.kind)) + "/" + profile.id + ".xmp";
    m.caption = profile.caption;
    m.description = profile.description;
    m.author = kAuthor;
    m.maintainer = kAuthor;
    m.tags = profile.tags;
    m.is_published = true;
    m.datetime = kSetTime;
    m.ISO_index = profile.iso;
    m.expand_mode = -1; // the writable store fills it in from the file
    m.color_type = profile.colorType;
    m.film_type = profile.filmType;
    return m;
}

} // namespace

void generateProfileSet(const fs::path& folder, const Progress& progress) {
    fs::create_directories(folder / "film");
    fs::create_directories(folder / "print");
    const auto& profiles = builtinProfiles();

    // Profiles are independent: a few at a time, as many as there are cores.
    std::vector<std::string> files(profiles.size());
    const std::size_t workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    for (std::size_t first = 0; first < profiles.size(); first += workers) {
        std::vector<std::future<std::string>> jobs;
        for (std::size_t i = first; i < std::min(profiles.size(), first + workers); ++i) {
            jobs.push_back(std::async(std::launch::async, [&, i] { return profileFile(profiles[i]); }));
        }
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            files[first + k] = jobs[k].get();
        }
    }

    nlohmann::json manifest = {{"film", nlohmann::json::array()}, {"print", nlohmann::json::array()}};
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto& profile = profiles[i];
        writeFile(folder / setSubfolder(profile.kind) / (profile.id + ".xmp"), files[i]);
        manifest[setSubfolder(profile.kind)].push_back(nlohmann::json(record(profile, files[i].size())));
        if (progress) {
            progress("generated " + profile.id);
        }
    }
    writeFile(folder / kManifestName, manifest.dump(1));
}

Error installProfileSet(const fs::path& setFolder, const std::string& userDataFolder, const Progress& progress) {
    using platform::lut_folders::camera;
    using platform::lut_folders::cameraCache;
    using platform::lut_folders::film;
    using platform::lut_folders::filmCache;
    using platform::lut_folders::print;
    using platform::lut_folders::printCache;
    try {
        std::ifstream in(setFolder / kManifestName);
        if (!in) {
            return Error(error_code::not_found,
                         format_error_message("Profile set %s could not be found", setFolder.string().c_str()));
        }
        const auto manifest = nlohmann::json::parse(in);
        for (const char* folder : {camera, cameraCache, film, filmCache, print, printCache}) {
            fs::create_directories(userDataFolder + folder);
        }

        auto fill = [&](platform::detail::MLutProfileStorage& store, const char* kind) -> Error {
            std::vector<ProfileMetadata> records;
            for (const auto& entry : manifest.at(kind)) {
                ProfileMetadata metadata(entry);
                const fs::path source = setFolder / kind / fs::path(metadata.local_path).filename();
                const fs::path target = userDataFolder + metadata.local_path;
                std::ifstream file(source, std::ios::binary);
                if (!file) {
                    return Error(error_code::not_found,
                                 format_error_message("Profile file %s could not be found", source.string().c_str()));
                }
                std::ostringstream bytes;
                bytes << file.rdbuf();
                writeFile(target, bytes.str());
                metadata.file_size = bytes.str().size();
                records.push_back(std::move(metadata));
                if (progress) {
                    progress("installed " + target.string());
                }
            }
            auto db = store.makeStorage(true);
            SQLite::Transaction transaction(*db);
            for (const auto& metadata : records) {
                if (Error error = store.update(*db, metadata, true); !error.ok()) {
                    return error;
                }
            }
            transaction.commit();
            return {};
        };

        {
            platform::film::ProfileStorage store(userDataFolder, false);
            if (Error error = fill(store, "film"); !error.ok()) {
                return error;
            }
        }
        {
            platform::print::ProfileStorage store(userDataFolder, false);
            if (Error error = fill(store, "print"); !error.ok()) {
                return error;
            }
        }
        // Opening the stores writable again checks every file and fills in the expand data.
        platform::film::ProfileStorage filmStore(userDataFolder, false);
        platform::print::ProfileStorage printStore(userDataFolder, false);
        platform::camera::ProfileStorage cameraStore(userDataFolder, false);
        return {};
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

} // namespace lumivant::tools
