// What a close request means in every state of the main window: each combination of the window
// being built or complete, a question on screen, a command asked for or still being made, and the
// four workspaces it may show. No state drops a request that a settled state would act on.
#include "ui/CloseRequestRule.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace lumivant;

namespace {

constexpr bool building = false, complete = true;
constexpr bool noQuestion = false, question = true;
constexpr bool settled = false, asked = true;

const char* named(CloseAnswer answer) {
    switch (answer) {
    case CloseAnswer::quit: return "quit";
    case CloseAnswer::leaveEditor: return "leave the editor";
    case CloseAnswer::keep: return "keep";
    case CloseAnswer::ignore: return "ignore";
    }
    return "?";
}

TEST(CloseRequestRule, EveryStateOfTheWindowHasItsAnswer) {
    using enum CloseAnswer;
    constexpr ShownWorkspace browser = ShownWorkspace::browser;
    constexpr ShownWorkspace editor = ShownWorkspace::editor;
    constexpr ShownWorkspace preview = ShownWorkspace::fullscreenPreview;
    constexpr ShownWorkspace variants = ShownWorkspace::variants;
    const struct {
        bool windowComplete, questionShown, commandsUnderway;
        ShownWorkspace shown;
        CloseAnswer answer;
    } table[] = {
        // The first moments of a start: the window still black, nothing open to leave. Whatever
        // else holds, the program quits.
        {building, noQuestion, settled, browser, quit},
        {building, noQuestion, asked, browser, quit},
        {building, question, settled, browser, quit},
        {building, question, asked, browser, quit},
        {building, noQuestion, settled, editor, quit},
        {building, noQuestion, asked, editor, quit},
        {building, question, settled, editor, quit},
        {building, question, asked, editor, quit},
        {building, noQuestion, settled, preview, quit},
        {building, question, asked, preview, quit},
        {building, noQuestion, settled, variants, quit},
        {building, question, asked, variants, quit},
        // Settled: the browser quits, the editor is left (asking about changes).
        {complete, noQuestion, settled, browser, quit},
        {complete, noQuestion, settled, editor, leaveEditor},
        // On the way between two states: kept until the window settles.
        {complete, noQuestion, asked, browser, keep},   // the editor being opened
        {complete, noQuestion, asked, editor, keep},    // the editor being left ("Save changes?" just answered)
        {complete, question, settled, editor, keep},    // "Save changes?" on screen
        {complete, question, asked, editor, keep},
        {complete, question, settled, browser, keep},   // a message over the browser
        {complete, question, asked, browser, keep},
        // The full-screen preview and the variants answer no close.
        {complete, noQuestion, settled, preview, ignore},
        {complete, noQuestion, asked, preview, ignore},
        {complete, question, settled, preview, ignore},
        {complete, question, asked, preview, ignore},
        {complete, noQuestion, settled, variants, ignore},
        {complete, noQuestion, asked, variants, ignore},
        {complete, question, settled, variants, ignore},
        {complete, question, asked, variants, ignore},
    };
    std::set<std::tuple<bool, bool, bool, ShownWorkspace>> covered;
    for (const auto& row : table) {
        const CloseSituation situation{.windowComplete = row.windowComplete,
                                       .questionShown = row.questionShown,
                                       .commandsUnderway = row.commandsUnderway,
                                       .shown = row.shown};
        EXPECT_STREQ(named(closeAnswerFor(situation)), named(row.answer))
            << (row.windowComplete ? "complete" : "building") << (row.questionShown ? ", a question" : "")
            << (row.commandsUnderway ? ", a command underway" : "") << ", shown " << static_cast<int>(row.shown);
        if (row.windowComplete) covered.emplace(row.windowComplete, row.questionShown, row.commandsUnderway, row.shown);
    }
    EXPECT_EQ(covered.size(), 16u) << "every state of the complete window is in the table";
}

TEST(CloseRequestRule, AWindowShowingNoWorkspaceAnswersNothing) {
    EXPECT_EQ(closeAnswerFor({.windowComplete = true, .shown = ShownWorkspace::none}), CloseAnswer::ignore);
}

} // namespace
