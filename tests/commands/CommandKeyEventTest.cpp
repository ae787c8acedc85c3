// Key events offered through the command manager to one command: exact modifier sets, the key
// rules, press and release commands, the line-edit flags, an open popup menu and the key gate.
// Real widgets hold the focus and a real menu is open where a case asks for it.
#include "commands/Command.h"
#include "commands/CommandManager.h"

#include "CommandsTestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace lumivant;

namespace {

using enum HotkeyModifier;

enum class Focus { None, LineEdit, DerivedLineEdit, Button };

// Adds nothing to QLineEdit; it exists so that a case can show the line-edit flags apply to
// subclasses as well.
class SearchField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

// A window with a line edit, a widget derived from one and a button, one of which gets the focus.
class FocusWindow {
public:
    FocusWindow() {
        auto* layout = new QVBoxLayout(&window_);
        lineEdit_ = new QLineEdit(&window_);
        derived_ = new SearchField(&window_);
        button_ = new QPushButton(QStringLiteral("button"), &window_);
        layout->addWidget(lineEdit_);
        layout->addWidget(derived_);
        layout->addWidget(button_);
    }

    QWidget* focus(Focus focus) {
        // Hiding the window and clearing the active one leaves the application without a focus
        // widget, which is a different case from focus on a button.
        if (focus == Focus::None) {
            window_.hide();
            QApplication::setActiveWindow(nullptr);
            QApplication::processEvents();
            return nullptr;
        }
        // The casts give the branches one common type; a conditional expression cannot combine the
        // unrelated pointer types by itself.
        QWidget* target = focus == Focus::LineEdit          ? static_cast<QWidget*>(lineEdit_)
                          : focus == Focus::DerivedLineEdit ? static_cast<QWidget*>(derived_)
                                                            : static_cast<QWidget*>(button_);
        // Focus takes effect for the application once the window is active, so showing and
        // activating come before setFocus().
        window_.show();
        QApplication::setActiveWindow(&window_);
        target->setFocus();
        QApplication::processEvents();
        return target;
    }

private:
    QWidget window_;
    QLineEdit* lineEdit_;
    SearchField* derived_;
    QPushButton* button_;
};

// The defaults are those of an enabled command that runs on press, so a case names just what
// differs.
struct Flags {
    bool onKeyPress = true;
    bool onKeyRelease = false;
    bool onlyInLineEdit = false;
    bool ignoreInLineEdit = false;
    bool enabled = true;
};

constexpr Flags releaseOnly{.onKeyPress = false, .onKeyRelease = true};
// This restriction covers presses alone: one case gives it to a release command and expects it to
// fire with nothing focused.
constexpr Flags onlyInLineEdit{.onlyInLineEdit = true};
// This one holds back releases too, as the case of a release command in a line edit shows.
constexpr Flags ignoreInLineEdit{.ignoreInLineEdit = true};

// A case that leaves out fired expects the event to be refused. Left alone, the other defaults
// mean a key press with a button focused, no menu open and no modifier held.
struct KeyCase {
    const char* name;
    Hotkey hotkey;
    Flags flags = {};
    // The raw key code as it reaches the manager, which may differ from the hotkey's: 122 fires a
    // hotkey on Z, and so does 1071, the Cyrillic letter on the same key, while 1071 does not fire
    // one on Y.
    int eventKey = 0;
    QEvent::Type type = QEvent::KeyPress;
    // The manager is given a key and an event type but no modifier state, so it learns about
    // modifiers from their own press events. They must be sent before the key under test.
    std::vector<int> held = {}; // modifier keys pressed before the event
    Focus focus = Focus::Button;
    bool popup = false;
    std::optional<bool> keyGate = {}; // absent: no key gate
    bool fired = false;
};

constexpr auto release = QEvent::KeyRelease;

} // namespace

TEST(CommandKeyEvents, OneTableOfCases) {
    // Widgets need an application object, so this comes before FocusWindow is constructed.
    test::commandsApplication();
    FocusWindow window;
    // These two hotkeys share a key and differ by Shift, which tests that the modifier sets must
    // be equal: holding Ctrl and Shift does not fire Ctrl+Z, and holding Ctrl alone does not fire
    // Ctrl+Shift+Z.
    const Hotkey ctrlZ{{Ctrl}, Qt::Key_Z};
    const Hotkey ctrlShiftZ{{Ctrl, Shift}, Qt::Key_Z};
    // clang-format off
    const KeyCase cases[] = {
        {.name = "Ctrl+Z", .hotkey = ctrlZ, .eventKey = Qt::Key_Z, .held = {Qt::Key_Control}, .fired = true},
        {.name = "Ctrl+Z with Shift held too", .hotkey = ctrlZ, .eventKey = Qt::Key_Z,
         .held = {Qt::Key_Control, Qt::Key_Shift}},
        {.name = "Ctrl+Shift+Z", .hotkey = ctrlShiftZ, .eventKey = Qt::Key_Z, .held = {Qt::Key_Control, Qt::Key_Shift},
         .fired = true},
        {.name = "Ctrl+Shift+Z hotkey, Ctrl held", .hotkey = ctrlShiftZ, .eventKey = Qt::Key_Z,
         .held = {Qt::Key_Control}},
        {.name = "Z without modifiers, Alt held", .hotkey = {{}, Qt::Key_Z}, .eventKey = Qt::Key_Z,
         .held = {Qt::Key_Alt}},
        {.name = "lower-case z", .hotkey = ctrlZ, .eventKey = 122, .held = {Qt::Key_Control}, .fired = true},
        {.name = "Cyrillic YA on Z", .hotkey = ctrlZ, .eventKey = 1071, .held = {Qt::Key_Control}, .fired = true},
        {.name = "Cyrillic EF on A", .hotkey = {{}, Qt::Key_A}, .eventKey = 1060, .fired = true},
        {.name = "Cyrillic YA is not Y", .hotkey = {{}, Qt::Key_Y}, .eventKey = 1071},
        {.name = "Super_L held counts as Win", .hotkey = {{Win}, Qt::Key_S}, .eventKey = Qt::Key_S,
         .held = {Qt::Key_Super_L}, .fired = true},
        {.name = "Super_R held counts as Win", .hotkey = {{Win}, Qt::Key_S}, .eventKey = Qt::Key_S,
         .held = {Qt::Key_Super_R}, .fired = true},
        {.name = "release-only fires on release with any modifiers", .hotkey = {{}, Qt::Key_R},
         .flags = releaseOnly, .eventKey = Qt::Key_R, .type = release, .held = {Qt::Key_Control, Qt::Key_Alt},
         .fired = true},
        {.name = "release-only never on press", .hotkey = {{}, Qt::Key_R}, .flags = releaseOnly,
         .eventKey = Qt::Key_R},
        {.name = "press-only never on release", .hotkey = {{}, Qt::Key_R}, .eventKey = Qt::Key_R, .type = release},
        {.name = "other event types never", .hotkey = {{}, Qt::Key_R}, .eventKey = Qt::Key_R,
         .type = QEvent::ShortcutOverride},
        {.name = "onlyInLineEdit without focus", .hotkey = {{}, Qt::Key_Return}, .flags = onlyInLineEdit,
         .eventKey = Qt::Key_Return, .focus = Focus::None},
        {.name = "onlyInLineEdit on a button", .hotkey = {{}, Qt::Key_Return}, .flags = onlyInLineEdit,
         .eventKey = Qt::Key_Return},
        {.name = "onlyInLineEdit in a line edit", .hotkey = {{}, Qt::Key_Return}, .flags = onlyInLineEdit,
         .eventKey = Qt::Key_Return, .focus = Focus::LineEdit, .fired = true},
        {.name = "onlyInLineEdit in a derived line edit", .hotkey = {{}, Qt::Key_Return}, .flags = onlyInLineEdit,
         .eventKey = Qt::Key_Return, .focus = Focus::DerivedLineEdit, .fired = true},
        {.name = "onlyInLineEdit leaves releases alone", .hotkey = {{}, Qt::Key_Return},
         .flags = {.onKeyPress = false, .onKeyRelease = true, .onlyInLineEdit = true}, .eventKey = Qt::Key_Return,
         .type = release, .focus = Focus::None, .fired = true},
        {.name = "ignoreInLineEdit in a line edit", .hotkey = {{}, Qt::Key_Delete}, .flags = ignoreInLineEdit,
         .eventKey = Qt::Key_Delete, .focus = Focus::LineEdit},
        {.name = "ignoreInLineEdit in a derived line edit", .hotkey = {{}, Qt::Key_Delete}, .flags = ignoreInLineEdit,
         .eventKey = Qt::Key_Delete, .focus = Focus::DerivedLineEdit},
        {.name = "ignoreInLineEdit releases in a line edit", .hotkey = {{}, Qt::Key_Delete},
         .flags = {.onKeyPress = false, .onKeyRelease = true, .ignoreInLineEdit = true}, .eventKey = Qt::Key_Delete,
         .type = release, .focus = Focus::LineEdit},
        {.name = "ignoreInLineEdit on a button", .hotkey = {{}, Qt::Key_Delete}, .flags = ignoreInLineEdit,
         .eventKey = Qt::Key_Delete, .fired = true},
        {.name = "an open menu", .hotkey = ctrlZ, .eventKey = Qt::Key_Z, .held = {Qt::Key_Control}, .popup = true},
        {.name = "an open menu, release", .hotkey = {{}, Qt::Key_R}, .flags = releaseOnly, .eventKey = Qt::Key_R,
         .type = release, .popup = true},
        {.name = "closed key gate", .hotkey = {{}, Qt::Key_Left}, .eventKey = Qt::Key_Left, .keyGate = false},
        {.name = "open key gate", .hotkey = {{}, Qt::Key_Left}, .eventKey = Qt::Key_Left, .keyGate = true,
         .fired = true},
        {.name = "no hotkey, key 0", .hotkey = {}, .eventKey = 0},
        {.name = "disabled", .hotkey = {{}, Qt::Key_D}, .flags = {.enabled = false}, .eventKey = Qt::Key_D},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, because the held modifiers are not released at the end of
        // one and would otherwise count in the next.
        auto manager = test::emptyCommandManager();
        int runs = 0;
        // An absent keyGate becomes a null function, meaning no gate at all, which is not the same
        // as a gate that answers false. The action only counts, so running twice would show up as
        // well as not running.
        manager->registry().add(commands::CommandInfo{
            .key = "ck.test.Key",
            .initiallyEnabled = c.flags.enabled,
            .onlyInLineEdit = c.flags.onlyInLineEdit,
            .ignoreInLineEdit = c.flags.ignoreInLineEdit,
            .onKeyPress = c.flags.onKeyPress,
            .onKeyRelease = c.flags.onKeyRelease,
            .hotkey = c.hotkey,
            .keyGate = c.keyGate ? std::function<bool()>([open = *c.keyGate] { return open; }) : nullptr,
            .action = [&runs](const CommandArgs&) { ++runs; },
        });
        ASSERT_EQ(QApplication::focusWidget(), window.focus(c.focus));
        QMenu menu;
        if (c.popup) {
            menu.addAction(QStringLiteral("entry"));
            // popup() returns at once, unlike exec(), so the key event can be sent while the menu
            // is open.
            menu.popup(QPoint(10, 10));
            ASSERT_EQ(QApplication::activePopupWidget(), &menu);
        }
        for (const int modifier : c.held) {
            EXPECT_FALSE(manager->handleKeyEvent(modifier, QEvent::KeyPress)) << "a modifier key is never consumed";
        }
        // The result says whether the event was taken, and it is known before the action has run.
        // A case that fires returns true here while runs is still 0.
        EXPECT_EQ(manager->handleKeyEvent(c.eventKey, c.type), c.fired);
        // Closed before the event loop turns, so the menu does not stay up while a queued action
        // runs.
        menu.close();
        EXPECT_EQ(runs, 0) << "the action waits for the next turn of the event loop";
        QApplication::processEvents();
        // A case that must not fire is checked after the turn as well, which catches an action
        // queued even though the event was reported as not taken.
        EXPECT_EQ(runs, c.fired ? 1 : 0);
    }
}

TEST(CommandKeyEvents, AReleasedSuperKeyNoLongerCountsAsWin) {
    auto manager = test::emptyCommandManager();
    int runs = 0;
    manager->registry().add(commands::CommandInfo{
        .key = "ck.test.Win", .hotkey = {{Win}, Qt::Key_S}, .action = [&runs](const CommandArgs&) { ++runs; }});
    manager->handleKeyEvent(Qt::Key_Super_L, QEvent::KeyPress);
    // The set holds Win and nothing else: the left Super key is recorded under the name that the
    // hotkey uses.
    EXPECT_EQ(manager->heldModifiers(), HotkeyModifiers{Win});
    manager->handleKeyEvent(Qt::Key_Super_L, release);
    EXPECT_TRUE(manager->heldModifiers().empty());
    // With the set empty again, S alone no longer equals Win+S, so the event is refused and the
    // count below stays 0 even after the event loop has turned.
    EXPECT_FALSE(manager->handleKeyEvent(Qt::Key_S, QEvent::KeyPress));
    QApplication::processEvents();
    EXPECT_EQ(runs, 0);
}
