#pragma once
// What a notice tells the user, and so how long it stays: the one place that decides. A notice of
// what was done or followed goes by on its own; one of something the user loses or must act on (a
// damaged file, work not stored, a catalog set aside) stays until the user closes it, since it may
// come while the user looks elsewhere and nothing says it again. A notice about the image the
// editor shows goes when the editor closes, at the latest: over the browser it would only cover
// the thumbnails.
#include <optional>

namespace lumivant {

enum class NoticeKind {
    done,         // what a command did ("Edits copied")
    followed,     // a file or folder renamed or gone, its edits followed or kept
    damagedFile,  // a file that could not be opened, or is shown only as far as it decodes
    notKept,      // edits, ratings or settings that are not stored; a catalog closed or set aside
};

// How a notice of the kind stays on screen: for how long (nothing: until the user closes it), and
// whether it goes with the editor.
struct NoticeShowing {
    std::optional<int> durationMs;
    bool goesWithEditor = false;
    bool operator==(const NoticeShowing&) const = default;
};
NoticeShowing noticeShowing(NoticeKind kind);

} // namespace lumivant
