/*
 * Loads colour profiles from the icc folder, from monitor records and from image bytes, and
 * answers lookups by name with open Little CMS handles. Construction runs in a fixed order: folder
 * files, then the sRGB check on the first entry, then the displays. Those two lists do not change
 * afterwards, so they are read without a lock. The temporary list grows through profileFromBytes,
 * and its readers and writers share temporaryMutex. Handles in the lists stay open until the
 * destructor closes them, which is why a lookup can return one after releasing the lock.
 */
#include "imaging/IccManager.h"

#include "app/Log.h"
#include "app/Paths.h"
#include "imaging/DisplayScreens.h"

#include <lcms2.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>

namespace lumivant {
namespace {

constexpr std::string_view kIccManagerTag = "[ICC]";

// Order and names both matter: the first row is the default profile and the name
// ensureWorkingSpace checks for, and profileFromBytes compares embedded descriptions with these
// names. Changing a name changes which embedded profiles count as built in.
const std::array<BuiltinIccProfileRow, 5> kBuiltinTable{{
    {"sRGB IEC61966-2.1", "sRGB Profile.icc"},
    {"Adobe RGB (1998)", "AdobeRGB1998.icc"},
    {"ProPhoto RGB", "ROMM RGB.icc"},
    {"Display P3", "Display P3.icc"},
    {"Beta RGB", "BetaRGB.icc"},
}};

cmsHPROFILE openFromMemory(const std::vector<std::uint8_t>& bytes) {
    // Little CMS takes a 32-bit length, so a larger buffer would be cut short by the cast below.
    // Empty input, such as a zero-byte file, ends here as null.
    if (bytes.empty() || bytes.size() > std::numeric_limits<cmsUInt32Number>::max())
        return nullptr;
    return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

std::string describe(cmsHPROFILE profile) {
    // A zeroed 512-byte buffer: the description is at most 511 characters.
    char description[512] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    return description;
}

// Takes the container as auto because the built-in and display lists are vectors and the temporary
// one is a deque. The result points into the container, so for the temporary list it may be used
// only while the lock is held.
const IccProfileEntry* findByName(const auto& entries, std::string_view name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const IccProfileEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

// The working space built by Little CMS itself, for a bundle whose sRGB file is unusable.
IccProfileEntry inMemorySrgb() {
    IccProfileEntry entry;
    entry.name = kBuiltinTable.front().name;
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // Saving takes two calls: with a null buffer Little CMS reports the size needed, then the
    // second call fills the buffer. If either fails, the bytes stay empty but the handle is still
    // used.
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        entry.bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, entry.bytes.data(), &size))
            entry.bytes.clear();
    }
    entry.handle = profile;
    return entry;
}

} // namespace

std::string iccColourSpaceName(IccProfileHandle profile) {
    const cmsUInt32Number signature = cmsGetColorSpace(profile);
    std::string name;
    // Takes the four characters from the highest byte down: 0x52474220 gives 'R', 'G', 'B' and a
    // blank, which is dropped, so the name is "RGB".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((signature >> shift) & 0xFF);
        if (c != ' ' && c != '\0') name += c;
    }
    return name;
}

IccManager& IccManager::instance() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait until loading has finished.
    static IccManager registry(paths::iccDir(), platform::platformDisplayProfiles());
    return registry;
}

IccManager::IccManager(std::string iccDir, const QList<platform::DisplayProfileRecord>& displays) {
    loadBuiltinProfiles(iccDir);
    ensureWorkingSpace();
    loadDisplayProfiles(displays);
}

IccManager::~IccManager() {
    // The two vectors can share a loop through pointers; the deque has another type and needs its
    // own.
    for (const auto* list : {&builtin, &display}) {
        for (const IccProfileEntry& entry : *list)
            cmsCloseProfile(entry.handle);
    }
    for (const IccProfileEntry& entry : temporary)
        cmsCloseProfile(entry.handle);
}

const std::array<BuiltinIccProfileRow, 5>& IccManager::builtinProfileTable() {
    return kBuiltinTable;
}

std::string IccManager::defaultProfileName() {
    return std::string(kBuiltinTable.front().name);
}

void IccManager::loadBuiltinProfiles(const std::string& iccDir) {
    for (const BuiltinIccProfileRow& row : kBuiltinTable) {
        IccProfileEntry entry;
        entry.name = row.name;
        entry.path = iccDir + "/" + std::string(row.fileName);

        // Opening at the end makes tellg below return the file size; the seek back to 0 must come
        // before the read.
        std::ifstream file(entry.path, std::ios::binary | std::ios::ate);
        if (!file.is_open()) {
            log(levels::error, kIccManagerTag, "Cannot open ICC profile:", entry.path);
            continue;
        }
        // A folder under the file's name opens too and reports an absurd size: only sizes a
        // profile can have (a 32-bit count) are read.
        const std::streamoff size = file.tellg();
        file.seekg(0);
        const bool plausible = size >= 0 && size <= std::streamoff{std::numeric_limits<cmsUInt32Number>::max()};
        if (plausible)
            entry.bytes.resize(static_cast<std::size_t>(size));
        // The plausibility test comes first because the buffer was not resized for an implausible
        // size, so reading into it would overrun. A failed tellg gives -1 and is rejected here
        // too.
        if (!plausible || !file.read(reinterpret_cast<char*>(entry.bytes.data()), size)) {
            log(levels::error, kIccManagerTag, "Failed to read ICC profile data from:", entry.path);
            continue;
        }
        entry.handle = openFromMemory(entry.bytes);
        if (entry.handle == nullptr) {
            log(levels::error, kIccManagerTag, "Failed to parse ICC profile from memory, size:", entry.bytes.size());
            continue;
        }
        // Rows that failed were skipped, so an index in this list need not match the row in the
        // table; look entries up by name.
        builtin.push_back(std::move(entry));
        log(levels::info, kIccManagerTag, "Loaded bundled ICC profile:", builtin.back().name);
    }
}

// The working space must be sRGB: when its file did not load, the first entry would otherwise
// be another space (or nothing) under sRGB's role.
void IccManager::ensureWorkingSpace() {
    // If the sRGB file failed but the next row loaded, the front is "Adobe RGB (1998)"; the name
    // test catches that, and the insertion at the front puts sRGB before it.
    if (!builtin.empty() && builtin.front().name == kBuiltinTable.front().name)
        return;
    log(levels::error, kIccManagerTag, "Bundled sRGB profile unavailable, using Little CMS sRGB as:", defaultProfileName());
    builtin.insert(builtin.begin(), inMemorySrgb());
}

void IccManager::loadDisplayProfiles(const QList<platform::DisplayProfileRecord>& records) {
    for (const platform::DisplayProfileRecord& record : records) {
        IccProfileEntry entry;
        entry.name = record.name.toStdString();
        entry.bytes.assign(record.bytes.begin(), record.bytes.end());
        entry.handle = openFromMemory(entry.bytes);
        // Skipping unparsable records keeps null handles out of the list, so findDisplayProfile
        // returns null only for an empty list.
        if (entry.handle == nullptr) {
            log(levels::error, kIccManagerTag, "Failed to parse display ICC profile from memory, mem size:", entry.bytes.size());
            continue;
        }
        log(levels::info, kIccManagerTag, "Loaded display ICC profile:", entry.name);
        display.push_back(std::move(entry));
    }
}

IccProfileHandle IccManager::defaultProfile() const {
    // front() is valid because ensureWorkingSpace leaves at least one entry.
    return builtin.front().handle;
}

IccProfileHandle IccManager::findBuiltinProfile(std::string_view name) const {
    const IccProfileEntry* entry = findByName(builtin, name);
    return entry != nullptr ? entry->handle : nullptr;
}

IccProfileHandle IccManager::findTemporaryProfile(std::string_view name) const {
    std::shared_lock lock(temporaryMutex);
    const IccProfileEntry* entry = findByName(temporary, name);
    return entry != nullptr ? entry->handle : nullptr;
}

IccProfileHandle IccManager::findProfile(std::string_view name) const {
    if (IccProfileHandle handle = findBuiltinProfile(name))
        return handle;
    return findTemporaryProfile(name);
}

std::vector<std::string> IccManager::profileNames() const {
    std::vector<std::string> names;
    {
        std::shared_lock lock(temporaryMutex);
        for (const IccProfileEntry& entry : temporary)
            names.push_back(entry.name);
    }
    for (const IccProfileEntry& entry : builtin)
        names.push_back(entry.name);
    return names;
}

std::vector<IccProfileEntry> IccManager::temporaryProfiles() const {
    std::shared_lock lock(temporaryMutex);
    // The copy is built before the lock is released, so a concurrent registration cannot change
    // the deque midway.
    return {temporary.begin(), temporary.end()};
}

IccProfileHandle IccManager::displayProfile() const {
    return displayProfileFor(mainWindowScreenName(), primaryScreenName());
}

IccProfileHandle IccManager::displayProfileFor(std::string_view windowScreenName,
                                               std::string_view primaryScreenName) const {
    // An empty name must not reach the substring search, where it would match the first display.
    if (!windowScreenName.empty()) {
        if (IccProfileHandle handle = findDisplayProfile(windowScreenName))
            return handle;
    }
    if (display.empty())
        return defaultProfile();
    if (IccProfileHandle handle = findDisplayProfile(primaryScreenName))
        return handle;
    return defaultProfile();
}

IccProfileHandle IccManager::findDisplayProfile(std::string_view screenName) const {
    if (display.empty())
        return nullptr;
    // An exact name first: "HDMI-1" must not pick "HDMI-10" because that one comes first.
    if (const IccProfileEntry* entry = findByName(display, screenName))
        return entry->handle;
    // Reached only without an exact match: "HDMI-1" can then pick "HDMI-10", the first name
    // containing it.
    for (const IccProfileEntry& entry : display) {
        if (entry.name.find(screenName) != std::string::npos)
            return entry.handle;
    }
    return display.front().handle;
}

std::string IccManager::profileFromBytes(const std::vector<std::uint8_t>& bytes, bool registerProfile) {
    // Parsing and the checks run before the lock is taken, so lookups wait only for the short
    // registration step. Until it is stored, this handle belongs to this call, and each early
    // return below closes it.
    cmsHPROFILE handle = openFromMemory(bytes);
    if (handle == nullptr) {
        log(levels::error, kIccManagerTag, "Failed to parse temporary ICC profile from memory, size:", bytes.size());
        return {};
    }
    std::string description = describe(handle);
    if (cmsGetColorSpace(handle) != cmsSigRgbData) {
        // The registry's names are the spaces an RGB image can be in; a grey, CMYK or Lab
        // profile named as one would make every transform from it fail.
        log(levels::warning, kIccManagerTag, "ICC profile is not an RGB profile:", description, iccColourSpaceName(handle));
        cmsCloseProfile(handle);
        return {};
    }
    log(levels::info, kIccManagerTag, "Parsed temporary ICC Profile from image:", description);

    // The description is returned even when nothing is registered, so with registerProfile false
    // findProfile may not know the name.
    if (findBuiltinProfile(description) != nullptr || !registerProfile) {
        cmsCloseProfile(handle);
        return description;
    }
    // The search and the append share one exclusive lock; otherwise two threads opening images
    // with the same profile could both miss it and add it twice.
    std::unique_lock lock(temporaryMutex);
    if (findByName(temporary, description) != nullptr) {
        lock.unlock();
        cmsCloseProfile(handle);
    } else {
        // Ownership of the handle passes to the list here, so it must not be closed on this path.
        temporary.push_back(IccProfileEntry{description, {}, bytes, handle});
    }
    return description;
}

} // namespace lumivant
