#include "ui/CloseRequestRule.h"

#include "app/UIStateNames.h"

namespace lumivant {

CloseAnswer closeAnswerFor(const CloseSituation& situation) {
    // Before the workspaces exist nothing is open that a close could leave first.
    if (!situation.windowComplete) return CloseAnswer::quit;
    if (situation.workspace == workspaces::fullscreenPreview || situation.workspace == workspaces::variants) {
        return CloseAnswer::ignore;
    }
    // Answered now, the request would meet a state about to change: a second "Save changes?" over
    // the first, or the editor's Close made in the browser its command is leaving for.
    if (situation.questionShown || situation.commandsAsked) return CloseAnswer::keep;
    if (situation.workspace == workspaces::browser) return CloseAnswer::quit;
    if (situation.workspace == workspaces::editor) return CloseAnswer::leaveEditor;
    return CloseAnswer::ignore;
}

} // namespace lumivant
