#pragma once
// The one application object. Its constructor starts the log and runs the start-up sequence;
// its event delivery takes file-open requests, filters tooltips, ends a numeric field's edit
// mode on a click elsewhere, clears held hotkey modifiers on deactivation and offers keys to the
// command manager, except those that belong to an open popup. Once a key, click or wheel turn has
// been delivered, what it asked for is done: the command runs asked for until then are made, in
// order, before the window system's next input; other posted work keeps its turn. No exception ever leaves
// an event delivery.
#include "app/PopupKeyGuard.h"

#include <QApplication>

class QFileOpenEvent;
class QKeyEvent;
class QMouseEvent;

namespace lumivant {

class LumivantApp : public QApplication {
    Q_OBJECT
public:
    LumivantApp(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Hands the file to the main window; always true.
    bool handleFileOpenEvent(QEvent* event);
    // The main window is there and no other shown window is in front (or the full-screen preview
    // is the workspace).
    bool isReady() const;
    // Ends the edit mode of the focused numeric field when the click lands elsewhere.
    bool dropTextEditFocus(QMouseEvent* event);
    // Offers a key press or release to the command manager; true when a command consumed it.
    bool offerKeyEvent(QKeyEvent* event);
    // A key, a mouse button event or a wheel turn on its way to a window: its first delivery, as
    // the window system hands it over.
    static bool isWindowSystemInput(QObject* receiver, QEvent::Type type);
    // Makes the command runs asked for so far, in order, and again while runs asked for by them
    // remain (CommandRunQueue::deliverAsked): a modal question a run asks then takes the inputs that
    // follow, and an input to a window a run destroyed finds no window.
    static void deliverWhatInputAsked();

protected:
    // The event handling behind notify, without its guard.
    bool route(QObject* receiver, QEvent* event);

private:
    PopupKeyGuard popupKeys_;
};

// Startup that needs no application object of this class: the banner, "Lumivant app
// constructing" and AppStatus::startUp.
void constructApplicationServices();

} // namespace lumivant
