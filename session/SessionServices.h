#pragma once
// What the editing session takes from services above it in the library stack: the product's
// default film state, and the catalog's stored edits of the images it opens. Start-up installs
// them (app/SessionServiceLinks.h); tests install their own. Until something is installed the
// default state is a plain State, no image has a stored edit and nothing is saved. Look-ups may
// throw; the session catches. GUI thread only, as the session; the preview jobs that closing
// starts call the preview hooks of the copy they were given on their own threads.
#include "state/State.h"

#include <opencv2/core/mat.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct EditSettings;

namespace lumivant {

// An image of a project: its file and the project entry that carries its edit there.
struct ProjectImage {
    std::string path;
    std::string projectEntryId;
};

struct SessionServiceHooks {
    // The film state an image without a stored edit opens with.
    std::function<State()> productState{};
    // The id of the catalog entry of the image at the path; empty when it has none.
    std::function<std::optional<std::string>(const std::string& path)> findEntryId{};
    std::function<std::optional<EditSettings>(const std::string& entryId)> loadEntryEdit{};
    // The project's images in the catalog's order.
    std::function<std::vector<ProjectImage>(const std::string& projectId)> listProjectEntries{};
    std::function<std::optional<EditSettings>(const std::string& projectEntryId)> loadProjectEntryEdit{};
    std::function<std::optional<EditSettings>(const std::string& snapshotId)> loadSnapshotEdit{};
    // Closing: the entry id of the path (made when missing; empty when the catalog cannot), the
    // saves of an edit and the previews (8-bit BGR into a numbered slot). False: not stored.
    std::function<std::string(const std::string& path)> getOrCreateEntryId{};
    std::function<bool(const std::string& entryId, const EditSettings& edit)> saveEntryEdit{};
    std::function<bool(const std::string& projectEntryId, const EditSettings& edit)> saveProjectEntryEdit{};
    std::function<bool(const std::string& entryId, const cv::Mat& image, int slot)> storeEntryPreview{};
    std::function<bool(const std::string& projectEntryId, const cv::Mat& image, int slot)> storeProjectEntryPreview{};
    // An open image's file or a folder above it renamed on the disk: what the catalog keeps under
    // the old path (the file's, or every file's under the folder) moves to the new one.
    std::function<bool(const std::string& from, const std::string& to)> movePath{};
    // Opened, or loaded anew after another program wrote it: what the catalog keeps of the files
    // (size, time, place on the disk) is brought up to date, off the calling thread.
    std::function<void(const std::vector<std::string>& paths)> keepTracesCurrent{};
    // Opening: a stored preview (8-bit BGR) of a slot; nothing when none is stored.
    std::function<std::optional<cv::Mat>(const std::string& entryId, int slot)> loadEntryPreview{};
    std::function<std::optional<cv::Mat>(const std::string& projectEntryId, int slot)> loadProjectEntryPreview{};
};

namespace SessionServices {
// Replaces the installed hooks (empty members fall back to the behaviour above) and returns the
// ones it replaced.
SessionServiceHooks install(SessionServiceHooks hooks);
// A copy of the installed hooks, for work that runs on after the call.
SessionServiceHooks installed();

State productState();
std::optional<std::string> findEntryId(const std::string& path);
std::optional<EditSettings> loadEntryEdit(const std::string& entryId);
std::vector<ProjectImage> listProjectEntries(const std::string& projectId);
std::optional<EditSettings> loadProjectEntryEdit(const std::string& projectEntryId);
std::optional<EditSettings> loadSnapshotEdit(const std::string& snapshotId);
std::string getOrCreateEntryId(const std::string& path);
bool saveEntryEdit(const std::string& entryId, const EditSettings& edit);
bool saveProjectEntryEdit(const std::string& projectEntryId, const EditSettings& edit);
bool movePath(const std::string& from, const std::string& to);
void keepTracesCurrent(const std::vector<std::string>& paths);
std::optional<cv::Mat> loadEntryPreview(const std::string& entryId, int slot);
std::optional<cv::Mat> loadProjectEntryPreview(const std::string& projectEntryId, int slot);
} // namespace SessionServices

} // namespace lumivant
