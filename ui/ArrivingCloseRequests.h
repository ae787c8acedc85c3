#pragma once
// Close requests the window system hands a window, seen as they arrive from it, before the
// toolkit delivers them. A request that arrives just before a question (a modal window) appears,
// or while one is up, would reach the window only once the question has blocked it, and the
// toolkit drops what a blocked window is sent: the request would be lost unseen. The owner is told
// of every request the window is sent, blocked or not; the toolkit goes on as before (the owner's
// closeEvent may hear of the same request again). Only the X11 platform hands them over this way;
// elsewhere nothing is installed. GUI thread; lives as long as the window.
//
//   arrivingCloses_ = std::make_unique<ArrivingCloseRequests>(*this, [this] { takeCloseRequest(); });
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

namespace lumivant {

class ArrivingCloseRequests : public QAbstractNativeEventFilter {
public:
    ArrivingCloseRequests(const QWidget& window, std::function<void()> requested);
    ~ArrivingCloseRequests() override;
    ArrivingCloseRequests(const ArrivingCloseRequests&) = delete;
    ArrivingCloseRequests& operator=(const ArrivingCloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& window_;
    std::function<void()> requested_;
    std::uint32_t deleteWindowAtom_ = 0; // WM_DELETE_WINDOW; 0 off X11
};

} // namespace lumivant
