#include "ui/widgets/DeferredIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace lumivant {

namespace {

// Stands for the base style's icon and asks the base style for it on the first use of its
// pictures; until then the icon is known to exist (the style's own resource) and nothing is read.
class DeferredStandardIconEngine : public QIconEngine {
public:
    DeferredStandardIconEngine(const QProxyStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(const_cast<QProxyStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels here, QIcon::pixmap takes it in device-independent ones.
        return icon().pixmap(scale > 0 ? size / scale : size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredStandardIconEngine"); }
    QIconEngine* clone() const override { return new DeferredStandardIconEngine(*this); }

private:
    DeferredStandardIconEngine(const DeferredStandardIconEngine& other)
        : QIconEngine(other), style_(other.style_), which_(other.which_), widget_(other.widget_),
          icon_(other.icon_) {}

    const QIcon& icon() {
        if (!icon_) {
            // A replaced application style leaves the icon empty rather than dangling.
            icon_ = style_ ? style_->QProxyStyle::standardIcon(which_, nullptr, widget_.data()) : QIcon();
        }
        return *icon_;
    }

    QPointer<QProxyStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;
    std::optional<QIcon> icon_;
};

} // namespace

DeferredIconStyle::DeferredIconStyle() = default;

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const {
    const bool extensionButton =
        standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton;
    // With an option the icon may depend on it (its direction); the menu bar passes none.
    if (extensionButton && option == nullptr) {
        return QIcon(new DeferredStandardIconEngine(this, standardIcon, widget));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void installDeferredIconStyle() { QApplication::setStyle(new DeferredIconStyle); }

} // namespace lumivant
