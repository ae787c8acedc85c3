#include "tools/profile_tool/ProfileSet.h"

#include "app/ParallelLoop.h"
#include "state/LutFolders.h"
#include "profiles/MLutXmpFile.h"
#include "profiles/PayloadCodec.h"
#include "profiles/ProfileMetadata.h"
#include "profiles/XmpMeta.h"
#include "profiles/detail/XmpProfileFile.h"
#include "profiles/src/camera/ProfileStorage.h"
#include "profiles/src/film/ProfileStorage.h"
#include "tools/profile_tool/BuiltinProfiles.h"
#include "tools/profile_tool/ProfileFileWriter.h"
#include "tools/profile_tool/SquareLut.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <optional>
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
constexpr const char* kExpandModeAttribute = "nsexpandBlendingMode";
constexpr const char* kExpandImpactAttribute = "nsexpandImpact";
// The member of a manifest entry that holds the texts of its file's expand attributes.
constexpr const char* kExpandAttributesMember = "expand_attributes";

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

// The attributes a profile file holds, in the file's order.
std::vector<std::pair<std::string, std::string>> attributesOf(const BuiltinProfile& profile) {
    return {
        {"nsid", profile.id},
        {"nscaption", profile.caption},
        {"nsdescription", profile.description},
        {"nsrevision", std::to_string(kRevision)},
        {"nscolorType", std::to_string(profile.colorType)},
        {"nsISOIndex", std::to_string(profile.iso)},
        {kExpandModeAttribute, std::to_string(profile.expandMode)},
        {kExpandImpactAttribute, number(profile.expandImpact)},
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
}

std::string profileFile(const BuiltinProfile& profile) {
    ProfileFileContents contents;
    contents.attributes = attributesOf(profile);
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

// The manifest's entry of a profile: its store record, and the texts of the expand attributes its
// file holds, so that the installation need not parse the file again to fill them in.
nlohmann::json manifestEntry(const BuiltinProfile& profile, std::uint64_t fileSize) {
    nlohmann::json entry(record(profile, fileSize));
    nlohmann::json expand = nlohmann::json::object();
    for (const auto& [name, text] : attributesOf(profile)) {
        if (name == kExpandModeAttribute || name == kExpandImpactAttribute) {
            expand[name] = text;
        }
    }
    entry[kExpandAttributesMember] = std::move(expand);
    return entry;
}

// The expand data of a manifest entry, read from its attribute texts as the profile file reader
// reads the file's; nothing when the entry has none (a set made before they were listed).
std::optional<platform::ExpandData> expandOf(const nlohmann::json& entry) {
    const auto found = entry.find(kExpandAttributesMember);
    if (found == entry.end() || !found->is_object()) {
        return std::nullopt;
    }
    MLutXmpFile file;
    for (const auto& [name, text] : found->items()) {
        file.meta[MLutXmpFile::attributeKey(name)] = xmpTextValue(text.get<std::string>());
    }
    return platform::ExpandData{file.getExpandBlendingMode(), file.getExpandImpact()};
}

// One profile of the manifest: its record, where its file comes from and goes, what its file holds.
struct Installed {
    std::string kind; // "film" or "print": the store that records it
    ProfileMetadata metadata;
    fs::path source;
    fs::path target;
    std::optional<platform::ExpandData> expand;
};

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
        manifest[setSubfolder(profile.kind)].push_back(manifestEntry(profile, files[i].size()));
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

        std::vector<Installed> profiles;
        for (const char* kind : {"film", "print"}) {
            for (const auto& entry : manifest.at(kind)) {
                Installed profile{kind, ProfileMetadata(entry), {}, {}, expandOf(entry)};
                profile.source = setFolder / kind / fs::path(profile.metadata.local_path).filename();
                profile.target = userDataFolder + profile.metadata.local_path;
                profiles.push_back(std::move(profile));
            }
        }
        for (const Installed& profile : profiles) {
            std::error_code ec;
            if (!fs::is_regular_file(profile.source, ec)) {
                return Error(error_code::not_found, format_error_message("Profile file %s could not be found",
                                                                         profile.source.string().c_str()));
            }
        }
        // The files are independent: copied side by side, each by the kernel, none read here. A file
        // that several entries name is copied once.
        struct Copy {
            fs::path source;
            std::uint64_t size = 0;
        };
        std::map<fs::path, Copy> copies; // by target
        for (const Installed& profile : profiles) {
            copies.emplace(profile.target, Copy{profile.source});
        }
        std::vector<std::pair<const fs::path, Copy>*> files;
        for (auto& copy : copies) {
            files.push_back(&copy);
        }
        parallel_for(0, static_cast<int>(files.size()), [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                files[i]->second.size = detail::copyFileAtomically(files[i]->second.source.string(), files[i]->first.string());
            }
        }, static_cast<int>(files.size()));
        for (Installed& profile : profiles) {
            profile.metadata.file_size = copies.at(profile.target).size;
        }
        if (progress) {
            for (const Installed& profile : profiles) {
                progress("installed " + profile.target.string());
            }
        }

        // What the set says its files hold, by the path the stores look them up by; a file it says
        // nothing of is read by the store itself.
        std::map<std::string, platform::ExpandData> expands;
        for (const Installed& profile : profiles) {
            if (profile.expand) {
                expands[profile.target.string()] = *profile.expand;
            }
        }
        const platform::ExpandReader expandReader = [&expands](const std::string& path) {
            const auto found = expands.find(path);
            return found != expands.end() ? std::optional(found->second) : platform::readExpandData(path);
        };

        // Film and print each have their own store file: they are filled side by side.
        auto fill = [&](const std::string& kind, auto makeStore) -> Error {
            {
                auto store = makeStore();
                auto db = store.makeStorage(true);
                SQLite::Transaction transaction(*db);
                for (const Installed& profile : profiles) {
                    if (profile.kind == kind) {
                        if (Error error = store.update(*db, profile.metadata, true); !error.ok()) {
                            return error;
                        }
                    }
                }
                transaction.commit();
            }
            // Opening the store writable again checks every file and fills in the expand data.
            makeStore();
            return {};
        };
        auto filmStore = std::async(std::launch::async, [&] {
            return fill("film", [&] { return platform::film::ProfileStorage(userDataFolder, false, expandReader); });
        });
        auto printStore = std::async(std::launch::async, [&] {
            return fill("print", [&] { return platform::print::ProfileStorage(userDataFolder, false, expandReader); });
        });
        platform::camera::ProfileStorage cameraStore(userDataFolder, false);
        Error filmError = filmStore.get();
        Error printError = printStore.get();
        return !filmError.ok() ? filmError : printError;
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

} // namespace lumivant::tools
