#pragma once
// Screen names (and the main window's device pixel ratio) for colour management and widget
// images on any thread. Qt's screen objects may only be touched
// on the GUI thread, so the GUI thread keeps the names here and other threads read copies.
// The main window calls refreshScreenNames() when it is shown and whenever its window moves
// to another screen (QWindow::screenChanged); primary-screen changes are followed by itself.
#include <string>

namespace lumivant {

// The name of the primary screen (QScreen::name), "Unknown Display" when there is none or
// the GUI thread has not seen one yet. On the GUI thread it reads Qt directly.
std::string primaryScreenName();

// The name of the screen that shows the main window (UIStateStore::screenName); empty when
// unknown. On the GUI thread it reads the store directly.
std::string mainWindowScreenName();

// The device pixel ratio of the screen that shows the main window (UIStateStore::devicePixelRatio);
// on other threads the one the GUI thread saw last, UIStateStore::kDefaultDevicePixelRatio before
// it saw any. On the GUI thread it reads the store directly.
float mainWindowDevicePixelRatio();

// Reads both names and the ratio now and follows primary-screen changes; GUI thread only (elsewhere it
// does nothing).
void refreshScreenNames();

} // namespace lumivant
