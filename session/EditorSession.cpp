#include "session/EditorSession.h"

namespace lumivant {

EditorSession& EditorSession::instance() {
    static EditorSession session;
    return session;
}

} // namespace lumivant
