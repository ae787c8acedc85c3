// The frames the workspace bars share: the toolbar's fixed height, full width and its three groups
// without spacing, 14 px from the edges; the status bar's close button 10 px from the right and
// its labels from 10 px, 20 px apart; and the subscriptions a bar makes end with it.
#include "ui/BaseStatusBar.h"
#include "ui/BaseToolbar.h"
#include "ui/widgets/IconButton.h"

#include "UiTestSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

// Every workspace toolbar is a 60 px row.
constexpr int kToolbarHeight = 60;

// A concrete toolbar: a button in each group, two on the left.
class SampleToolbar : public BaseToolbar {
public:
    // The lambda holds heard by reference, so the int must outlive the bar; both tests declare it
    // before the bar for that reason.
    SampleToolbar(rx::PublishSubject<int>& subject, int& heard) {
        // Fixed 40 x 30 buttons make the expected positions plain arithmetic: the first covers x
        // 14 to 53, so without spacing the second starts at 54, and in a 60 px row each sits at y
        // 15.
        for (QPushButton** button : {&left1, &left2}) {
            *button = new QPushButton(QStringLiteral("L"));
            (*button)->setFixedSize(40, 30);
            leftLayout->addWidget(*button);
        }
        // Keeps its natural size, which depends on font and sheet, so the test only checks that it
        // lies between the side groups.
        centre = new QPushButton(QStringLiteral("C"));
        centerLayout->addWidget(centre);
        right = new QPushButton(QStringLiteral("R"));
        right->setFixedSize(40, 30);
        rightLayout->addWidget(right);
        // The handle goes into the inherited subscriptions, which ties it to the bar's life; a
        // handle kept elsewhere would not show that deleting the bar ends it.
        subscriptions += subject.subscribe([&heard](int) { ++heard; });
    }
    QPushButton* left1;
    QPushButton* left2;
    QPushButton* centre;
    QPushButton* right;
};

class SampleStatusBar : public BaseStatusBar {
public:
    SampleStatusBar(rx::PublishSubject<int>& subject, int& heard) {
        subscriptions += subject.subscribe([&heard](int) { ++heard; });
    }
    // The label is created without a parent; the layout gives it to the bar, which then owns it.
    // On a bar already on screen Qt shows it on a later turn, so process events before reading its
    // position.
    QLabel* addLabel(const QString& text) {
        auto* label = new QLabel(text);
        leftLayout->addWidget(label);
        return label;
    }
    IconButton* close() const { return closeButton; }
};

// A window holding the bar in a row of its own.
struct Row {
    // The layout makes the window the bar's parent. A test may still delete the bar first, since a
    // deleted child leaves its parent's list. Zero margins make the bar as wide as the window, and
    // the stretch takes the height below it.
    explicit Row(QWidget* bar) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addStretch();
    }
    void show(int width) {
        // May be called again with another width: the window is then just resized, and processing
        // events lets the layout settle before geometry is read.
        window.resize(width, 300);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

} // namespace

TEST(Bars, ToolbarIsSixtyHighAcrossItsRowWithGroupsFourteenFromTheEdges) {
    test::styledApplication();
    rx::PublishSubject<int> subject;
    int heard = 0;
    auto* toolbar = new SampleToolbar(subject, heard);
    Row row(toolbar);
    EXPECT_EQ(toolbar->property("class").toString(), "toolbarPanel");
    EXPECT_TRUE(toolbar->testAttribute(Qt::WA_StyledBackground));
    for (int width : {400, 1500}) {
        row.show(width);
        EXPECT_EQ(toolbar->height(), kToolbarHeight) << width;
        EXPECT_EQ(toolbar->width(), width);
        EXPECT_EQ(toolbar->left1->x(), 14) << width;
        EXPECT_EQ(toolbar->left2->x(), toolbar->left1->geometry().right() + 1) << "no spacing";
        // QRect::right() is the last pixel inside, x + width - 1, hence the extra 1: at width 400
        // the button ends at 385, leaving 386 to 399 free.
        EXPECT_EQ(toolbar->right->geometry().right(), width - 14 - 1) << width;
        EXPECT_EQ(toolbar->left1->y(), (kToolbarHeight - 30) / 2) << "vertically centred";
        EXPECT_GT(toolbar->centre->x(), toolbar->left2->geometry().right());
        EXPECT_LT(toolbar->centre->geometry().right(), toolbar->right->x());
    }
    row.window.resize(1500, 900);
    QApplication::processEvents();
    EXPECT_EQ(toolbar->height(), kToolbarHeight) << "a taller window";

    subject.onNext(1);
    EXPECT_EQ(heard, 1);
    delete toolbar;
    subject.onNext(2);
    EXPECT_EQ(heard, 1) << "the subscription ended with the toolbar";
    EXPECT_EQ(subject.observerCount(), 0u);
}

TEST(Bars, StatusBarLabelsFromTheLeftCloseButtonAtTheRight) {
    test::styledApplication();
    rx::PublishSubject<int> subject;
    int heard = 0;
    auto* bar = new SampleStatusBar(subject, heard);
    // Declared after subject and heard, so it is destroyed before them: if the ASSERT below leaves
    // the test early, the window deletes the bar while both still exist.
    Row row(bar);
    row.show(900);
    EXPECT_TRUE(bar->testAttribute(Qt::WA_StyledBackground));
    IconButton* close = bar->close();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->property("iconId").toString(), "closeButton");
    EXPECT_TRUE(close->property("iconButton22").toBool());
    EXPECT_EQ(close->size(), QSize(22, 22)) << "sized by the sheet";
    EXPECT_EQ(close->geometry().right(), 900 - 10 - 1);
    // findChildren looks through all descendants, so this count must come before the labels are
    // added.
    EXPECT_EQ(bar->findChildren<QWidget*>().size(), 1) << "an empty bar shows only its close button";

    QLabel* first = bar->addLabel(QStringLiteral("12 images"));
    QLabel* second = bar->addLabel(QStringLiteral("3 selected"));
    QApplication::processEvents();
    EXPECT_EQ(first->x(), 10);
    // The +1 steps from the first label's last pixel to the first free one, and the 20 px gap
    // follows.
    EXPECT_EQ(second->x(), first->geometry().right() + 1 + 20);
    EXPECT_EQ(close->geometry().right(), 900 - 10 - 1);

    subject.onNext(1);
    delete bar;
    subject.onNext(2);
    EXPECT_EQ(heard, 1);
}
