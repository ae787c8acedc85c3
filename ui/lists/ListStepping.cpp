/*
 * Moves a list's single selection by one cell for the arrow commands.
 */
#include "ui/lists/ListStepping.h"

#include "ui/lists/BaseListView.h"

#include <algorithm>

namespace lumivant {

void stepSelection(BaseListView& list, int step) {
    const int count = static_cast<int>(list.items().size());
    if (!list.isVisible() || count == 0) {
        return;
    }
    const int selected = list.firstSelectedIndex();
    if (selected < 0) {
        list.selectIndexQuietly(0);
        return;
    }
    // With 5 cells, a step forward from index 4 gives 5, clamped back to 4.
    list.selectIndex(std::clamp(selected + step, 0, count - 1));
}

} // namespace lumivant
