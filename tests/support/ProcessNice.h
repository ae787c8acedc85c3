#pragma once
// The nice values of another process's threads as the kernel tells them, and whether this process
// may raise a thread's priority again (a nice value only a user with the right may lower), for
// tests of what sets them.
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

} // namespace lumivant::test
