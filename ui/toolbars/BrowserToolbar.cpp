/*
 * Lays out a row of buttons, binds each to a command and mirrors part of the UI state in them. A
 * click normally goes to the command manager alone; the preview button's click also writes a state
 * field and publishes. State comes back through updateFromUiState, which sets the panel switch,
 * the preview button and the side-panel button. The constructor subscribes only after all the
 * buttons exist.
 */
#include "ui/toolbars/BrowserToolbar.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/IconButton.h"

#include <QHBoxLayout>

namespace lumivant {

// The base is built first, so iconButton can be called in the initialisers. Members are
// initialised in the order the class declares them, whatever the order written here.
BrowserToolbar::BrowserToolbar(QWidget* parent)
    : BaseToolbar(parent),
      panelSwitch(new ButtonRowSwitch({{.value = panels::functionFolders, .label = "Folders"},
                                       {.value = panels::functionProjects, .label = "Projects"}},
                                      kSwitchButtonWidth, std::string())),
      leftPanelButton(iconButton("panelLeftButton", true)), filmstripButton(iconButton("filmstripButton", true)),
      settingsButton(iconButton("settingsButton", false)), shareButton(iconButton("shareButton", false)),
      previewButton(iconButton("previewButton", true)) {
    shareButton->setToolTip(QStringLiteral("Export")); // replaced by the command's when bound

    leftLayout->addWidget(panelSwitch);
    leftLayout->addSpacing(4);
    leftLayout->addWidget(settingsButton);
    leftLayout->addWidget(leftPanelButton);
    leftLayout->addWidget(filmstripButton);
    leftLayout->addStretch();
    centerLayout->addStretch();
    rightLayout->addStretch();
    rightLayout->addWidget(shareButton);
    rightLayout->addWidget(previewButton);

    // No rule of the sheet selects on these; they name the buttons' roles.
    leftPanelButton->setProperty("class", "showHidePanelButton");
    settingsButton->setProperty("class", "prefsButton");
    previewButton->setProperty("class", "previewOriginalButton");

    CommandManager& commands = CommandManager::instance();
    // Each half of the switch is a control of its own with its own command; the switch as a whole
    // is only given its value from the state.
    commands.addControl(ck::browser::view::ShowFoldersPanel, panelSwitch->buttonForValue(panels::functionFolders));
    commands.addControl(ck::browser::view::ShowProjectsPanel, panelSwitch->buttonForValue(panels::functionProjects));
    commands.addControl(ck::browser::view::FunctionPanel, leftPanelButton);
    commands.addControl(ck::browser::view::SwitchStatusBar, filmstripButton);
    commands.addControl(ck::global::ShowSettings, settingsButton);
    commands.addControl(ck::browser::grid::ShowEditHistory, previewButton);
    commands.addControl(ck::browser::BatchExport_BrowserSelection_OrContext, shareButton);

    // This runs in addition to the command bound above. The button has toggled by the time clicked
    // is sent, so isChecked gives the new value.
    connect(previewButton, &QPushButton::clicked, this, [this] {
        UIStateStore& store = UIStateStore::instance();
        store.state().browser.filmPreview = previewButton->isChecked();
        store.publish();
    });

    subscriptions += UIStateStore::instance().uiStateSubject().subscribe(
        [this](const UIState& state) { updateFromUiState(state); });

    showUpdateBadgeOn(settingsButton);
}

// An empty name means that no side panel is open: the side-panel button is unchecked and the
// switch is given the empty value. setChecked does not send clicked, so mirroring the state cannot
// publish again through the preview handler.
void BrowserToolbar::updateFromUiState(const UIState& state) {
    const std::string& function = state.browser.panels.function;
    panelSwitch->setValue(function);
    previewButton->setChecked(state.browser.filmPreview);
    leftPanelButton->setChecked(!function.empty());
}

} // namespace lumivant
