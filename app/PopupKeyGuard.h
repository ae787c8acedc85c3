#pragma once
// The keys that belong to an open popup (a menu, a drop-down list) and so run no command. Qt lets
// a combo box's list close on the ShortcutOverride of Escape or Return, which comes before the key
// press itself: by the time the press is delivered no popup is open any more, and a command of
// that key (Esc closes the editor) would run. The guard remembers such a key for its press, and a
// key pressed into a popup for its release. Modifier keys are never taken: the command manager
// keeps counting which are held.
#include <QKeyEvent>

namespace lumivant {

class PopupKeyGuard {
public:
    // Every ShortcutOverride, key press and key release that is not an auto-repeat, with whether a
    // popup is open at that moment, in delivery order. True when the event belongs to a popup. One
    // event is delivered twice (to the window, then to its focus widget): it gets one answer.
    bool takenByPopup(const QKeyEvent& event, bool popupOpen);
    // Forgets every key (the application lost the focus: a release may never come).
    void reset();

private:
    bool decide(QEvent::Type type, int key, bool popupOpen);

    int overriddenKey_ = 0; // its ShortcutOverride met an open popup; until another key's press
    int pressedKey_ = 0;    // pressed into a popup; until its release

    // The event last decided, and the answer.
    const QKeyEvent* lastEvent_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    int lastKey_ = 0;
    quint64 lastTimestamp_ = 0;
    bool lastTaken_ = false;
};

} // namespace lumivant
