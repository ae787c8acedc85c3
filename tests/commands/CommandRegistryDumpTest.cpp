// The registry as the program builds it: every row of the editor, global and variants tables with
// its texts, hotkey, flags and whether a predicate decides its enabled state, against the table kept
// here; the registry holds exactly the command keys, each with a command.
#include "EditorCommandsTestSupport.h"

#include "commands/CommandContainer.h"

#include <map>
#include <sstream>

using namespace lumivant;
using namespace lumivant::test;

namespace {

std::string flagsOf(const commands::CommandInfo& row) {
    std::string flags;
    const std::pair<bool, char> bits[]{{row.onKeyPress, 'P'},        {row.onKeyRelease, 'R'},
                                       {row.ignoreInLineEdit, 'N'},  {row.onlyInLineEdit, 'L'},
                                       {row.titleAsButtonText, 'B'}, {row.hideWhenDisabled, 'H'}};
    for (const auto& [on, letter] : bits) {
        if (on) flags += letter;
    }
    if (row.initiallyEnabled) flags += '!';
    if (row.keyGate) flags += 'G';
    if (!row.action) flags += '-';
    return flags;
}

// key | title | tooltip | hotkey | flags (P R N L B H; G: key gate; -: no action; !: starts enabled) | predicate
std::string dumpLine(const commands::CommandInfo& row) {
    std::ostringstream line;
    line << row.key << " | " << row.title << " | " << row.tooltip << " | " << row.hotkey.toString() << " | "
         << flagsOf(row) << " | " << (row.isEnabled ? "predicate" : "none");
    return line.str();
}

} // namespace

TEST_F(EditorCommandsTest, TheEditorGlobalAndVariantsRowsAreTheTablesRows) {
    std::map<std::string, std::string> dumped;
    for (const auto& [key, command] : manager().registry().commands()) {
        ASSERT_NE(command, nullptr) << key;
        EXPECT_EQ(command->info().key, key);
        if (key.rfind("ck.browser.", 0) != 0 && key.rfind("ck.fs_preview.", 0) != 0) dumped[key] = dumpLine(command->info());
    }
    const std::vector<std::string> expected{
#include "EditorRegistryRows.inc"
    };
    std::map<std::string, std::string> table;
    for (const std::string& line : expected) table[line.substr(0, line.find(' '))] = line;
    EXPECT_EQ(dumped.size(), 63u);
    for (const auto& [key, line] : table) {
        const auto found = dumped.find(key);
        ASSERT_NE(found, dumped.end()) << key;
        EXPECT_EQ(found->second, line);
    }
    for (const auto& [key, line] : dumped) EXPECT_TRUE(table.count(key)) << "not in the table: " << line;
}

TEST_F(EditorCommandsTest, TheRegistryHoldsExactlyTheKeysEachWithACommand) {
    const commands::CommandMap& registered = manager().registry().commands();
    EXPECT_EQ(registered.size(), ck::allKeys.size());
    for (std::string_view key : ck::allKeys) {
        const auto found = registered.find(std::string(key));
        EXPECT_TRUE(found != registered.end() && found->second != nullptr) << key;
    }
}
