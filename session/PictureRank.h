#pragma once
// The one order of the pictures a holder keeps: the renderer's slots and the editor view rank a
// picture by what it was made of, and an offered picture takes the place of the held one unless
// it ranks lower. First the request it answers (a viewport's generation, or a prepared image's
// number): the view asks only for the newest. Then the State input it was filmed with (0: not
// filmed). Then its size: a reduced run of a drag ranks below a full-size run of the same State,
// whichever finishes last. Last the push of the job that made it: of two jobs alike, the later
// one read newer inputs; holders that know no push give 0, and the later offer wins.
//
//   if (replaces(rankOf(offered), rankOf(held))) held = offered;
#include <compare>
#include <cstdint>

namespace lumivant {

struct PictureRank {
    std::uint64_t request = 0;
    std::uint64_t state = 0;
    bool full = true;
    std::uint64_t push = 0;

    friend constexpr auto operator<=>(const PictureRank&, const PictureRank&) = default;
};

// Whether the offered picture takes the held one's place: it ranks no lower.
bool replaces(const PictureRank& offered, const PictureRank& held);

} // namespace lumivant
