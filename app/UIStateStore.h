#pragma once
// The application-wide hub through which the user interface learns that its shared state
// changed. The state is Settings::ui, changed in place by whoever acts; publish() then hands it
// to every observer of uiStateSubject() and resets the one-shot fields. Nothing is delivered
// until the main window's show event sets `ready`. Used on the GUI thread.
#include "app/NoticeKinds.h"
#include "app/Subject.h"
#include "app/UIState.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace lumivant {

class Settings;

class UIStateStore {
public:
    static UIStateStore& instance();

    // A store over the given settings (the application-wide one uses Settings::instance()).
    explicit UIStateStore(Settings& settings);

    // Set by the main window's initialisation; parent of notifications, screen queries.
    QWidget* mainWindow = nullptr;
    // Set by the main window's show event just before its first publication.
    bool ready = false;

    // The working UIState (Settings::ui), read and changed in place, then published.
    UIState& state();
    UIState& uiState() { return state(); }

    rx::PublishSubject<UIState>& uiStateSubject() { return uiStateSubject_; }
    // Event stream; the only value pushed is 0 (a preset's favourite status changed).
    rx::PublishSubject<int>& intSubject() { return intSubject_; }
    // The text of every notification.
    rx::PublishSubject<std::string>& textSubject() { return textSubject_; }

    // Delivers the working UIState (by reference) to every observer, then resets the one-shot
    // fields. Does nothing, and resets nothing, while `ready` is false.
    void publish();

    // Pushes the text on the text subject, then shows it as a toast over the main window, for as
    // long as its kind asks (noticeShowing), through the presenter the main window installs.
    void showNotification(const std::string& text, NoticeKind kind = NoticeKind::done);
    using NotificationPresenter = std::function<void(const std::string& text, NoticeShowing showing)>;
    void setNotificationPresenter(NotificationPresenter presenter);

    // A notice that asks about what the browser shows: the text with a button for each answer, in
    // a row of its own beside the browser's grid. It stays until an answer is pressed (its action
    // runs on the GUI thread), the notice is closed (no action runs) or the asker withdraws it (the
    // browser left what it asks about: no action runs). The text goes on the text subject too.
    // Without a presenter (no main window) nothing is answered.
    struct NoticeAnswer {
        std::string caption;
        std::function<void()> act;
    };
    void askInNotice(const std::string& text, std::vector<NoticeAnswer> answers);
    void withdrawQuestion(const std::string& text);
    using QuestionPresenter = std::function<void(const std::string& text, std::vector<NoticeAnswer> answers)>;
    using QuestionWithdrawer = std::function<void(const std::string& text)>;
    void setQuestionPresenter(QuestionPresenter presenter, QuestionWithdrawer withdrawer = {});

    void publishIntEvent();

    // Of the screen that shows the main window; kDefaultDevicePixelRatio without a main window or
    // its screen. GUI thread (other threads read mainWindowDevicePixelRatio of DisplayScreens.h).
    float devicePixelRatio() const;
    static constexpr float kDefaultDevicePixelRatio = 2.0f;
    // UTF-8 name of that screen; empty without a main window, native window or screen.
    std::string screenName() const;

    bool isBrowserWorkspace() const;
    bool isEditorWorkspace() const;
    bool isProjectsFunction() const;
    bool isCropEditing() const;

    // Nothing happens when the value is already set; otherwise stores it, sets clearView and
    // publishes when asked.
    void setCropEditing(bool editing, bool publishNow);
    // Empties the selected preset and snapshot ids; publishes when asked.
    void clearEditorSelection(bool publishNow);

    // Start-up repair of the presets panel's keys: a sort key that is not a sort order becomes
    // "name_ascending", a category key that is not a category "branded_presets". Neither
    // publishes nor saves.
    void repairPresetIndexes();

    void switchToBrowser();
    void switchToEditor(); // also clears the editor selection
    void switchToVariants();
    void switchToFullscreenPreview();

private:
    void switchTo(const char* workspace);

    Settings& settings_;
    NotificationPresenter presenter_;
    QuestionPresenter questionPresenter_;
    QuestionWithdrawer questionWithdrawer_;
    rx::PublishSubject<UIState> uiStateSubject_;
    rx::PublishSubject<int> intSubject_;
    rx::PublishSubject<std::string> textSubject_;
};

} // namespace lumivant
