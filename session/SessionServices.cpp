/*
 * Holds one process-wide set of hooks and forwards calls from the editing session to them. A
 * forwarding function looks up its hook in the shared set at the moment of the call, so a new
 * install takes effect from the next call on. With an empty hook it answers with a neutral value
 * instead of throwing std::bad_function_call. Nothing is caught here, so what a hook throws
 * reaches the caller.
 */
#include "session/SessionServices.h"

#include "state/EditSettings.h"

#include <utility>

namespace lumivant {

namespace {
SessionServiceHooks& slot() {
    // Built on first use, so an install during static initialisation of another source file still
    // finds a constructed object.
    static SessionServiceHooks hooks;
    return hooks;
}
} // namespace

SessionServiceHooks SessionServices::install(SessionServiceHooks hooks) {
    // The set is swapped as a whole, not merged: a member left empty in the new one switches that
    // service off. Installing the returned set again restores the earlier state.
    return std::exchange(slot(), std::move(hooks));
}

// The copy keeps its own functions, so a later install does not change it. The preview-storing
// hooks have no forwarding function and are reached this way.
SessionServiceHooks SessionServices::installed() { return slot(); }

State SessionServices::productState() {
    // A reference into the shared set, not a copy: a hook must not call install while it runs, as
    // that would replace the function being executed.
    const auto& hook = slot().productState;
    return hook ? hook() : State{};
}

std::optional<std::string> SessionServices::findEntryId(const std::string& path) {
    const auto& hook = slot().findEntryId;
    return hook ? hook(path) : std::nullopt;
}

std::optional<EditSettings> SessionServices::loadEntryEdit(const std::string& entryId) {
    const auto& hook = slot().loadEntryEdit;
    return hook ? hook(entryId) : std::nullopt;
}

std::vector<ProjectImage> SessionServices::listProjectEntries(const std::string& projectId) {
    const auto& hook = slot().listProjectEntries;
    return hook ? hook(projectId) : std::vector<ProjectImage>{};
}

std::optional<EditSettings> SessionServices::loadProjectEntryEdit(const std::string& projectEntryId) {
    const auto& hook = slot().loadProjectEntryEdit;
    return hook ? hook(projectEntryId) : std::nullopt;
}

std::optional<EditSettings> SessionServices::loadSnapshotEdit(const std::string& snapshotId) {
    const auto& hook = slot().loadSnapshotEdit;
    return hook ? hook(snapshotId) : std::nullopt;
}

void SessionServices::keepTracesCurrent(const std::vector<std::string>& paths) {
    if (const auto& hook = slot().keepTracesCurrent) hook(paths);
}

std::string SessionServices::getOrCreateEntryId(const std::string& path) {
    const auto& hook = slot().getOrCreateEntryId;
    // An empty id therefore means either no hook or a catalog that could not make the entry;
    // callers cannot tell which.
    return hook ? hook(path) : std::string{};
}

bool SessionServices::saveEntryEdit(const std::string& entryId, const EditSettings& edit) {
    const auto& hook = slot().saveEntryEdit;
    // A missing hook reads as a failed save, so an edit is never reported as stored when nothing
    // took it.
    return hook && hook(entryId, edit);
}

bool SessionServices::saveProjectEntryEdit(const std::string& projectEntryId, const EditSettings& edit) {
    const auto& hook = slot().saveProjectEntryEdit;
    return hook && hook(projectEntryId, edit);
}

bool SessionServices::movePath(const std::string& from, const std::string& to) {
    const auto& hook = slot().movePath;
    return hook && hook(from, to);
}

std::optional<cv::Mat> SessionServices::loadEntryPreview(const std::string& entryId, int slot) {
    // The parameter slot hides the function of the same name, hence the qualified call.
    const auto& hook = ::lumivant::slot().loadEntryPreview;
    return hook ? hook(entryId, slot) : std::nullopt;
}

std::optional<cv::Mat> SessionServices::loadProjectEntryPreview(const std::string& projectEntryId, int slot) {
    const auto& hook = ::lumivant::slot().loadProjectEntryPreview;
    return hook ? hook(projectEntryId, slot) : std::nullopt;
}

} // namespace lumivant
