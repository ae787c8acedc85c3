// The registry as the program builds it: every row of the editor, global and variants tables with
// its texts, hotkey, flags and whether a predicate decides its enabled state, against the table kept
// here; the registry holds exactly the command keys, each with a command.
#include "CommandRowDump.h"
#include "EditorCommandsTestSupport.h"

#include "commands/CommandContainer.h"

#include <map>

using namespace lumivant;
using namespace lumivant::test;

TEST_F(EditorCommandsTest, TheEditorGlobalAndVariantsRowsAreTheTablesRows) {
    std::map<std::string, std::string> dumped;
    for (const auto& [key, command] : manager().registry().commands()) {
        ASSERT_NE(command, nullptr) << key;
        EXPECT_EQ(command->info().key, key);
        if (key.rfind("ck.browser.", 0) != 0 && key.rfind("ck.fs_preview.", 0) != 0) dumped[key] = rowLine(command->info());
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
