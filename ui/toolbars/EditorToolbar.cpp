/*
 * Builds the editor's row of buttons in three groups, binds them to commands and mirrors the
 * published UI state in the checkable ones. Most clicks are left to the commands. The preview and
 * zoom buttons also write their view fields and publish, and the share button opens a menu or
 * exports at once. The constructor makes the buttons, lays them out, binds them and subscribes
 * last, because updateFromUiState uses them without null tests.
 */
#include "ui/toolbars/EditorToolbar.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/IconButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace lumivant {

namespace {

namespace e = ck::editor;

// Adds the widgets from left to right in the order of the list, with no extra spacing items
// between them.
void addAll(QHBoxLayout* layout, std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
}

} // namespace

EditorToolbar::EditorToolbar(QWidget* parent) : BaseToolbar(parent) {
    panelSwitch = new ButtonRowSwitch({{panels::functionPresets, "Film Presets"}, {panels::functionSnapshots, "Snapshots"}},
                                      kSwitchButtonWidth, "");
    shareButton = iconButton("shareButton", false);
    shareButton->setToolTip(QStringLiteral("Export"));
    resetAllButton = iconButton("resetAllButton", false);
    lastSettingsButton = iconButton("lastSettingsButton", false);
    leftPanelButton = iconButton("panelLeftButton", true);
    rightPanelButton = iconButton("panelRightButton", true);
    filmstripButton = iconButton("filmstripButton", true);
    settingsButton = iconButton("settingsButton", false);
    undoButton = iconButton("undoButton", false);
    redoButton = iconButton("redoButton", false);
    clippingButton = iconButton("clippingButton", true);
    histogramButton = iconButton("histogramButton", true);
    previewButton = iconButton("previewButton", true);
    zoomButton = iconButton("zoomButton", true);
    closeButton = new QPushButton(QStringLiteral("Close"));
    applyButton = new QPushButton(QStringLiteral("Apply"));

    leftLayout->addSpacing(4);
    leftLayout->addWidget(panelSwitch);
    leftLayout->addSpacing(4);
    addAll(leftLayout, {settingsButton, leftPanelButton, filmstripButton, rightPanelButton});
    leftLayout->addStretch();

    // Equal stretches on both sides keep this group in the middle of its layout; the single
    // stretches in the outer groups push the left one to the left edge and the right one to the
    // right.
    centerLayout->addStretch();
    addAll(centerLayout, {previewButton, zoomButton, histogramButton, clippingButton});
    centerLayout->addStretch();

    rightLayout->addStretch();
    addAll(rightLayout, {resetAllButton, lastSettingsButton, undoButton, redoButton, shareButton});
    rightLayout->addSpacing(4);
    rightLayout->addWidget(closeButton);
    rightLayout->addSpacing(2);
    rightLayout->addWidget(applyButton);
    rightLayout->addSpacing(4);

    bindCommands();

    // The share button has no command of its own in bindCommands, since its click must first
    // decide between two exports.
    connect(shareButton, &QPushButton::clicked, this, [this] { showShareMenu(); });
    // The image view follows both fields from the publication.
    connect(previewButton, &QPushButton::clicked, this, [](bool checked) {
        UIStateStore& store = UIStateStore::instance();
        store.uiState().editor.view.preview = checked;
        store.publish();
    });
    // The checked value comes with the signal, already toggled. Checked stores 1 and unchecked 2,
    // and updateFromUiState reads back exactly 1 as checked, so the two places must agree on these
    // numbers.
    connect(zoomButton, &QPushButton::clicked, this, [](bool checked) {
        UIStateStore& store = UIStateStore::instance();
        store.uiState().editor.view.zoomMode = checked ? 1 : 2; // fit to window, else actual size
        store.publish();
    });

    subscriptions += UIStateStore::instance().uiStateSubject().subscribe(
        [this](const UIState& state) { updateFromUiState(state); });

    showUpdateBadgeOn(settingsButton);
}

// Needs all the buttons and the switch made beforehand. The preview and zoom buttons are bound
// here and have click handlers in the constructor as well, so a change to what their click does
// concerns both places.
void EditorToolbar::bindCommands() {
    CommandManager& commands = CommandManager::instance();
    commands.addControl(e::view::FunctionPanel, leftPanelButton);
    commands.addControl(e::view::ToolsPanel, rightPanelButton);
    commands.addControl(e::view::SwitchUtilityPanel, filmstripButton);
    commands.addControl(ck::global::ShowSettings, settingsButton);
    commands.addControl(e::view::FixedZoom, zoomButton);
    commands.addControl(e::view::ShowPreview, previewButton);
    commands.addControl(e::edit::Undo, undoButton);
    commands.addControl(e::edit::Redo, redoButton);
    commands.addControl(e::edit::ResetAll, resetAllButton);
    commands.addControl(e::edit::RestoreLastSession, lastSettingsButton);
    commands.addControl(e::view::SwitchHistogram, histogramButton);
    commands.addControl(e::view::SwitchClipping, clippingButton);
    commands.addControl(e::CloseEditor_Cancel, closeButton);
    commands.addControl(e::CloseEditor_Apply, applyButton);
    commands.addControl(e::view::ShowShowSnapshotsPanel, panelSwitch->buttonForValue(panels::functionSnapshots));
    commands.addControl(e::view::ShowPresetsPanel, panelSwitch->buttonForValue(panels::functionPresets));
}

void EditorToolbar::showShareMenu() {
    CommandManager& commands = CommandManager::instance();
    // With a single document, "current" and "all" would name the same image, so the export of the
    // current one starts without a menu. Any other count opens the menu.
    if (EditorSession::instance().documentCount() == 1) {
        commands.execute(e::BatchExport_CurrentEditorContext, CommandArgs{});
        return;
    }
    auto* menu = new QMenu(this);
    // The menu is the context of the connection, so the handlers go with it. The key is captured
    // as a pointer, not copied as text, and must outlive the menu, as the command key constants
    // do. The captured reference leads to the manager itself, not to a local.
    const auto addExport = [menu, &commands](const QString& text, const char* key) {
        connect(menu->addAction(text), &QAction::triggered, menu,
                [&commands, key] { commands.execute(key, CommandArgs{}); });
    };
    addExport(QStringLiteral("Export current Image"), e::BatchExport_CurrentEditorContext);
    addExport(QStringLiteral("Export all Filmstrip Images"), e::BatchExport_AllEditorContexts);
    // exec runs an event loop of its own, in which the toolbar can be destroyed together with the
    // menu, its child. The QPointer then turns null, where a plain pointer would dangle.
    const QPointer<QMenu> open = menu;
    // The point (0, height) is the button's lower left corner in its own coordinates: for a button
    // 24 px high, (0, 24) is mapped to the screen and the menu opens just below.
    menu->exec(shareButton->mapToGlobal(QPoint(0, shareButton->height())));
    if (open) { // gone already when the toolbar went while the menu was open
        open->deleteLater();
    }
}

// setChecked sends toggled but not clicked, so setting the buttons here does not run the click
// handlers that publish; otherwise each publication could cause the next.
void EditorToolbar::updateFromUiState(const UIState& state) {
    const UIState::Editor& editor = state.editor;
    // Shows filmShown(), while the click handler writes the preview field; a change to either must
    // keep the two in step.
    previewButton->setChecked(editor.view.filmShown());
    zoomButton->setChecked(editor.view.zoomMode == 1);
    leftPanelButton->setChecked(!editor.panels.function.empty());
    rightPanelButton->setChecked(!editor.panels.tools.empty());
    histogramButton->setChecked(editor.panels.histogram);
    // The same rule as the clipping command's enabled state, which the command manager applies too.
    const bool clippingAvailable = clippingSwitchable(state);
    // The stored setting is left as it is: with clipping on but not available, the button is
    // unchecked and disabled, and it is checked again once clipping becomes available.
    clippingButton->setChecked(clippingAvailable && state.settings.clipping);
    clippingButton->setEnabled(clippingAvailable);
    panelSwitch->setValue(editor.panels.function);
}

} // namespace lumivant
