#pragma once
// The application's base style: the platform's default style, except that the menu bar's and the
// toolbars' extension-button icons are read from their files only when first drawn. Reading a
// standard icon's file asks Qt's image readers for its format, and that loads every image-format
// plugin (tens of milliseconds); the main window's menu bar asks for its extension icon while it
// is built, before the first paint, and shows the button only when its menus do not fit.
#include <QProxyStyle>

namespace lumivant {

class DeferredIconStyle : public QProxyStyle {
public:
    DeferredIconStyle();

    // The two extension-button icons come back unread; every other icon as the base style makes it.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes a DeferredIconStyle the application's style (the application owns it). Call once the
// application object exists and before the first widget.
void installDeferredIconStyle();

} // namespace lumivant
