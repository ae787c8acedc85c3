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
    // Asks for one delivery of a ShortcutOverride, key press or key release that is not an
    // auto-repeat, with whether a popup is open at that moment; events come in delivery order. One
    // event is delivered twice, the second time within the first (to the window, then to its focus
    // widget): the inner delivery gets the outer one's answer.
    class Delivery {
    public:
        Delivery(PopupKeyGuard& guard, const QKeyEvent& event, bool popupOpen);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
        // The event belongs to a popup: no command may have it.
        bool taken() const { return taken_; }

    private:
        PopupKeyGuard& guard_;
        bool outermost_ = false;
        bool taken_ = false;
    };

    // The application lost the focus and its popups closed: a press whose ShortcutOverride met a
    // popup may never come, so it is forgotten. A key pressed into a popup stays the popup's until
    // its release or its next press: a release that comes back with the focus runs no command.
    void deactivated();

private:
    bool decide(QEvent::Type type, int key, bool popupOpen);

    int overriddenKey_ = 0; // its ShortcutOverride met an open popup; until the next press
    int pressedKey_ = 0;    // pressed into a popup; until its release

    const QKeyEvent* delivering_ = nullptr; // the event whose outermost delivery is under way
    bool deliveringTaken_ = false;
};

} // namespace lumivant
