#pragma once
// A forked child's own mount of a test folder, for faults only a file system shows (a full disk, a
// folder that cannot be written). Only the folder's mount is touched, never "/", which is no mount
// point in a chroot: in a mount namespace of the child's own, the mount the folder lies on is made
// private where the child can reach its root; where it cannot (a chroot on the host's "/"), the
// folder is bound onto itself and that mount made private. Whatever the child mounts on the folder
// then reaches no other process.
//
//   const std::string out = test::inChildWithPrivateMountOf(folder, [&](const std::string& refused) {
//       if (!refused.empty()) return "(no mount: " + refused + ")";
//       ... mount over `folder`, use it, return what the parent is to see
//   });
//
// Binding the folder onto itself in a shared mount also binds it in the mount's peers, the parent's
// among them; the watch takes that copy away again when it goes.
#include "support/ChildOutput.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant::test {

namespace private_mount {

struct Place {
    bool known = false;
    bool mountRoot = false;
    std::uint64_t mount = 0;
};

inline Place placeOf(const std::filesystem::path& path) {
    struct statx about {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &about) != 0 ||
        (about.stx_mask & STATX_MNT_ID) == 0 || (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
        return {};
    }
    return {true, (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0, about.stx_mnt_id};
}

inline std::string failed(const std::string& what) { return what + ": " + std::system_category().message(errno); }

} // namespace private_mount

// Whether the folder is the root of a mount of its own.
inline bool isMountRoot(const std::filesystem::path& folder) { return private_mount::placeOf(folder).mountRoot; }

// In a forked child (after any user namespace of its own): a mount namespace of the child's own in
// which `folder` is a private mount. Empty when done, else why not ("unshare: Operation not
// permitted" where the machine allows no mounts).
inline std::string enterPrivateMountOf(const std::filesystem::path& folder) {
    using private_mount::failed;
    if (::unshare(CLONE_NEWNS) != 0) return failed("unshare");
    // The root of the mount the folder lies on, when the child can name it.
    const private_mount::Place place = private_mount::placeOf(folder);
    std::filesystem::path top = folder;
    bool reachable = place.known && place.mountRoot;
    for (std::filesystem::path up = folder; place.known && !reachable && up != up.parent_path();) {
        up = up.parent_path();
        const private_mount::Place above = private_mount::placeOf(up);
        if (!above.known || above.mount != place.mount) break;
        top = up;
        reachable = above.mountRoot;
    }
    if (reachable && ::mount(nullptr, top.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("private mount of " + top.string());
    }
    if (top != folder || !reachable) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return failed("bind mount");
        if (::mount(nullptr, folder.c_str(), nullptr, MS_PRIVATE, nullptr) != 0) return failed("private bind mount");
    }
    return {};
}

// Held by the parent while a child makes a private mount of the folder: takes away a copy of the
// child's binding that reached the parent's mounts.
class FolderMountWatch {
public:
    explicit FolderMountWatch(std::filesystem::path folder)
        : folder_(std::move(folder)), wasMountRoot_(isMountRoot(folder_)) {}
    ~FolderMountWatch() {
        while (!wasMountRoot_ && isMountRoot(folder_) && ::umount2(folder_.c_str(), MNT_DETACH) == 0) {
        }
    }
    FolderMountWatch(const FolderMountWatch&) = delete;
    FolderMountWatch& operator=(const FolderMountWatch&) = delete;

private:
    std::filesystem::path folder_;
    bool wasMountRoot_;
};

// Runs `inChild` in a forked child with a mount namespace of its own (and a user namespace where it
// is not root) in which `folder` is a private mount, and returns what `inChild` returned there.
// `inChild` is handed why the private mount could not be made, empty when it was.
inline std::string inChildWithPrivateMountOf(const std::filesystem::path& folder,
                                             const std::function<std::string(const std::string& refused)>& inChild) {
    const FolderMountWatch watch(folder);
    int channel[2];
    if (::pipe(channel) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string refused;
        if (::geteuid() != 0 && ::unshare(CLONE_NEWUSER) != 0) {
            refused = private_mount::failed("unshare of the user namespace");
        } else {
            refused = enterPrivateMountOf(folder);
        }
        const std::string told = inChild(refused);
        [[maybe_unused]] const ssize_t written = ::write(channel[1], told.data(), told.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    return readChildOutput(channel[0], child);
}

} // namespace lumivant::test
