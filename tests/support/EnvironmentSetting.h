#pragma once
// Sets one environment variable for a test and puts back what it was (or unsets it) when it goes:
// the tests of a suite share their process, and the test environment's data folders live there.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace lumivant::test {

class EnvironmentSetting {
public:
    EnvironmentSetting(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* before = std::getenv(name_.c_str())) {
            saved_ = before;
        }
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~EnvironmentSetting() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace lumivant::test
