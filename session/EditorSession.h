#pragma once
// The editor's model: the images open in the editor and the subjects through which the rest of
// the program learns of their edits. So far it holds the subject of the current document's edit
// state, which the command states follow; documents, changes and the other subjects come with the
// rest of the session. GUI thread only.
#include "app/Subject.h"
#include "state/EditSettings.h"

namespace lumivant {

class EditorSession {
public:
    static EditorSession& instance();

    // A copy of the current document's edit state after every applied change, undo, redo and
    // document switch, with its request flags; nothing is replayed to a new observer.
    rx::PublishSubject<EditSettings>& editSettingsSubject() { return editSettingsSubject_; }

private:
    EditorSession() = default;

    rx::PublishSubject<EditSettings> editSettingsSubject_;
};

} // namespace lumivant
