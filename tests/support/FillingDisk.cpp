// A disk that fills, for a process tree: preloaded (LD_PRELOAD) into every process that inherits
// the environment, it makes the folder LUMIVANT_FILLING_DISK_FOLDER behave as if it lay on a disk
// that another writer fills once LUMIVANT_FILLING_DISK_ROOM bytes have been written into it, counted
// from the first write into a file whose name holds LUMIVANT_FILLING_DISK_FROM (when set; from the
// start otherwise). The bytes are counted across the processes in LUMIVANT_FILLING_DISK_LEDGER, a
// file of 16 zero bytes the test makes (the bytes written, whether counting started). A write that
// finds the room gone fails with ENOSPC, one that finds part of it writes that part, as a real full
// disk answers; statvfs reports the folder's file system with the room left once counting started. Works for
// any user, needs no mount, and reaches the children a process starts (the driver's linker too).
//
// Writes through the C library's entry points are caught: write, pwrite, writev, the stdio writes
// (the stream's buffer is counted as it is filled, so the failure comes at the call), fallocate.
// The folder is recognised through /proc/self/fd, so files made by any call count.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct Disk {
    std::string folder; // with a trailing '/'
    std::uint64_t room = 0;
    std::string from;                              // counting starts at a file whose name holds it
    std::atomic<std::uint64_t>* written = nullptr; // shared by the processes
    std::atomic<std::uint64_t>* counting = nullptr;
};

const Disk* disk() {
    static const Disk* const made = [] () -> const Disk* {
        const char* folder = std::getenv("LUMIVANT_FILLING_DISK_FOLDER");
        const char* room = std::getenv("LUMIVANT_FILLING_DISK_ROOM");
        const char* ledger = std::getenv("LUMIVANT_FILLING_DISK_LEDGER");
        if (folder == nullptr || room == nullptr || ledger == nullptr) return nullptr;
        const int fd = ::open(ledger, O_RDWR | O_CLOEXEC);
        if (fd < 0) return nullptr;
        void* shared = ::mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (shared == MAP_FAILED) return nullptr;
        auto* d = new Disk;
        d->folder = std::string(folder) + "/";
        d->room = std::strtoull(room, nullptr, 10);
        d->written = static_cast<std::atomic<std::uint64_t>*>(shared);
        d->counting = d->written + 1;
        if (const char* from = std::getenv("LUMIVANT_FILLING_DISK_FROM")) d->from = from;
        if (d->from.empty()) d->counting->store(1);
        return d;
    }();
    return made;
}

bool full(const Disk& d) { return d.counting->load() != 0 && d.written->load() >= d.room; }

// Once the disk fills, its file system has at most the room left free.
void tellRoom(const Disk& d, struct statvfs& about) {
    if (d.counting->load() == 0) return;
    const std::uint64_t written = d.written->load();
    const std::uint64_t left = (written >= d.room ? 0 : d.room - written) / std::max<std::uint64_t>(about.f_frsize, 1);
    about.f_bfree = std::min<std::uint64_t>(about.f_bfree, left);
    about.f_bavail = std::min<std::uint64_t>(about.f_bavail, left);
}

bool underFolder(const Disk& d, const char* path) {
    return path != nullptr && (std::strncmp(path, d.folder.c_str(), d.folder.size()) == 0 ||
                               d.folder.compare(0, d.folder.size() - 1, path) == 0);
}

// The path of the file open on `fd` when it lies in the folder; empty otherwise.
std::string pathInFolder(const Disk& d, int fd) {
    if (fd < 0) return {};
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = '\0';
    return underFolder(d, target) ? std::string(target) : std::string();
}

bool fdUnderFolder(const Disk& d, int fd) { return !pathInFolder(d, fd).empty(); }

// What a write of `count` bytes to `fd` may write: all of it where the file is not in the folder
// or counting has not started; else what is left of the room, taken from it. Nothing of a write
// that is not empty: the disk is full (ENOSPC).
struct Admission {
    std::size_t take = 0;
    bool counted = false;
    bool refused(std::size_t count) const { return count > 0 && take == 0; }
};

Admission admit(int fd, std::size_t count) {
    const Disk* d = disk();
    if (d == nullptr || count == 0) return {count, false};
    const std::string path = pathInFolder(*d, fd);
    if (path.empty()) return {count, false};
    if (d->counting->load() == 0) {
        if (path.substr(path.rfind('/') + 1).find(d->from) == std::string::npos) return {count, false};
        d->counting->store(1);
    }
    std::uint64_t used = d->written->load();
    std::uint64_t take = 0;
    do {
        if (used >= d->room) {
            errno = ENOSPC;
            return {0, true};
        }
        take = std::min<std::uint64_t>(count, d->room - used);
    } while (!d->written->compare_exchange_weak(used, used + take));
    return {static_cast<std::size_t>(take), true};
}

// Gives back what was taken but not written.
void giveBack(const Admission& admitted, long long written) {
    const long long kept = std::max(written, 0LL);
    if (admitted.counted && kept < static_cast<long long>(admitted.take)) {
        disk()->written->fetch_sub(admitted.take - static_cast<std::size_t>(kept));
    }
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    const Admission admitted = admit(fd, count);
    if (admitted.refused(count)) return -1;
    const ssize_t written = real(fd, data, admitted.take);
    giveBack(admitted, written);
    return written;
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const Admission admitted = admit(fd, count);
    if (admitted.refused(count)) return -1;
    const ssize_t written = real(fd, data, admitted.take, offset);
    giveBack(admitted, written);
    return written;
}

ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset) { return pwrite(fd, data, count, offset); }

ssize_t writev(int fd, const struct iovec* parts, int count) {
    static const auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].iov_len;
    const Admission admitted = admit(fd, total);
    if (admitted.take < total) { // all or nothing: no caller here writes vectors into the folder
        giveBack(admitted, 0);
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = real(fd, parts, count);
    giveBack(admitted, written);
    return written;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate");
    const Disk* d = disk();
    if (d != nullptr && fdUnderFolder(*d, fd) && full(*d)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    static const auto real = next<int (*)(int, off_t, off_t)>("posix_fallocate");
    const Disk* d = disk();
    if (d != nullptr && fdUnderFolder(*d, fd) && full(*d)) return ENOSPC;
    return real(fd, offset, length);
}

size_t fwrite(const void* data, size_t size, size_t items, FILE* stream) {
    static const auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (size == 0 || items == 0) return real(data, size, items, stream);
    const int fd = ::fileno(stream);
    const Admission admitted = admit(fd, size * items);
    if (admitted.refused(size * items)) return 0;
    const std::size_t written = real(data, size, admitted.take / size, stream);
    giveBack(admitted, static_cast<long long>(written * size));
    if (written < items) errno = ENOSPC;
    return written;
}

int fputs(const char* text, FILE* stream) {
    static const auto real = next<int (*)(const char*, FILE*)>("fputs");
    const std::size_t length = std::strlen(text);
    if (length == 0) return real(text, stream);
    return fwrite(text, 1, length, stream) == length ? 1 : EOF;
}

int fputc(int c, FILE* stream) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return fwrite(&byte, 1, 1, stream) == 1 ? byte : EOF;
}

int putc(int c, FILE* stream) { return fputc(c, stream); }

int vfprintf(FILE* stream, const char* format, va_list arguments) {
    char* text = nullptr;
    const int length = ::vasprintf(&text, format, arguments);
    if (length < 0) return -1;
    const std::size_t written = fwrite(text, 1, static_cast<std::size_t>(length), stream);
    std::free(text);
    return written == static_cast<std::size_t>(length) ? length : -1;
}

int fprintf(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = vfprintf(stream, format, arguments);
    va_end(arguments);
    return length;
}

int statvfs(const char* path, struct statvfs* about) {
    static const auto real = next<int (*)(const char*, struct statvfs*)>("statvfs");
    const int answer = real(path, about);
    if (const Disk* d = disk(); answer == 0 && d != nullptr && underFolder(*d, path)) tellRoom(*d, *about);
    return answer;
}

int statvfs64(const char* path, struct statvfs64* about) {
    return statvfs(path, reinterpret_cast<struct statvfs*>(about)); // the same layout on 64-bit systems
}

int fstatvfs(int fd, struct statvfs* about) {
    static const auto real = next<int (*)(int, struct statvfs*)>("fstatvfs");
    const int answer = real(fd, about);
    if (const Disk* d = disk(); answer == 0 && d != nullptr && fdUnderFolder(*d, fd)) tellRoom(*d, *about);
    return answer;
}

int fstatvfs64(int fd, struct statvfs64* about) { return fstatvfs(fd, reinterpret_cast<struct statvfs*>(about)); }

} // extern "C"
