#pragma once
// The application's editing session and UI state, as the command handlers reach them.
#include "app/UIStateStore.h"
#include "session/EditorSession.h"

namespace lumivant::commands {

inline EditorSession& session() { return EditorSession::instance(); }
inline UIStateStore& store() { return UIStateStore::instance(); }
inline const UIState& ui() { return UIStateStore::instance().state(); }

} // namespace lumivant::commands
