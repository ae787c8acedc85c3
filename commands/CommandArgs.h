#pragma once
// What a command is about: every action receives one, menu actions and buttons carry one.
// A default value (all four absent) is "empty arguments".
#include <optional>
#include <string>

namespace lumivant {

struct CommandArgs {
    std::optional<std::string> item{};  // image path or snapshot id
    std::optional<std::string> entry{}; // catalog project-entry id
    std::optional<std::string> project{}; // catalog project id
    std::optional<std::string> preset{}; // preset identifier
    bool operator==(const CommandArgs&) const = default;
};

} // namespace lumivant
