/*
 * Frames a side-panel tool: a header above a body whose visibility follows the saved open state. A
 * header click writes the new state to the settings and updateExpanded() reads it back, so the
 * settings are the single source of that state. Enabling is separate: it acts on the body alone
 * and runs a fade.
 */
#include "ui/Tool.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/Fade.h"

#include <QVBoxLayout>

namespace lumivant {

namespace {
constexpr int kBodyMargin = 25;
constexpr int kBodySpacing = 10;
constexpr int kBodyFadeMs = 250;
constexpr float kDimmedOpacity = 0.4f;
} // namespace

Tool::Tool(StylingCode styling, bool collapsible)
    : QWidget(nullptr), styling_(styling), collapsible_(collapsible), header_(new ToolHeader(styling, collapsible)),
      body_(new QWidget), bodyLayout_(nullptr) {
    // A QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(header_);

    // Minimum makes the size hint the least height: the body may grow but is not squeezed below
    // what its controls need.
    body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Painted in the panel colour: as a plain widget it would take the workspace underlay.
    body_->setProperty("tool25Body", true);
    layout->addWidget(body_);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    bodyLayout_->setSpacing(kBodySpacing);
    bodyLayout_->setAlignment(Qt::AlignTop);

    // The string form is matched by name at run time: after a rename of the signal or the slot
    // this still compiles, but clicks do nothing.
    connect(header_, SIGNAL(clicked()), this, SLOT(handleHeaderClicked()));

    if (const QString position = positionName(styling); !position.isEmpty()) {
        setProperty("position", position);
    } else {
        log(levels::error, "[UI]", "Tool styling is invalid (construct)");
    }
}

// The subscriptions end before the children go.
Tool::~Tool() { disposables.dispose(); }

void Tool::init() {
    addContents();
    setupControls();
    updateExpanded();
    setEnabled(true);
    setProperty("tool25Body", true);
}

bool Tool::isExpanded() const { return collapsible_ && Settings::instance().isToolOpen(toolName()); }

void Tool::updateExpanded() {
    const bool expanded = isExpanded();
    header_->setExpanded(expanded);
    body_->setVisible(expanded);
}

void Tool::handleHeaderClicked() {
    if (!collapsible_) return;
    // Saved at once (all three files): the state survives a crash.
    Settings::instance().setToolOpen(toolName(), !isExpanded());
    updateExpanded();
}

// The flag starts false while a new body is enabled, so a first call with true changes nothing and
// a first call with false fades the body out.
void Tool::setToolEnabled(bool enabled) {
    enabledFlag_ = enabled;
    updateBodyEnabled();
}

void Tool::updateBodyEnabled() {
    // Without this check a repeated call with the same flag would jump the opacity back and replay
    // the fade.
    if (enabledFlag_ == body_->isEnabled()) return;
    body_->setEnabled(enabledFlag_);
    if (enabledFlag_) {
        fade(body_, kBodyFadeMs, this, kDimmedOpacity, 1.0f);
    } else {
        fade(body_, kBodyFadeMs, this, 1.0f, kDimmedOpacity);
    }
}

void Tool::addSpacing(int pixels) { bodyLayout_->addSpacing(pixels); }

} // namespace lumivant
