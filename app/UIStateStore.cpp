/*
 * Works directly on the `ui` member of the Settings it was given, so a change made through state()
 * is in place at once, but observers hear of it only through publish(). The workspace switches and
 * the editor helpers change fields first and publish last, so that one publication carries the
 * whole change. Notices and questions take another path: their text goes to a subject, then to a
 * presenter if one is set.
 */
#include "app/UIStateStore.h"

#include "app/Settings.h"
#include "state/PresetOptions.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace lumivant {

namespace {
QScreen* screenOf(const QWidget* window) {
    // A widget has no window handle until its native window is created, so a null result covers
    // both no window and one not yet shown.
    if (window == nullptr || window->windowHandle() == nullptr) {
        return nullptr;
    }
    return window->windowHandle()->screen();
}
} // namespace

UIStateStore& UIStateStore::instance() {
    static UIStateStore store(Settings::instance());
    return store;
}

UIStateStore::UIStateStore(Settings& settings) : settings_(settings) {}

UIState& UIStateStore::state() { return settings_.ui; }

void UIStateStore::publish() {
    // Returning before the reset keeps one-shot flags set until the first publication that goes
    // through.
    if (!ready) {
        return;
    }
    // Observers run inside onNext, so they still see the one-shot flags; resetting first would
    // hide them.
    uiStateSubject_.onNext(settings_.ui);
    settings_.ui.resetOneShotFields();
}

void UIStateStore::repairPresetIndexes() {
    auto& selection = settings_.ui.editor.selection;
    // A negative index means the stored key matches no option, so the first option's key replaces
    // it. Nothing is published here.
    if (presets::sortIndex(selection.presetSorting) < 0) {
        selection.presetSorting = presets::sortOptions.front().key;
    }
    if (presets::categoryIndex(selection.presetCategory) < 0) {
        selection.presetCategory = presets::categoryOptions.front().key;
    }
}

void UIStateStore::showNotification(const std::string& text, NoticeKind kind) {
    textSubject_.onNext(text);
    if (presenter_) {
        presenter_(text, noticeShowing(kind));
    }
}

void UIStateStore::setNotificationPresenter(NotificationPresenter presenter) { presenter_ = std::move(presenter); }

void UIStateStore::askInNotice(const std::string& text, std::vector<NoticeAnswer> answers) {
    textSubject_.onNext(text);
    // Without a presenter the answers are dropped and only the text goes out.
    if (questionPresenter_) {
        questionPresenter_(text, std::move(answers));
    }
}

void UIStateStore::withdrawQuestion(const std::string& text) {
    if (questionWithdrawer_) {
        questionWithdrawer_(text);
    }
}

void UIStateStore::setQuestionPresenter(QuestionPresenter presenter, QuestionWithdrawer withdrawer) {
    questionPresenter_ = std::move(presenter);
    questionWithdrawer_ = std::move(withdrawer);
}

void UIStateStore::publishIntEvent() { intSubject_.onNext(0); }

float UIStateStore::devicePixelRatio() const {
    // Between the window's construction and its first show there is no native window yet:
    // answered as without a main window.
    const QScreen* screen = screenOf(mainWindow);
    return screen != nullptr ? static_cast<float>(screen->devicePixelRatio()) : kDefaultDevicePixelRatio;
}

std::string UIStateStore::screenName() const {
    const QScreen* screen = screenOf(mainWindow);
    return screen != nullptr ? screen->name().toStdString() : std::string();
}

bool UIStateStore::isBrowserWorkspace() const { return settings_.ui.workspace == workspaces::browser; }
bool UIStateStore::isEditorWorkspace() const { return settings_.ui.workspace == workspaces::editor; }
bool UIStateStore::isProjectsFunction() const { return settings_.ui.browser.panels.function == panels::functionProjects; }
bool UIStateStore::isCropEditing() const { return settings_.ui.editor.cropEditing; }

void UIStateStore::setCropEditing(bool editing, bool publishNow) {
    // An unchanged value ends here, so it neither clears the view nor publishes, even with
    // `publishNow` set.
    if (settings_.ui.editor.cropEditing == editing) {
        return;
    }
    settings_.ui.editor.cropEditing = editing;
    // With `publishNow` false this flag stays set and goes out with the caller's next publication.
    settings_.ui.editor.clearView = true;
    if (publishNow) {
        publish();
    }
}

void UIStateStore::clearEditorSelection(bool publishNow) {
    settings_.ui.editor.selection.presetId.clear();
    settings_.ui.editor.selection.snapshotId.clear();
    if (publishNow) {
        publish();
    }
}

void UIStateStore::switchTo(const char* workspace) {
    settings_.ui.workspace = workspace;
    publish();
}

void UIStateStore::switchToBrowser() { switchTo(workspaces::browser); }

void UIStateStore::switchToEditor() {
    // Passing false holds back the publication, so observers get the empty selection and the new
    // workspace together, from switchTo.
    clearEditorSelection(false);
    switchTo(workspaces::editor);
}

void UIStateStore::switchToVariants() { switchTo(workspaces::variants); }
void UIStateStore::switchToFullscreenPreview() { switchTo(workspaces::fullscreenPreview); }

} // namespace lumivant
