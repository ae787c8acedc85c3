/*
 * Changes environment variables of this process while remembering what each held before, so the
 * earlier environment can be rebuilt for other programs. Both functions share one map, guarded by
 * its mutex.
 */
#include "app/UserEnvironment.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace lumivant {

namespace {

struct PersonsValues {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> values; // none: the person had not set it
};

PersonsValues& personsValues() {
    static PersonsValues kept;
    return kept;
}

} // namespace

void setOwnVariable(const char* name, const std::string& value) {
    PersonsValues& kept = personsValues();
    std::lock_guard lock(kept.mutex);
    // Only the first call for a name records: a later one would keep the program's own value as
    // the person's.
    if (!kept.values.contains(name)) {
        const char* before = std::getenv(name);
        kept.values.emplace(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    }
    ::setenv(name, value.c_str(), 1);
}

QProcessEnvironment userEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    PersonsValues& kept = personsValues();
    std::lock_guard lock(kept.mutex);
    for (const auto& [name, value] : kept.values) {
        // An empty text counts as a value and is put back.
        if (value) {
            environment.insert(QString::fromStdString(name), QString::fromStdString(*value));
        } else {
            environment.remove(QString::fromStdString(name));
        }
    }
    return environment;
}

} // namespace lumivant
