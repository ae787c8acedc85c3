/*
 * Adapts the catalog to the table of functions the session works with. The catalog lambdas each
 * hold a copy of the provider function and call it anew, so the repository is found at the moment
 * of use. They hand its result straight back or convert it to the session's own types, on the
 * calling thread; keepTracesCurrent instead queues its work in the background.
 */
#include "app/SessionServiceLinks.h"

#include "app/BackgroundWork.h"
#include "catalog/CatalogRepository.h"
#include "state/EditSettings.h"

#include <utility>

namespace lumivant {

// The provider must stay callable as long as the hooks do, and from a background thread too, since
// keepTracesCurrent calls it there. The repository it returns must outlive the call made on it.
SessionServiceHooks sessionServicesOver(std::function<const CatalogRepository&()> catalog) {
    return {
        .productState = [] { return State::defaults(); },
        .findEntryId = [catalog](const std::string& path) -> std::optional<std::string> {
            const std::optional<CatalogEntry> entry = catalog().findEntryByPath(path);
            // No entry comes out as nullopt, not as an empty id, so a caller can tell the two
            // apart. The cast gives both branches of the conditional one type.
            return entry ? std::optional<std::string>(entry->entryId) : std::nullopt;
        },
        .loadEntryEdit = [catalog](const std::string& entryId) { return catalog().loadEntryEdit(entryId); },
        .listProjectEntries =
            [catalog](const std::string& projectId) {
                std::vector<ProjectImage> images;
                for (const CatalogItem& item : catalog().listProjectEntries(projectId)) {
                    // The id kept is the project entry's, the one loadProjectEntryEdit takes. The
                    // repository's order is kept, and no items give an empty list.
                    images.push_back({item.path, item.projectEntryId});
                }
                return images;
            },
        .loadProjectEntryEdit = [catalog](const std::string& projectEntryId) {
            return catalog().loadProjectEntryEdit(projectEntryId);
        },
        .loadSnapshotEdit = [catalog](const std::string& snapshotId) { return catalog().loadSnapshotEdit(snapshotId); },
        .getOrCreateEntryId = [catalog](const std::string& path) { return catalog().getOrCreateEntryId(path); },
        .saveEntryEdit = [catalog](const std::string& entryId,
                                   const EditSettings& edit) { return catalog().saveEntryEdit(entryId, edit); },
        .saveProjectEntryEdit = [catalog](const std::string& projectEntryId,
                                          const EditSettings& edit) {
            return catalog().saveProjectEntryEdit(projectEntryId, edit);
        },
        .storeEntryPreview = [catalog](const std::string& entryId, const cv::Mat& image,
                                       int slot) { return catalog().setEntryPreview(entryId, image, slot, PreviewOptions{}); },
        .storeProjectEntryPreview = [catalog](const std::string& projectEntryId, const cv::Mat& image, int slot) {
            // Default options, as for plain entries: the session chooses only the image and the
            // slot.
            return catalog().setProjectEntryPreview(projectEntryId, image, slot, PreviewOptions{});
        },
        .movePath = [catalog](const std::string& from,
                              const std::string& to) { return catalog().movePath(from, to); },
        .keepTracesCurrent =
            [catalog](const std::vector<std::string>& paths) {
                // Reads every file: off the GUI thread.
                BackgroundWork::program().queue("[Catalog] file traces",
                                                [catalog, paths](std::stop_token) { catalog().keepTracesCurrent(paths); });
            },
        .loadEntryPreview = [catalog](const std::string& entryId,
                                      int slot) { return catalog().loadEntryPreview(entryId, slot); },
        .loadProjectEntryPreview = [catalog](const std::string& projectEntryId, int slot) {
            return catalog().loadProjectEntryPreview(projectEntryId, slot);
        },
    };
}

} // namespace lumivant
