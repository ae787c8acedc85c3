/*
 * Wires two buttons in the constructor and keeps no switch state of its own: a click writes the
 * shared UIState and publishes it, and the subscription sets the button from whatever state is
 * published.
 */
#include "ui/variants/VariantsToolbar.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace lumivant {

VariantsToolbar::VariantsToolbar(QWidget* parent) : BaseToolbar(parent) {
    previewButton_ = new QPushButton(this);
    previewButton_->setCheckable(true);
    previewButton_->setProperty("class", "previewOriginalButton");
    previewButton_->setToolTip(QStringLiteral("Show preset captions"));
    leftLayout->addSpacing(kEdgeSpacing);
    leftLayout->addWidget(previewButton_);
    leftLayout->addStretch();

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    rightLayout->addStretch();
    rightLayout->addWidget(cancelButton_);
    rightLayout->addSpacing(kEdgeSpacing);
    // No clicked() handler is connected to this button here; this registration is its only tie to
    // the command.
    CommandManager::instance().addControl(ck::variants::Cancel, cancelButton_);

    connect(previewButton_, &QPushButton::clicked, this, [this] {
        UIStateStore& store = UIStateStore::instance();
        // Qt toggles a checkable button before emitting clicked(), so isChecked() is already the
        // new value: clicking the unchecked button stores true.
        store.uiState().variantsSwitch = previewButton_->isChecked();
        store.publish();
    });
    // setChecked emits no clicked(): following the state never writes it back.
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe(
        [this](const UIState& state) { previewButton_->setChecked(state.variantsSwitch); });
}

} // namespace lumivant
