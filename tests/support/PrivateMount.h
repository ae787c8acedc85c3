#pragma once
// A child's own mount of a test folder, for faults only a file system shows (a full disk, a
// folder that cannot be written). Only the folder's mount is touched, never "/", which is no mount
// point in a chroot: in a mount namespace of the child's own, the mount the folder lies on is made
// private where the child can reach its root; where it cannot (a chroot on the host's "/"), the
// folder is bound onto itself and that mount made private. Whatever the child mounts on the folder
// then reaches no other process.
//
// A child that runs the program's code there is the test program run again in the running test's
// child role (support/ChildRole.h), which keeps the namespaces the fork entered:
//
//   TEST(Batch, AFolderThatCannotBeWritten) {
//       if (test::isChildRole()) {
//           if (!test::privateMountRefusal().empty()) return test::tellParent("(no mount: ...)");
//           ... mount over the folder, run the program's code there, test::tellParent(what it saw)
//           return;
//       }
//       const std::string told = test::childRoleWithPrivateMountOf(folder, {{"folder", folder}});
//   }
//
// A child that makes only system calls on files runs in the fork itself:
//
//   const std::string out = test::inChildWithPrivateMountOf(folder, [&](const std::string& refused) {
//       if (!refused.empty()) return "(no mount: " + refused + ")";
//       ... mount over `folder`, make system calls on it, return what the parent is to see
//   });
//
// Binding the folder onto itself in a shared mount also binds it in the mount's peers, the parent's
// among them; the watch takes that copy away again when it goes.
#include "support/ChildOutput.h"
#include "support/ChildRole.h"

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

// Writes the text into a file of /proc; empty when done, else why not.
inline std::string writeProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failed(path);
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::string why = whole ? "" : failed(path);
    ::close(fd);
    return why;
}

// In a forked child that is not root: a user namespace of its own in which it is root, so that an
// exec keeps its rights there (an unmapped user loses them at the exec). Empty when done.
inline std::string becomeRootOfOwnUserNamespace() {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER) != 0) return failed("unshare of the user namespace");
    std::string why = writeProcFile("/proc/self/setgroups", "deny");
    if (why.empty()) why = writeProcFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1");
    if (why.empty()) why = writeProcFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
    return why;
}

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

// Runs the running test again in its child role (support/ChildRole.h, with `values`), in a mount
// namespace of its own (and a user namespace of its own where it is not root) in which `folder` is
// a private mount, and returns what the child told; the test fails unless the child's part passed.
inline std::string childRoleWithPrivateMountOf(const std::filesystem::path& folder, const ChildRole::Values& values) {
    const FolderMountWatch watch(folder);
    ChildRole child(values, [&folder] {
        if (::geteuid() != 0) {
            if (std::string refused = private_mount::becomeRootOfOwnUserNamespace(); !refused.empty()) return refused;
        }
        return enterPrivateMountOf(folder);
    });
    return child.told();
}

// In the child role started by childRoleWithPrivateMountOf: why the private mount could not be
// made, empty when it was.
inline std::string privateMountRefusal() { return preparedBeforeExec(); }

} // namespace lumivant::test
