#pragma once
// Screen names for colour management on any thread. Qt's screen objects may only be touched
// on the GUI thread, so the GUI thread keeps the names here and other threads read copies.
#include <string>

namespace lumivant {

// The name of the primary screen (QScreen::name), "Unknown Display" when there is none or
// the GUI thread has not reported one yet. On the GUI thread it reads Qt directly and, on the
// first such call, starts following primary-screen changes.
std::string primaryScreenName();

// The name of the screen that shows the main window; empty when unknown.
std::string mainWindowScreenName();

// Called on the GUI thread by the main window whenever it moves to another screen.
void setMainWindowScreenName(std::string name);

// Reads the primary screen now and follows its changes; call on the GUI thread.
void trackPrimaryScreen();

} // namespace lumivant
