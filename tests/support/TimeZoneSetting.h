#pragma once
// Sets the process's time zone (TZ) for a test and restores the one before when it goes. The test
// environment puts TZ in place before any thread starts, so both only replace its value: other
// threads may read the environment meanwhile.
#include "support/EnvironmentSetting.h"

#include <ctime>
#include <optional>

namespace lumivant::test {

class TimeZoneSetting {
public:
    TimeZoneSetting() = default;
    ~TimeZoneSetting() {
        zone_.reset();
        tzset();
    }
    TimeZoneSetting(const TimeZoneSetting&) = delete;
    TimeZoneSetting& operator=(const TimeZoneSetting&) = delete;

    // A POSIX zone ("UTC0", "NPT-5:45") holds without a time-zone database.
    void set(const char* zone) {
        zone_.reset(); // the zone before is what the next setting keeps to restore
        zone_.emplace("TZ", zone);
        tzset();
    }

private:
    std::optional<EnvironmentSetting> zone_;
};

} // namespace lumivant::test
