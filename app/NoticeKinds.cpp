#include "app/NoticeKinds.h"

namespace lumivant {

namespace {
constexpr int kPassingNoticeMs = 2000;
} // namespace

std::optional<int> noticeDurationMs(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::done:
    case NoticeKind::followed:
        return kPassingNoticeMs;
    case NoticeKind::damagedFile:
    case NoticeKind::notKept:
        return std::nullopt;
    }
    return kPassingNoticeMs;
}

} // namespace lumivant
