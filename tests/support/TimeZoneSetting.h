#pragma once
// Sets the process's time zone (TZ) for a test and restores the one before when it goes. The test
// environment puts TZ in place before any thread starts, so both only replace its value: other
// threads may read the environment meanwhile.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lumivant::test {

class TimeZoneSetting {
public:
    TimeZoneSetting() {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
    }
    ~TimeZoneSetting() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZoneSetting(const TimeZoneSetting&) = delete;
    TimeZoneSetting& operator=(const TimeZoneSetting&) = delete;

    // A POSIX zone ("UTC0", "NPT-5:45") holds without a time-zone database.
    void set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

} // namespace lumivant::test
