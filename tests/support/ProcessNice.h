#pragma once
// The nice values of another process's threads as the kernel tells them, and whether this process
// may raise a thread's priority again (a nice value only a user with the right may lower), for
// tests of what sets them.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumivant::test {

// The nice value of each thread of the process; empty once it has ended.
inline std::vector<int> threadNices(pid_t pid) {
    std::vector<int> nices;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t name = stat.rfind(')');
        if (name == std::string::npos) continue;
        std::istringstream fields(stat.substr(name + 1));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) { // the nice value is field 19
        }
        nices.push_back(std::stoi(field));
    }
    return nices;
}

// The nice values of every thread of these processes, in their order.
inline std::vector<int> threadNices(const std::vector<pid_t>& pids) {
    std::vector<int> nices;
    for (const pid_t pid : pids) {
        const std::vector<int> own = threadNices(pid);
        nices.insert(nices.end(), own.begin(), own.end());
    }
    return nices;
}

// Whether a thread of this process lowered to nice 1 may go back to 0.
inline bool mayRaisePriority() {
    bool raised = false;
    std::thread([&] {
        const auto self = static_cast<id_t>(::syscall(SYS_gettid));
        raised = ::setpriority(PRIO_PROCESS, self, 1) == 0 && ::setpriority(PRIO_PROCESS, self, 0) == 0;
    }).join();
    return raised;
}

// While it lives, this thread may not raise a priority again, as a user without the right: it
// drops the right (CAP_SYS_NICE) from its own effective set; the right comes back at its end.
// Other threads keep theirs. Where the process never had it, it changes nothing.
class WithoutRaisingRight {
public:
    WithoutRaisingRight() { change(false); }
    ~WithoutRaisingRight() { change(true); }
    WithoutRaisingRight(const WithoutRaisingRight&) = delete;
    WithoutRaisingRight& operator=(const WithoutRaisingRight&) = delete;

private:
    static void change(bool right) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        constexpr unsigned word = CAP_SYS_NICE / 32;
        constexpr unsigned bit = 1u << (CAP_SYS_NICE % 32);
        if (right) {
            data[word].effective |= data[word].permitted & bit;
        } else {
            data[word].effective &= ~bit;
        }
        ::syscall(SYS_capset, &header, data);
    }
};

} // namespace lumivant::test
