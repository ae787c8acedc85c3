/*
 * Builds a plain frame from a title bar with a close button and a body that takes one content
 * widget. The constructors only lay out the empty parts; a concrete frame then calls fillFrame()
 * to set the title, hand over its content and tie the close button to a command.
 */
#include "ui/Tool25.h"

#include "commands/CommandManager.h"
#include "ui/widgets/IconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

namespace {
constexpr int kMinimumHeight = 120;
}

Tool25Header::Tool25Header(QWidget* parent)
    : QWidget(parent), titleLabel(new QLabel), closeButton(new IconButton("iconButton22", "closeButton")) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* left = new QHBoxLayout;
    left->setContentsMargins(10, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(titleLabel);
    left->addStretch();
    layout->addLayout(left);

    auto* right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 10, 0);
    right->setSpacing(0);
    right->addStretch();
    right->addWidget(closeButton);
    layout->addLayout(right);

    // Needed for the style sheet's background to be painted on a QWidget subclass; the body and
    // the frame set it for the same reason.
    setAttribute(Qt::WA_StyledBackground, true);
}

Tool25Body::Tool25Body(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(4, 4, 4, 4);
    layout_->setSpacing(0);
    setAttribute(Qt::WA_StyledBackground, true);
}

Tool25::Tool25(QWidget* parent) : QWidget(parent), header_(new Tool25Header), body_(new Tool25Body) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(body_);
    // This covers the whole frame, header included, not just the body.
    setMinimumHeight(kMinimumHeight);
    setAttribute(Qt::WA_StyledBackground, true);
}

void Tool25::fillFrame(const QString& title, QWidget* content, const char* closeCommand) {
    header_->titleLabel->setText(title);
    // Adding the widget to the body's layout makes it a child of the body, which then owns and
    // deletes it.
    body_->contentLayout()->addWidget(content);
    content->setProperty("tool25Body", true);
    // The button has no click connection of its own here; it is registered with the command
    // manager under the given command.
    CommandManager::instance().addControl(closeCommand, header_->closeButton);
}

} // namespace lumivant
