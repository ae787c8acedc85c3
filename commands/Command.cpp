/*
 * Takes a user's input to one action by three routes: a bound button's click, a menu action's
 * trigger and a matching key event all end in execute(), which hands the work to the run queue,
 * and run() does it later. The enabled state flows the other way: updateState() asks the
 * predicate, setEnabled() stores the answer and pushes it to the bound controls, and the add
 * methods read the stored value so that a control bound late starts in the right state. Controls
 * are held by guarded pointers, so one may be destroyed without unbinding; its entry reads as null
 * until the next setEnabled() sweeps it out.
 */
#include "commands/Command.h"

#include "app/UIStateStore.h"
#include "commands/CommandRunQueue.h"
#include "ui/widgets/MenuAction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace lumivant::commands {

namespace {
// A QPointer turns null by itself when its object is destroyed, but its entry stays in the vector.
// This sweep removes those entries, so the lists do not grow as widgets come and go; the others
// keep their order.
template <class T> void dropDestroyed(std::vector<QPointer<T>>& pointers) {
    std::erase_if(pointers, [](const QPointer<T>& pointer) { return pointer.isNull(); });
}
} // namespace

// The parameter is moved from before enabled_ is set, so the initial state is read from the member
// info_. This relies on info_ being declared before enabled_ in the class, since members are
// initialized in declaration order.
Command::Command(CommandInfo info) : info_(std::move(info)), enabled_(info_.initiallyEnabled) {}

void Command::setEnabled(bool enabled) {
    // Stored before any control is touched: a control bound by code that runs during the loops
    // below is not in their copies, but takes this new value in addButton() or addAction().
    enabled_ = enabled;
    dropDestroyed(buttons_);
    dropDestroyed(actions_);
    // Over copies, still guarded: hiding a focused control runs other code, which may bind or
    // destroy controls of this command meanwhile.
    for (const QPointer<QAbstractButton>& button : std::vector(buttons_)) {
        // The copy holds guarded pointers, not ownership, so a button destroyed by an earlier turn
        // of this loop is null here.
        if (!button) continue;
        button->setEnabled(enabled);
        // Without this flag visibility is left alone, so a control hidden for another reason stays
        // hidden. With it, enabling also shows the control.
        if (info_.hideWhenDisabled) {
            button->setVisible(enabled);
        }
    }
    // This copy is taken after the button loop, so it already reflects actions added or removed by
    // code which that loop set off.
    for (const QPointer<QAction>& action : std::vector(actions_)) {
        if (!action) continue;
        action->setEnabled(enabled);
        if (info_.hideWhenDisabled) {
            action->setVisible(enabled);
        }
    }
}

void Command::updateState() {
    // A command without a predicate keeps the state last given to setEnabled(). The test also
    // matters because calling an empty std::function throws.
    if (info_.isEnabled) {
        setEnabled(info_.isEnabled());
    }
}

// The button must not be null; addControl() makes that check for its callers. Bind a button once
// only: a second call lists it again and connects it again, so one click would ask for two runs.
void Command::addButton(QAbstractButton* button) {
    button->setEnabled(enabled_);
    std::string tooltip = info_.tooltip;
    // A tooltip "Copy" with the hotkey text "Ctrl+C" becomes "Copy (Ctrl+C)". An empty hotkey text
    // leaves the tooltip as it is, without empty brackets.
    if (const std::string hotkeyText = info_.hotkey.toString(); !hotkeyText.empty()) {
        tooltip += " (" + hotkeyText + ")";
    }
    button->setToolTip(QString::fromStdString(tooltip));
    buttons_.emplace_back(button);
    // The casts accept subclasses too. Another kind, such as a QToolButton, leaves here already
    // listed, so it follows the enabled state and has its tooltip, but gets neither the click
    // connection nor the title text.
    if (qobject_cast<QPushButton*>(button) == nullptr && qobject_cast<QCheckBox*>(button) == nullptr) {
        return;
    }
    // The button is the connection's context, so the connection ends with the button, and the
    // guarded pointer covers the command going first. The direct connection makes the request
    // during the click itself, which keeps its place among other requests; the action still runs
    // later, through execute().
    connect(
        button, &QAbstractButton::clicked, button,
        [self = QPointer<Command>(this)] {
            if (self) {
                self->execute(CommandArgs{});
            }
        },
        Qt::DirectConnection);
    // Reached by push buttons and check boxes alone, because the other kinds have returned above.
    if (info_.titleAsButtonText) {
        button->setText(QString::fromStdString(info_.title));
    }
}

// The two halves are independent: a null button still connects the receiver, and a missing
// receiver or slot still binds the button. The receiver hears runs from every source, not just
// from this button, and passing the same receiver and slot again makes the slot run twice for each
// act().
void Command::addControl(QAbstractButton* button, QObject* receiver, const char* slot) {
    if (button != nullptr) {
        addButton(button);
    }
    if (receiver != nullptr && slot != nullptr) {
        // The slot arrives as text, so the string form of connect is needed. A wrong name or
        // signature is found only at run time, when Qt prints a warning and makes no connection.
        connect(this, SIGNAL(act()), receiver, slot);
    }
}

// The action must not be null. Its visibility is not set here, so with hideWhenDisabled it follows
// the state from the next setEnabled() on.
void Command::addAction(QAction* action) {
    action->setEnabled(enabled_);
    actions_.emplace_back(action);
    connect(action, &QAction::triggered, this, &Command::onActionTriggered);
}

// Erases every entry for this action, so later calls of setEnabled() leave it alone. An action
// that is not listed changes nothing.
void Command::removeAction(QAction* action) {
    std::erase_if(actions_, [action](const QPointer<QAction>& listed) { return listed.data() == action; });
}

// Finds the action through sender(), which is set only while a signal is being delivered to this
// object. Called directly, it gets null and does nothing.
void Command::onActionTriggered() {
    auto* action = qobject_cast<QAction*>(sender());
    if (action == nullptr) {
        return;
    }
    const auto* menuAction = qobject_cast<MenuAction*>(action);
    execute(menuAction != nullptr ? menuAction->args() : CommandArgs{});
}

// A missing gate must be tested first, since calling an empty std::function would throw.
bool Command::isKeyGateOpen() const { return !info_.keyGate || info_.keyGate(); }

// The order of the tests matters for the gate: it is asked last, so its predicate runs only when
// no popup is open, a hotkey is set and the command is enabled. An open popup, such as a menu,
// keeps the keys for itself.
bool Command::handleKeyEvent(int key, QEvent::Type type, const HotkeyModifiers& held) {
    if (QApplication::activePopupWidget() != nullptr || !info_.hotkey.isSet() || !enabled_ || !isKeyGateOpen()) {
        return false;
    }
    // With no focused widget the cast yields null, which counts as being outside a line edit.
    const bool lineEditFocused = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    // Only presses are held to this rule; a release passes on to the tests below wherever the
    // focus is.
    if (type == QEvent::KeyPress && info_.onlyInLineEdit && !lineEditFocused) {
        return false;
    }
    // With both line edit flags set a press can never fire: outside a line edit the test above
    // returns, inside one this test does.
    if (info_.ignoreInLineEdit && lineEditFocused) {
        return false;
    }
    // A release compares the key alone because the modifiers may be up already: for Ctrl+S the
    // user may lift Ctrl first, and S is then released with nothing held. With both onKeyPress and
    // onKeyRelease set, one stroke can fire twice. Event types other than these two leave this
    // false.
    bool fires = false;
    if (type == QEvent::KeyPress) {
        fires = info_.onKeyPress && info_.hotkey.matches(key, held);
    } else if (type == QEvent::KeyRelease) {
        fires = info_.onKeyRelease && info_.hotkey.matchesKey(key);
    }
    // The run is only asked for here, so a true result tells the caller that the key was used, not
    // that the action has finished.
    if (fires) {
        execute(CommandArgs{});
    }
    return fires;
}

// The lambda holds its own copy of the arguments, so the caller's may be gone by the time of the
// run. Neither this method nor run() tests enabled_: a command disabled between the request and
// the run still runs, and code calling this directly has to ask isEnabled() itself if the state
// matters.
void Command::execute(const CommandArgs& args) {
    // Never synchronous: in order with everything posted to the GUI thread before it.
    CommandRunQueue::instance().ask(this, [this, args] { run(args); });
}

void Command::run(const CommandArgs& args) {
    // A row may leave the action out and let receivers of act() do the work, so an empty function
    // is skipped rather than called.
    if (info_.action) {
        info_.action(args);
    }
    // Receivers connected directly have finished before the notification below is shown.
    emit act();
    if (!info_.feedbackText.empty()) {
        UIStateStore::instance().showNotification(info_.feedbackText);
    }
}

} // namespace lumivant::commands
