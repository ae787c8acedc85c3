#pragma once
// The arrow keys of a list with single selection: step the selection by one cell as a click would,
// staying at either end; with nothing selected, the first cell is selected without a click.
namespace lumivant {

class BaseListView;

// Only while the list is shown and holds cells. `step` is -1 (back) or +1 (forward).
void stepSelection(BaseListView& list, int step);

} // namespace lumivant
