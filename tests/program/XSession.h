#pragma once
// A client of an X server that acts as the user's hands and eyes: it types keys, moves and clicks
// the pointer through the XTest extension, lists the mapped top-level windows and reads pixels of
// the screen. A program on the same server sees nothing but ordinary input events.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivant::program {

struct TopWindow {
    std::uint32_t id = 0;
    std::string title;
    QRect geometry;
};

// Modifier keys held while a key is typed.
enum Modifier : unsigned { kNoModifier = 0, kCtrl = 1, kShift = 2, kAlt = 4 };

class XSession {
public:
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool connected() const { return connection_ != nullptr; }
    QSize screenSize() const { return screen_; }

    // Types one key (an X keysym, e.g. XK_z or XK_Escape) with the modifiers held around it.
    void typeKey(std::uint32_t keysym, unsigned modifiers = kNoModifier);
    void pressKey(std::uint32_t keysym);
    void releaseKey(std::uint32_t keysym);

    void movePointer(QPoint at);
    void pressButton(int button = 1);
    void releaseButton(int button = 1);
    // Moves there, presses and releases the left button.
    void click(QPoint at, int button = 1);
    void doubleClick(QPoint at);

    // The screen's pixels in the rectangle (the whole screen when empty), as the user sees them.
    QImage grab(QRect area = {}) const;

    // The viewable top-level windows in stacking order, bottom first.
    std::vector<TopWindow> topWindows() const;
    // Gives the window the keyboard, as a window manager does when a window is clicked: without
    // one, the server's focus follows the pointer and Qt treats no window as active.
    void focus(std::uint32_t window);
    // Hands the window a key (with the modifiers around it) as the server hands it the keys typed
    // while the window has the keyboard, whether the window is shown or not.
    void sendKeyTo(std::uint32_t window, std::uint32_t keysym, unsigned modifiers = kNoModifier);
    // Asks the window to close, as a window manager's close button does.
    void requestClose(std::uint32_t window);

    // Waits until the server has handled every request sent so far (not during a burst).
    void sync() const;

    // Input between these two calls leaves in one piece when the burst ends, so the program reads
    // it at once, as a busy program finds the input that waited for it: a key and the click after
    // it are delivered before anything the key's handling left for a later turn.
    void startBurst() { burst_ = true; }
    void endBurst();

private:
    std::uint8_t keycode(std::uint32_t keysym) const;
    void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {});

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    QSize screen_;
    std::uint8_t minKeycode_ = 0;
    std::uint8_t keysymsPerKeycode_ = 0;
    std::vector<std::uint32_t> keymap_;
    bool burst_ = false;
};

} // namespace lumivant::program
