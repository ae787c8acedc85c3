#include "ui/CloseRequestRule.h"

namespace lumivant {

CloseAnswer closeAnswerFor(const CloseSituation& situation) {
    // Before the workspaces exist nothing is open that a close could leave first.
    if (!situation.windowComplete) return CloseAnswer::quit;
    if (situation.shown == ShownWorkspace::fullscreenPreview || situation.shown == ShownWorkspace::variants) {
        return CloseAnswer::ignore;
    }
    // Answered now, the request would meet a state about to change: a second "Save changes?" over
    // the first, or the editor's Close made in the browser its command is leaving for (a question
    // just answered, the editor not yet left).
    if (situation.questionShown || situation.commandsUnderway) return CloseAnswer::keep;
    if (situation.shown == ShownWorkspace::browser) return CloseAnswer::quit;
    if (situation.shown == ShownWorkspace::editor) return CloseAnswer::leaveEditor;
    return CloseAnswer::ignore;
}

} // namespace lumivant
