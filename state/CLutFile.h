#pragma once
// Reference to a profile LUT file of the profile catalogue (camera, film and print profiles).
#include <cstdint>
#include <limits>
#include <string>

namespace lumivant::states {

struct CLutFile {
    std::string id;          // profile id in the profile catalogue
    bool is_exist = false;   // the referenced file was found
    bool normalize = true;   // normalise the LUT when loading it
    std::uint64_t id_hash = std::numeric_limits<std::uint64_t>::max(); // FNV-1a of id; all bits: none
    std::string local_path;  // file path below the storage folder
    std::string cache_dir_path;
    std::string storage_dir_path;

    std::string get_id() const { return id; }
    // The storage folder directly followed by the local path: no separator is inserted.
    std::string full_path() const { return storage_dir_path + local_path; }
    void set_cache_dir_path(const std::string& path) { cache_dir_path = path; }
    void set_storage_dir_path(const std::string& path) { storage_dir_path = path; }
    std::string get_cache_dir_path() const { return cache_dir_path; }

    // From a profile record of the catalogue (its `id` and `local_path`).
    template <class ProfileRecord> void assign_profile(const ProfileRecord& profile) {
        set(profile.id, profile.local_path);
    }
    // Sets the id, its hash and the local path.
    void set(const std::string& profile_id, const std::string& path);

    bool operator==(const CLutFile&) const = default;

    // Written with the three path hashes; read without them (they are derived values).
    template <class Archive> void save(Archive& ar) const;
    template <class Archive> void load(Archive& ar);
};

} // namespace lumivant::states
