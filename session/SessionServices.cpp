#include "session/SessionServices.h"

#include "state/EditSettings.h"

#include <utility>

namespace lumivant {

namespace {
SessionServiceHooks& installed() {
    static SessionServiceHooks hooks;
    return hooks;
}
} // namespace

SessionServiceHooks SessionServices::install(SessionServiceHooks hooks) {
    return std::exchange(installed(), std::move(hooks));
}

State SessionServices::productState() {
    const auto& hook = installed().productState;
    return hook ? hook() : State{};
}

std::optional<std::string> SessionServices::findEntryId(const std::string& path) {
    const auto& hook = installed().findEntryId;
    return hook ? hook(path) : std::nullopt;
}

std::optional<EditSettings> SessionServices::loadEntryEdit(const std::string& entryId) {
    const auto& hook = installed().loadEntryEdit;
    return hook ? hook(entryId) : std::nullopt;
}

std::vector<ProjectImage> SessionServices::listProjectEntries(const std::string& projectId) {
    const auto& hook = installed().listProjectEntries;
    return hook ? hook(projectId) : std::vector<ProjectImage>{};
}

std::optional<EditSettings> SessionServices::loadProjectEntryEdit(const std::string& projectEntryId) {
    const auto& hook = installed().loadProjectEntryEdit;
    return hook ? hook(projectEntryId) : std::nullopt;
}

std::optional<EditSettings> SessionServices::loadSnapshotEdit(const std::string& snapshotId) {
    const auto& hook = installed().loadSnapshotEdit;
    return hook ? hook(snapshotId) : std::nullopt;
}

} // namespace lumivant
