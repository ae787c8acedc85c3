/*
 * Writes the look to a temporary file and registers the first renders of that look with the device
 * manager. The constructor sets the hooks and the destructor removes the file, so the object has
 * to live until the helpers have read it. An empty file_ marks a failed write: no hooks are set
 * and nothing is removed.
 */
#include "LookPreparation.h"

#include "app/Log.h"
#include "catalog/FsUtil.h"
#include "session/DeviceManager.h"
#include "session/FirstRenders.h"
#include "session/KernelChildren.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <unistd.h>

namespace lumivant::export_timing {

namespace {

// The document in a file of this process's own; empty where it cannot be written.
std::filesystem::path writeLook(const std::string& document) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    std::string name = (folder / "lumivant-look-XXXXXX").string();
    // mkstemp replaces the X's inside name, so afterwards name is the path of the new file.
    const int fd = error ? -1 : ::mkstemp(name.data());
    if (fd < 0) {
        log(levels::warning, "[Export]", "The look could not be handed to the kernel compilers:", std::strerror(errno));
        return {};
    }
    const bool complete = fsutil::writeWhole(fd, document);
    // close comes first in the test so the descriptor is released even after a partial write; its
    // own failure counts too, as a write error may show up only there.
    if (::close(fd) != 0 || !complete) {
        log(levels::warning, "[Export]", "The look could not be handed to the kernel compilers:", name);
        std::filesystem::remove(name, error);
        return {};
    }
    return name;
}

} // namespace

LookPreparation::LookPreparation(const State& look) : file_(writeLook(lookDocument(look))) {
    if (file_.empty()) {
        return;
    }
    KernelChildCommand children = kernelChildCommand();
    if (!children.program.empty()) {
        children.arguments.insert(children.arguments.end(), {"--look", file_.string()});
    }
    GpuDeviceManager::FirstRenders renders;
    renders.launch = [look](const void* queue) { launchLookRenders(queue, look); };
    renders.name = lookRendersName(look);
    renders.children = std::move(children);
    renders.readyWith = {std::string(kFirstRendersName)};
    DeviceManager::setPreparationHooks({}, std::move(renders));
}

LookPreparation::~LookPreparation() {
    if (!file_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
}

} // namespace lumivant::export_timing
