#include "app/SessionServiceLinks.h"

#include "catalog/CatalogRepository.h"
#include "state/EditSettings.h"

#include <utility>

namespace lumivant {

SessionServiceHooks sessionServicesOver(std::function<const CatalogRepository&()> catalog) {
    return {
        .productState = [] { return State::defaults(); },
        .findEntryId = [catalog](const std::string& path) -> std::optional<std::string> {
            const std::optional<CatalogEntry> entry = catalog().findEntryByPath(path);
            return entry ? std::optional<std::string>(entry->entryId) : std::nullopt;
        },
        .loadEntryEdit = [catalog](const std::string& entryId) { return catalog().loadEntryEdit(entryId); },
        .listProjectEntries =
            [catalog](const std::string& projectId) {
                std::vector<ProjectImage> images;
                for (const CatalogItem& item : catalog().listProjectEntries(projectId)) {
                    images.push_back({item.path, item.projectEntryId});
                }
                return images;
            },
        .loadProjectEntryEdit = [catalog](const std::string& projectEntryId) {
            return catalog().loadProjectEntryEdit(projectEntryId);
        },
        .loadSnapshotEdit = [catalog](const std::string& snapshotId) { return catalog().loadSnapshotEdit(snapshotId); },
    };
}

} // namespace lumivant
