#pragma once
// Drives a program on an X server from outside, as a user does: XTest pointer moves, button and
// key presses; and reads what the screen shows (the root window's pixels of a rectangle). Only
// the window system is used: nothing of the program is reached in any other way.
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace lumivant::bench {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The pixels of a rectangle, 0x00RRGGBB row by row.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
};

class ScreenDriver {
public:
    explicit ScreenDriver(const std::string& display);
    ~ScreenDriver();
    ScreenDriver(const ScreenDriver&) = delete;
    ScreenDriver& operator=(const ScreenDriver&) = delete;

    bool connected() const { return connection_ != nullptr; }
    void moveTo(int x, int y);
    void press(int button = 1);
    void release(int button = 1);
    void click(int x, int y);
    // A key by its keysym (e.g. 'z', 0xff0d Return), with Control held when asked.
    void key(std::uint32_t keysym, bool control = false);
    ScreenPicture grab(const ScreenRect& rect);
    // The largest shown top-level window of that name (the program's window, one of its dialogs);
    // an empty rectangle when none is shown.
    ScreenRect window(const std::string& name);

private:
    std::uint8_t keycodeOf(std::uint32_t keysym);
    void keyEvent(std::uint8_t code, bool down);
    void flush();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

// The largest channel difference of the means of `side` x `side` blocks: the grain a film run draws
// anew each time averages out, a picture of another crop or State does not.
int largestBlockDifference(const ScreenPicture& a, const ScreenPicture& b, int side = 16);
// True when the picture has more than a few levels of variation (an image, not a flat canvas).
bool showsAnImage(const ScreenPicture& picture);

} // namespace lumivant::bench
