#pragma once
// What the command tables' rows share: the common predicate and argument readers, handler wrappers,
// and the list the rows are gathered in before they are added.
#include "commands/CommandArgs.h"
#include "commands/CommandContainer.h"
#include "commands/CommandInfo.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumivant::commands {

inline bool alwaysTrue() { return true; }

inline std::string itemOf(const CommandArgs& args) { return args.item.value_or(""); }

using RowAction = std::function<void(const CommandArgs&)>;

// A row that runs a handler taking no argument.
inline RowAction run(void (*handler)()) {
    return [handler](const CommandArgs&) { handler(); };
}

// A row that runs a handler with the item a menu gave, or an empty one.
inline RowAction withItem(void (*handler)(const std::string&)) {
    return [handler](const CommandArgs& args) { handler(itemOf(args)); };
}

// A table's rows. A row starts disabled: its predicate decides from the first refresh of the command
// states on, and a row without one stays disabled (its menu entries decide for themselves). The few
// rows enabled before that refresh are added with addEnabledAtStart; no row sets initiallyEnabled.
class CommandRows {
public:
    void add(CommandInfo info) {
        info.initiallyEnabled = false;
        rows_.push_back(std::move(info));
    }
    void addEnabledAtStart(CommandInfo info) {
        info.initiallyEnabled = true;
        rows_.push_back(std::move(info));
    }
    void addTo(CommandMap& map) {
        for (CommandInfo& info : rows_) {
            addCommand(map, std::move(info));
        }
        rows_.clear();
    }

private:
    std::vector<CommandInfo> rows_;
};

} // namespace lumivant::commands
