/*
 * Turns a notice kind into a duration and an editor flag; a value outside the enumerators gets the
 * two-second passing notice.
 */
#include "app/NoticeKinds.h"

namespace lumivant {

namespace {
constexpr int kPassingNoticeMs = 2000;
} // namespace

NoticeShowing noticeShowing(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::done:
    case NoticeKind::followed:
        return {kPassingNoticeMs, false};
    case NoticeKind::damagedFile:
        return {std::nullopt, true};
    case NoticeKind::notKept:
        return {std::nullopt, false};
    }
    return {kPassingNoticeMs, false};
}

} // namespace lumivant
