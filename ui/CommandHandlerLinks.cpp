#include "ui/CommandHandlerLinks.h"

#include "app/Log.h"

namespace lumivant {

namespace {
CommandHandlerLinks& installed() {
    static CommandHandlerLinks links;
    return links;
}

void logMissing(const char* what) { log(levels::error, "[Window]", "No handler installed for", what); }
} // namespace

void installCommandHandlerLinks(CommandHandlerLinks links) { installed() = std::move(links); }

const CommandHandlerLinks& installedCommandHandlerLinks() { return installed(); }

namespace links {

void openFilesInEditor(const std::vector<std::string>& paths) {
    if (installed().openFilesInEditor) {
        installed().openFilesInEditor(paths);
    } else {
        logMissing("openFilesInEditor");
    }
}

void setRating(int rating, const std::string& path) {
    if (installed().setRating) {
        installed().setRating(rating, path);
    } else {
        logMissing("setRating");
    }
}

} // namespace links

} // namespace lumivant
