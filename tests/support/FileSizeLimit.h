#pragma once
// A disk that fills partway, for this process while the object lives: no file may grow past
// `bytes` (RLIMIT_FSIZE), so a write that crosses the limit writes the part below it and the next
// fails (EFBIG; the signal the system sends for it is ignored meanwhile), as a full disk answers.
// Files already larger cannot be written at all. Only the soft limit is lowered and put back.
#include <csignal>
#include <cstddef>

#include <sys/resource.h>

namespace lumivant::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace lumivant::test
