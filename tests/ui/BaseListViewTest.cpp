// The selectable list framework with cells of its own on the tests' private Xvfb: the one-pass
// layout in both directions, the empty panel, reuse and deletion of cells, single and Ctrl/Shift
// selection with the modifiers held through the command manager, presses on cells and on the
// background (the real browser model over a temporary folder), double clicks, scrolling a
// selected cell into view, and the classes' meta-objects.
#include "ui/lists/BaseListItem.h"
#include "ui/lists/BaseListView.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/widgets/ScrollArea.h"

#include "ListsTestSupport.h"
#include "PictureCompare.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace lumivant;

namespace {

class TestCell : public BaseListItem {
public:
    TestCell(std::string id, const QSize& size) : BaseListItem(size, nullptr), id_(std::move(id)) {}
    std::string identifier() const override { return id_; }

private:
    std::string id_;
};

// A concrete list that records its hooks in order.
class TestList : public BaseListView {
public:
    TestList(ScrollDirection direction, QSize item, QSize gap, bool multi) : BaseListView(direction, nullptr) {
        setItemSize(item);
        setSpacing(gap);
        setMultiSelection(multi);
    }
    std::vector<BaseListItem*> fill(const std::vector<std::string>& ids) {
        std::vector<BaseListItem*> cells;
        for (const std::string& id : ids) {
            BaseListItem* cell = findItem(id);
            cells.push_back(cell != nullptr ? cell : new TestCell(id, itemSize()));
        }
        setItems(cells);
        return cells;
    }
    // "A..D" style: the identifiers of the selected cells, joined.
    std::string selection() const {
        std::string joined;
        for (BaseListItem* cell : selectedItems()) joined += cell->identifier();
        return joined;
    }
    std::vector<std::string> log;

protected:
    void onItemClicked(int index) override { log.push_back("click " + std::to_string(index)); }
    void onItemDoubleClicked(int index) override { log.push_back("double " + std::to_string(index)); }
    void afterClick() override { log.push_back("after"); }
};

// The largest channel distance of the rectangle's pixels from `colour`: how much is drawn there.
int farthest(const QImage& image, const QRect& rect, QColor colour) {
    int worst = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c(image.pixel(x, y));
            worst = std::max({worst, std::abs(c.red() - colour.red()), std::abs(c.green() - colour.green()),
                              std::abs(c.blue() - colour.blue())});
        }
    return worst;
}

// Runs the event loop until the list has deleted every cell it dropped.
bool awaitDeletions(const BaseListView& list) {
    return QTest::qWaitFor([&] { return list.cellsAwaitingDeletion() == 0; }, 20000);
}

void showAt(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

} // namespace

TEST(BaseListView, PlacesCellsInOnePassByDirectionAndWidth) {
    struct Case {
        const char* what;
        BaseListView::ScrollDirection direction;
        int viewWidth;
        QSize item;
        int cells;
        int columns;
        QSize content;
        int probe; // a cell whose position is checked
        QPoint probePosition;
    };
    const std::vector<Case> cases{
        {"grid of 4 columns", BaseListView::Vertical, 830, {200, 262}, 9, 4, {830, 798}, 5, {204, 266}},
        {"one column when narrower than a cell", BaseListView::Vertical, 150, {200, 262}, 3, 1, {150, 798}, 2, {0, 532}},
        {"one pixel short of four columns", BaseListView::Vertical, 811, {200, 262}, 4, 3, {811, 532}, 3, {0, 266}},
        {"one row", BaseListView::Horizontal, 300, {80, 80}, 5, 0, {420, 80}, 4, {336, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestList list(c.direction, c.item, {4, 4}, false);
        showAt(list, {c.viewWidth, 400});
        std::vector<std::string> ids;
        for (int i = 0; i < c.cells; ++i) ids.push_back(std::string(1, char('A' + i)));
        const std::vector<BaseListItem*> cells = list.fill(ids);
        EXPECT_EQ(list.columnCount(), c.columns);
        EXPECT_EQ(list.content()->size(), c.content);
        EXPECT_EQ(cells[c.probe]->pos(), c.probePosition);
        EXPECT_EQ(cells[c.probe]->size(), c.item);
        EXPECT_EQ(cells[c.probe]->parentWidget(), list.content());
        EXPECT_TRUE(cells[c.probe]->isVisible());
    }

    // A resize lays the cells out again for the new width.
    TestList grid(BaseListView::Vertical, {200, 262}, {4, 4}, false);
    showAt(grid, {830, 400});
    const std::vector<BaseListItem*> cells = grid.fill({"A", "B", "C", "D", "E"});
    EXPECT_EQ(cells[4]->pos(), QPoint(0, 266));
    grid.resize(500, 400);
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(cells[4]->pos(), QPoint(0, 532));
    EXPECT_EQ(grid.content()->size(), QSize(500, 798));
}

TEST(BaseListView, ShowsTheEmptyPanelExactlyWhileItHasNoCells) {
    TestList list(BaseListView::Vertical, {200, 262}, {4, 4}, false);
    EXPECT_EQ(list.emptyLabel()->text(), "No items to display");
    EXPECT_EQ(list.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.scrollArea()->widget(), list.content());
    EXPECT_FALSE(list.scrollArea()->widgetResizable());
    showAt(list, {830, 400});
    const auto labelRect = [&] { return QRect(list.emptyLabel()->mapTo(&list, QPoint(0, 0)), list.emptyLabel()->size()); };
    // The label is sized again on a timer after the showing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QRect(0, 0, 830, 400).contains(labelRect().center()); }, 20000));
    EXPECT_TRUE(list.emptyPanel()->isVisible());
    EXPECT_FALSE(list.scrollArea()->isVisible());
    const QImage empty = test::keepScreenshot(list, "list-empty");
    const QRect label = labelRect();
    EXPECT_TRUE(QRect(0, 0, 830, 400).contains(label.center())) << "centred in the view";
    const QColor background(empty.pixel(5, 5));
    EXPECT_GT(farthest(empty, label, background), 80) << "the text is drawn";

    const std::vector<BaseListItem*> cells = list.fill({"A", "B", "C"});
    list.selectSingle(cells[1]);
    EXPECT_FALSE(list.emptyPanel()->isVisible());
    EXPECT_TRUE(list.scrollArea()->isVisible());
    QTest::qWait(30);
    const QImage filled = test::keepScreenshot(list, "list-three-cells");
    // Cells in the sheet's panel colour, the selected one in the header colour, the gap transparent.
    EXPECT_EQ(QColor(filled.pixel(100, 131)), QColor(42, 42, 42));
    EXPECT_EQ(QColor(filled.pixel(304, 131)), QColor(55, 55, 55));
    for (const QColor cellColour : {QColor(42, 42, 42), QColor(55, 55, 55)}) {
        EXPECT_NE(QColor(filled.pixel(202, 131)), cellColour) << "the gap between cells";
        EXPECT_GT(test::nearest(filled, QRect(0, 300, 830, 100), cellColour), 0) << "nothing below the cells";
    }

    list.setItems({});
    EXPECT_TRUE(list.emptyPanel()->isVisible());
    EXPECT_FALSE(list.scrollArea()->isVisible());
    EXPECT_EQ(list.content()->size(), QSize(0, 0));
}

TEST(BaseListView, KeepsListedCellsAndDeletesDroppedOnesLater) {
    TestList list(BaseListView::Vertical, {100, 100}, {4, 4}, false);
    showAt(list, {830, 400});
    const std::vector<BaseListItem*> first = list.fill({"A", "B", "C"});
    list.selectSingle(first[2]);
    std::vector<QPointer<BaseListItem>> watched(first.begin(), first.end());

    // The same list: the same cells, their selection kept.
    list.setItems(list.items());
    list.fill({"A", "B", "C"});
    EXPECT_EQ(list.items(), first);
    EXPECT_EQ(list.cellsAwaitingDeletion(), 0u);
    ASSERT_TRUE(awaitDeletions(list));
    for (const auto& cell : watched) EXPECT_FALSE(cell.isNull());
    EXPECT_TRUE(first[2]->isSelected());

    // B dropped, D new, order changed: B is hidden now and gone on a later turn.
    const std::vector<BaseListItem*> second = list.fill({"C", "A", "D"});
    EXPECT_EQ(second[0], first[2]);
    EXPECT_EQ(second[0]->pos(), QPoint(0, 0));
    ASSERT_FALSE(watched[1].isNull());
    EXPECT_TRUE(watched[1]->isHidden());
    // A dropped cell no longer reaches the view.
    list.log.clear();
    emit watched[1]->itemClicked(watched[1]);
    EXPECT_TRUE(list.log.empty());
    // A click the view hears for a cell it does not hold selects nothing but still ends with afterClick.
    list.handleItemClicked(watched[1]);
    EXPECT_EQ(list.log, std::vector<std::string>{"after"});
    EXPECT_EQ(list.selection(), "C");
    ASSERT_TRUE(awaitDeletions(list));
    EXPECT_TRUE(watched[1].isNull());
    EXPECT_FALSE(watched[0].isNull());

    // clear drops every cell the same way: hidden now, gone on a later turn.
    list.clear();
    EXPECT_TRUE(list.items().empty());
    EXPECT_TRUE(list.emptyPanel()->isVisible());
    ASSERT_FALSE(watched[0].isNull()) << "deleted in the clear's own turn";
    EXPECT_TRUE(watched[0]->isHidden());
    ASSERT_TRUE(awaitDeletions(list));
    EXPECT_TRUE(watched[0].isNull());
}

// Counts the events of one type that reach the objects it filters.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type type) : type(type) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type) ++count;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

// Leaving a large folder for a small one: taking cells out of the window one by one walks the
// window's whole focus chain each time, which made a drop of thousands take many seconds. The
// drop moves no cell out of its parent, and what the list publishes is as for a small drop.
TEST(BaseListView, DropsThousandsOfCellsWithoutTakingThemOutOneByOne) {
    TestList list(BaseListView::Vertical, {100, 100}, {4, 4}, true);
    showAt(list, {830, 400});
    std::vector<std::string> ids;
    for (int i = 0; i < 2000; ++i) ids.push_back("cell" + std::to_string(i));
    const std::vector<BaseListItem*> big = list.fill(ids);
    emit big[5]->itemClicked(big[5]);
    {
        test::HeldKeys ctrl({Qt::Key_Control});
        emit big[1500]->itemClicked(big[1500]); // far below the screen
    }
    ASSERT_EQ(list.selection(), "cell5cell1500");
    list.log.clear();

    EventCounter reparented(QEvent::ParentChange);
    for (BaseListItem* cell : big) cell->installEventFilter(&reparented);
    std::vector<QPointer<BaseListItem>> watched(big.begin(), big.end());
    QSignalSpy clicked(&list, &BaseListView::itemClicked);

    const std::vector<BaseListItem*> small = list.fill({"new0", "cell1500", "new1", "cell5", "cell7"});
    EXPECT_EQ(reparented.count, 0) << "no cell taken out of the window one by one";
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(list.log.empty()) << "no hook runs";
    EXPECT_EQ(list.items(), small);
    EXPECT_EQ(small[1], big[1500]);
    EXPECT_EQ(list.selection(), "cell1500cell5") << "kept cells keep their selection, in the new order";
    EXPECT_EQ(small[3]->pos(), QPoint(312, 0));
    for (int i : {0, 6, 1999}) EXPECT_TRUE(watched[static_cast<std::size_t>(i)]->isHidden());
    emit big[0]->itemClicked(big[0]);
    EXPECT_TRUE(list.log.empty()) << "a dropped cell no longer reaches the list";

    ASSERT_TRUE(awaitDeletions(list));
    const auto alive = std::count_if(watched.begin(), watched.end(), [](const auto& c) { return !c.isNull(); });
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(list.content()->children().size(), 5);
    for (BaseListItem* cell : small) EXPECT_TRUE(cell->isVisible());

    // Clearing a large list (a folder left for an empty one) is the same drop: every cell hidden
    // and silent at once, none taken out, none deleted in the clear's turn; all of them gone over
    // later turns, with new0 and new1 that the fill dropped.
    const std::vector<BaseListItem*> again = list.fill(ids);
    for (BaseListItem* cell : again) cell->installEventFilter(&reparented);
    reparented.count = 0;
    std::vector<QPointer<BaseListItem>> cleared(again.begin(), again.end());
    list.log.clear();
    list.clear();
    EXPECT_EQ(reparented.count, 0);
    EXPECT_TRUE(list.items().empty());
    EXPECT_TRUE(list.emptyPanel()->isVisible());
    EXPECT_EQ(list.cellsAwaitingDeletion(), ids.size() + 2);
    ASSERT_TRUE(std::none_of(cleared.begin(), cleared.end(), [](const auto& c) { return c.isNull(); }));
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](const auto& c) { return c->isHidden(); }));
    emit again[0]->itemClicked(again[0]);
    EXPECT_TRUE(list.log.empty()) << "a cleared cell no longer reaches the list";
    ASSERT_TRUE(awaitDeletions(list));
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](const auto& c) { return c.isNull(); }));
    EXPECT_TRUE(list.content()->children().isEmpty());
}

// Leaving large folders one after another, faster than their cells are deleted: from the drop on,
// the view draws exactly the new cells and a press where an old one stood meets none; the
// dropped cells are deleted over later turns, all of them, and none piles up across drops.
TEST(BaseListView, DroppedCellsAreNeitherDrawnNorHitAndAllGoOverLaterTurns) {
    TestList list(BaseListView::Vertical, {100, 100}, {4, 4}, false);
    showAt(list, {830, 400}); // 8 columns, rows 0 to 3 on the screen
    const QColor cellColour(42, 42, 42);
    const auto centre = [](int index) { return QPoint((index % 8) * 104 + 50, (index / 8) * 104 + 50); };
    std::vector<QPointer<BaseListItem>> dropped;
    std::vector<BaseListItem*> small;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> ids;
        for (int i = 0; i < 1500; ++i) ids.push_back("big" + std::to_string(round) + "-" + std::to_string(i));
        const std::vector<BaseListItem*> big = list.fill(ids);
        dropped.insert(dropped.end(), big.begin(), big.end());
        dropped.insert(dropped.end(), small.begin(), small.end());
        small = list.fill({"new" + std::to_string(round) + "a", "new" + std::to_string(round) + "b"});

        EXPECT_EQ(list.items(), small);
        const QImage drawn = list.grab().toImage();
        for (int i = 0; i < 32; ++i) {
            const bool listed = i < 2;
            EXPECT_EQ(QColor(drawn.pixel(centre(i))) == cellColour, listed) << "cell " << i << " drawn";
            EXPECT_EQ(list.content()->childAt(centre(i)), listed ? small[static_cast<std::size_t>(i)] : nullptr)
                << "what a press on cell " << i << " meets";
        }
        EXPECT_GT(list.cellsAwaitingDeletion(), 0u);
        EXPECT_EQ(static_cast<std::size_t>(list.content()->children().size()),
                  small.size() + list.cellsAwaitingDeletion())
            << "the content holds the listed cells and those waiting, nothing else";
    }
    ASSERT_TRUE(awaitDeletions(list));
    EXPECT_TRUE(std::all_of(dropped.begin(), dropped.end(), [](const auto& c) { return c.isNull(); }));
    EXPECT_EQ(static_cast<std::size_t>(list.content()->children().size()), small.size());
    for (BaseListItem* cell : small) EXPECT_TRUE(cell->isVisible());
}

// A dropped or cleared cell given back to setItems before its turn came lives on, shown and heard;
// cells still waiting when the view goes are deleted with it.
TEST(BaseListView, ACellListedAgainBeforeItsTurnLivesOnAndTheViewTakesTheRestAlong) {
    auto list = std::make_unique<TestList>(BaseListView::Vertical, QSize(100, 100), QSize(4, 4), false);
    showAt(*list, {830, 400});
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.push_back(std::to_string(i));
    const std::vector<BaseListItem*> big = list->fill(ids);
    const QPointer<BaseListItem> back = big[999];
    const std::vector<BaseListItem*> small = list->fill({"x"});
    list->setItems({small[0], back.data()});
    ASSERT_TRUE(awaitDeletions(*list));
    ASSERT_FALSE(back.isNull()) << "deleted while listed";
    EXPECT_EQ(list->items(), (std::vector<BaseListItem*>{small[0], back.data()}));
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->pos(), QPoint(104, 0));
    list->log.clear();
    QTest::mouseClick(back.data(), Qt::LeftButton);
    EXPECT_EQ(list->log, (std::vector<std::string>{"click 1", "after"}));
    EXPECT_EQ(list->selection(), "999");

    // Cleared, then listed again alone.
    list->clear();
    list->setItems({back.data()});
    ASSERT_TRUE(awaitDeletions(*list));
    ASSERT_FALSE(back.isNull()) << "deleted while listed";
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->pos(), QPoint(0, 0));
    list->log.clear();
    QTest::mouseClick(back.data(), Qt::LeftButton);
    EXPECT_EQ(list->log, (std::vector<std::string>{"click 0", "after"}));

    list->fill({"y"}); // 999 dropped
    list->fill(ids);
    list->clear();
    list->fill({"z"});
    ASSERT_GT(list->cellsAwaitingDeletion(), 0u);
    const std::vector<BaseListItem*> last = list->items();
    std::vector<QPointer<BaseListItem>> all(last.begin(), last.end());
    for (QObject* child : list->content()->children()) all.emplace_back(static_cast<BaseListItem*>(child));
    list.reset();
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const auto& c) { return c.isNull(); }));
}

// Cells far from the screen wait hidden (never polished nor painted); a scroll shows those that
// come near and hides those it leaves far behind. A screen before and two after are shown.
TEST(BaseListView, ShowsOnlyTheCellsNearTheScreen) {
    struct Case {
        const char* what;
        BaseListView::ScrollDirection direction;
        QSize view;
        std::vector<int> shownAtStart, hiddenAtStart, shownAtEnd, hiddenAtEnd;
    };
    // Vertical: 420 x 400, 4 columns of rows 104 px, 100 rows. At the start rows 0 to 7 (800 / 104)
    // are shown; at the end (scrolled to 10,000) rows 92 ((10,000 - 400) / 104) to the last.
    // Horizontal: 400 px wide, columns of 104 px: cells 0 to 7 at the start; 92 to 99 at the end.
    const std::vector<Case> cases{
        {"grid", BaseListView::Vertical, {420, 400}, {0, 31}, {32, 399}, {368, 399}, {0, 367}},
        {"row", BaseListView::Horizontal, {400, 120}, {0, 7}, {8, 99}, {92, 99}, {0, 91}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestList list(c.direction, {100, 100}, {4, 4}, false);
        showAt(list, c.view);
        const int count = c.direction == BaseListView::Vertical ? 400 : 100;
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) ids.push_back(std::to_string(i));
        const std::vector<BaseListItem*> cells = list.fill(ids);
        QCoreApplication::processEvents(); // the polish requests of the new cells
        const auto shown = [&](int i) { return cells[static_cast<std::size_t>(i)]->isVisible(); };
        const auto polished = [&](int i) {
            return cells[static_cast<std::size_t>(i)]->testAttribute(Qt::WA_WState_Polished);
        };
        for (int i : c.shownAtStart) EXPECT_TRUE(shown(i) && polished(i)) << i;
        for (int i : c.hiddenAtStart) EXPECT_FALSE(shown(i) || polished(i)) << i;
        EXPECT_EQ(cells.back()->pos(), c.direction == BaseListView::Vertical ? QPoint(312, 10296) : QPoint(10296, 0))
            << "hidden cells are placed all the same";

        QScrollBar* bar = c.direction == BaseListView::Vertical ? list.scrollArea()->verticalScrollBar()
                                                                : list.scrollArea()->horizontalScrollBar();
        bar->setValue(bar->maximum());
        ASSERT_EQ(bar->value(), 10400 - (c.direction == BaseListView::Vertical ? c.view.height() : c.view.width()));
        for (int i : c.shownAtEnd) EXPECT_TRUE(shown(i) && polished(i)) << i;
        for (int i : c.hiddenAtEnd) EXPECT_FALSE(shown(i)) << i;

        // Selecting a far cell scrolls to it and shows it.
        list.selectIndexQuietly(0);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_TRUE(shown(0));
        EXPECT_FALSE(shown(count - 1));
    }
}

TEST(BaseListView, SelectsWithCtrlAndShiftHeldThroughTheCommandManager) {
    TestList list(BaseListView::Vertical, {100, 100}, {4, 4}, true);
    showAt(list, {830, 400});
    const std::vector<BaseListItem*> cells = list.fill({"A", "B", "C", "D", "E"});
    const auto click = [&](int index, const std::vector<int>& keys, Qt::KeyboardModifiers flags = {}) {
        test::HeldKeys held(keys);
        QTest::mouseClick(cells[index], Qt::LeftButton, flags, QPoint(10, 10));
    };
    struct Step {
        const char* what;
        int cell;
        std::vector<int> keys;
        std::string selection;
        const char* anchor;
    };
    const std::vector<Step> steps{
        {"shift without an anchor changes nothing", 1, {Qt::Key_Shift}, "", ""},
        {"a plain click anchors", 0, {}, "A", "A"},
        {"shift spans from the anchor", 3, {Qt::Key_Shift}, "ABCD", "A"},
        {"shift again spans from the same anchor", 1, {Qt::Key_Shift}, "AB", "A"},
        {"ctrl toggles on and anchors", 2, {Qt::Key_Control}, "ABC", "C"},
        {"shift now spans from C", 4, {Qt::Key_Shift}, "CDE", "C"},
        {"ctrl toggles off", 3, {Qt::Key_Control}, "CE", "D"},
        {"ctrl and shift act as a plain click", 1, {Qt::Key_Control, Qt::Key_Shift}, "B", "B"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        list.log.clear();
        click(step.cell, step.keys);
        EXPECT_EQ(list.selection(), step.selection);
        EXPECT_EQ(list.anchorItem() ? list.anchorItem()->identifier() : "", step.anchor);
        EXPECT_EQ(list.log, (std::vector<std::string>{"click " + std::to_string(step.cell), "after"}))
            << "the hooks run for every click";
    }

    // Only the event's own Ctrl flag, nothing held: a plain click.
    click(3, {}, Qt::ControlModifier);
    EXPECT_EQ(list.selection(), "D");

    // Losing the focus forgets the anchor: a Shift click then changes nothing.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(&list, &focusOut);
    EXPECT_EQ(list.anchorItem(), nullptr);
    click(0, {Qt::Key_Shift});
    EXPECT_EQ(list.selection(), "D");

    // Without multi-selection held keys do not matter.
    TestList single(BaseListView::Horizontal, {80, 80}, {4, 4}, false);
    showAt(single, {500, 100});
    const std::vector<BaseListItem*> row = single.fill({"A", "B", "C"});
    QTest::mouseClick(row[0], Qt::LeftButton);
    {
        test::HeldKeys held({Qt::Key_Control});
        QTest::mouseClick(row[2], Qt::LeftButton);
    }
    EXPECT_EQ(single.selection(), "C");
}

TEST(BaseListView, RightPressesAndDoubleClicks) {
    const std::string folder = test::makeTempDir("list-presses").string();
    UIStateStore::instance().uiState().browser.directory.current = folder;
    BrowserModel& model = BrowserModel::instance();
    TestList list(BaseListView::Vertical, {100, 100}, {10, 10}, true);
    showAt(list, {830, 400});
    const std::vector<BaseListItem*> cells = list.fill({"A", "B", "C"});
    QTest::mouseClick(cells[0], Qt::LeftButton);
    model.setSelection({"x"});

    // On a cell: nothing selected, the browser selection kept.
    list.log.clear();
    QTest::mousePress(cells[1], Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(cells[1], Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(list.selection(), "A");
    EXPECT_TRUE(list.log.empty());
    EXPECT_EQ(model.selectedItems(), std::vector<std::string>{"x"});

    // On the gap between cells, and on the empty panel: the browser selection cleared.
    QTest::mousePress(list.content(), Qt::RightButton, {}, QPoint(105, 50));
    EXPECT_TRUE(model.selectedItems().empty());
    EXPECT_EQ(list.selection(), "A") << "the list's own cells are not touched";
    model.setSelection({"x"});
    list.setItems({});
    QTest::mousePress(list.emptyPanel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(model.selectedItems().empty());

    // A double click selects with its first press, then runs the double-click hook.
    const std::vector<BaseListItem*> again = list.fill({"A", "B", "C"});
    list.log.clear();
    test::doubleClick(again[2]);
    EXPECT_EQ(list.selection(), "C");
    ASSERT_GE(list.log.size(), 3u);
    EXPECT_EQ(list.log[0], "click 2");
    EXPECT_EQ(list.log[1], "after");
    EXPECT_EQ(list.log.back(), "double 2");
}

TEST(BaseListView, SelectionOperationsAndScrollingIntoView) {
    TestList list(BaseListView::Vertical, {200, 262}, {4, 4}, true);
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(std::string(1, char('a' + i)));
    list.resize(830, 300);
    const std::vector<BaseListItem*> cells = list.fill(ids);
    EXPECT_EQ(list.findItem("c"), cells[2]);
    EXPECT_EQ(list.findItem("zz"), nullptr);
    EXPECT_EQ(list.firstSelectedItem(), nullptr);
    EXPECT_EQ(list.firstSelectedIndex(), -1);

    // Quietly: no hook, no anchor; the cell is scrolled into view when the view shows.
    list.selectIndexQuietly(19);
    EXPECT_EQ(list.selection(), "t");
    EXPECT_TRUE(list.log.empty());
    EXPECT_EQ(list.anchorItem(), nullptr);
    showAt(list, {830, 300});
    QScrollBar* bar = list.scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last row shown";
    list.selectIndexQuietly(20);
    EXPECT_EQ(list.selection(), "") << "an index outside the list deselects every cell";

    list.selectSingle(cells[0]);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(list.firstSelectedIndex(), 0);

    // selectIndex acts as a click (a plain one: it anchors), but only inside the list.
    list.selectIndex(-1);
    list.selectIndex(20);
    EXPECT_TRUE(list.log.empty());
    EXPECT_EQ(list.selection(), "a");
    list.selectIndex(9);
    EXPECT_EQ(list.selection(), "j");
    EXPECT_EQ(list.anchorItem(), cells[9]);
    EXPECT_EQ(list.log, (std::vector<std::string>{"click 9", "after"}));
    EXPECT_GT(bar->value(), 0);

    list.log.clear();
    list.deselectAll();
    EXPECT_EQ(list.selection(), "");
    EXPECT_EQ(list.log, std::vector<std::string>{"after"});

    list.handle_setViewEnabled(false);
    EXPECT_FALSE(list.isEnabled());
    list.handle_setViewEnabled(true);
    EXPECT_TRUE(list.isEnabled());
}

TEST(BaseListView, AQueuedConnectionCarriesACell) {
    TestList list(BaseListView::Horizontal, {80, 80}, {4, 4}, false);
    const std::vector<BaseListItem*> cells = list.fill({"A"});
    QObject::connect(cells[0], &BaseListItem::itemDoubleClicked, &list, &BaseListView::handleItemClicked,
                     Qt::QueuedConnection);
    emit cells[0]->itemDoubleClicked(cells[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.selection(), "A");
}
