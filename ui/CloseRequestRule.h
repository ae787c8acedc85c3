#pragma once
// What a request to close the main window means where the window is: the one decision the main
// window (MainWindow::closeEvent), the "Please wait" window and the requests kept for later all go
// through. A request is never dropped because it came between two states: while the window is on
// its way somewhere (a command asked for or still being made, a question on screen) it is kept,
// and weighed again once the window has settled. The rule reads what the window shows, not the
// workspace name it is asked to show.
//
//   switch (closeAnswerFor({.windowComplete = true, .shown = ShownWorkspace::editor})) ...

namespace lumivant {

// The workspace the window has on screen (the full-screen preview over the browser).
enum class ShownWorkspace { none, browser, editor, fullscreenPreview, variants };

struct CloseSituation {
    // The workspaces are built: false in the first moments of a start (the window still black).
    bool windowComplete = false;
    // A modal window is up over the main window: the editor's "Save changes?", a message.
    bool questionShown = false;
    // Command runs asked for and not yet made, or being made: the editor being opened or left, a
    // key's command. A run that asked a question is being made until it has acted on the answer.
    bool commandsUnderway = false;
    ShownWorkspace shown = ShownWorkspace::none;
};

enum class CloseAnswer {
    quit,        // end the event loop: the program leaves within the exit's deadline
    leaveEditor, // run the editor's Close ("Save changes?" when something changed); the window stays
    keep,        // weigh the request again once the window settles
    ignore,      // the full-screen preview and the variants answer no close
};

CloseAnswer closeAnswerFor(const CloseSituation& situation);

} // namespace lumivant
