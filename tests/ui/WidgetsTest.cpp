// The small widgets driven as a user would (QTest under the offscreen platform), styled by the
// application's sheet: combo boxes, the button-row switch, the scroll area, icon buttons and
// widgets, the separator; and their meta-objects.
#include "ui/widgets/BaseDialog.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/ListView.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/widgets/Separator.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"
#include "ui/widgets/TextEdit.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include "PictureCompare.h"
#include "UiTestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace lumivant;

namespace {

// Drives the widgets with synthetic events, meta-object calls and property changes, then checks
// sizes, class properties, scroll values and rendered pixels. Each test calls
// test::styledApplication() before it builds a widget, because the expected colours and icon sizes
// depend on the sheet. Two tests send the same input to a plain Qt widget and to the custom one,
// so "nothing happened" cannot be mistaken for an event that never arrived. Pixels are read where
// the sheet must have taken effect, since a correct property alone does not prove the look.
QSize popupMinimum(ComboBox& box) {
    // The slot is private: reached through the meta-object, as the popup reaches it.
    EXPECT_TRUE(QMetaObject::invokeMethod(&box, "adjustPopupSize"));
    return box.view()->minimumSize();
}

// Measures with the view's font, not the box's, because the view draws the popup's items. A box
// without items gives 0.
int widestAdvance(const QComboBox& box) {
    const QFontMetrics metrics(box.view()->font());
    int widest = 0;
    for (int i = 0; i < box.count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(box.itemText(i)));
    return widest;
}

// Sends a wheel turn over the middle of the widget; returns whether it was accepted.
bool turnWheel(QWidget& widget) {
    const QPointF centre(widget.width() / 2.0, widget.height() / 2.0);
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user; the pixel
    // delta stays null, as with a mouse that reports notches only.
    QWheelEvent wheel(centre, widget.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers before it returns, so the event can live on the stack and its accepted
    // flag is final on the next line.
    QApplication::sendEvent(&widget, &wheel);
    return wheel.isAccepted();
}

// The point is in pixels of the rendered image and must lie inside it, clear of text and borders.
QRgb backgroundOf(QWidget& widget, QPoint at) { return test::rendered(widget).pixel(at); }

} // namespace

// The expected sizes follow one rule: the height is 20 per item, for at most 30 items, plus 8; the
// width is the widest text plus 16, but at least 100, plus 24. An empty box therefore gives 100 +
// 24 = 124 by 0 + 8 = 8.
TEST(ComboBox, PopupIsSizedToItsItems) {
    test::styledApplication();
    ComboBox box;
    EXPECT_EQ(popupMinimum(box), QSize(124, 8)) << "empty";

    box.addItem(QStringLiteral("Small (17x17x17)"));
    box.addItem(QStringLiteral("Normal (33x33x33)"));
    QSize size = popupMinimum(box);
    EXPECT_EQ(size.height(), 2 * 20 + 8);
    EXPECT_EQ(size.width(), std::max(100, widestAdvance(box) + 16) + 24);
    EXPECT_GE(size.width(), 124);

    // This text is wider than the floor of 100, so the expected width needs no max() here.
    box.addItem(QStringLiteral("A rather long film profile name that is wider than a hundred pixels"));
    EXPECT_EQ(popupMinimum(box).width(), widestAdvance(box) + 16 + 24);

    ComboBox many;
    // 45 items pass the limit of 30 rows: the height stays at 30 * 20 + 8 = 608 instead of growing
    // to 908.
    for (int i = 0; i < 45; ++i)
        many.addItem(QString::number(i));
    EXPECT_EQ(popupMinimum(many).height(), 30 * 20 + 8);

    // Opening the popup sizes it first.
    ComboBox opened;
    opened.addItem(QStringLiteral("one"));
    opened.show();
    // The slot is not invoked by hand for this box, so the minimum height of 1 * 20 + 8 = 28 comes
    // from opening the popup.
    opened.showPopup();
    EXPECT_EQ(opened.view()->minimumHeight(), 28);
    opened.hidePopup();
}

TEST(ComboBox, ItsPopupIsADarkListView) {
    test::styledApplication();
    ComboBox box;
    auto* list = qobject_cast<ListView*>(box.view());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->testAttribute(Qt::WA_StyledBackground));
    // A list outside any combo box shows that the dark background belongs to ListView itself.
    ListView standalone;
    standalone.resize(60, 40);
    EXPECT_EQ(QColor(backgroundOf(standalone, {30, 20})), QColor(30, 30, 30));
}

TEST(ComboBox, WheelOverTheClosedBoxIsLeftToTheParentAndKeepsTheIndex) {
    test::styledApplication();
    QWidget parent;
    auto* box = new ComboBox(&parent);
    auto* plain = new QComboBox(&parent);
    for (QComboBox* b : {static_cast<QComboBox*>(box), plain}) {
        b->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The middle one of three items leaves room both ways, so a turn in either direction could
        // change the index.
        b->setCurrentIndex(1);
        b->resize(120, 30);
    }
    parent.show();

    EXPECT_TRUE(turnWheel(*plain));
    EXPECT_NE(plain->currentIndex(), 1) << "the turn does reach a plain combo box";
    // The parent is a plain QWidget, which ignores wheel events, so the turn still reads as not
    // accepted after Qt has offered it to the parent too.
    EXPECT_FALSE(turnWheel(*box)) << "ignored, so that it goes on to the parent";
    EXPECT_EQ(box->currentIndex(), 1);
}

// itemValue() is called both ways: with a box and an index, and on the box with an index alone.
// Missing data and an index past the end both give an empty string, so a caller cannot tell the
// two apart by the value.
TEST(ComboBox, ItemValueIsTheUserDataAsText) {
    test::styledApplication();
    ComboBox box;
    box.addItem(QStringLiteral("No data"));
    box.addItem(QStringLiteral("Portra"), QStringLiteral("kodak_portra_400"));
    box.addItem(QStringLiteral("Number"), 7);
    EXPECT_EQ(ComboBox::itemValue(box, 0), "");
    EXPECT_EQ(ComboBox::itemValue(box, 1), "kodak_portra_400");
    EXPECT_EQ(box.itemValue(2), "7");
    EXPECT_EQ(box.itemValue(3), "") << "no such item";
}

TEST(NamedComboBox, CaptionAboveTheBoxBothEnabledTogether) {
    test::styledApplication();
    NamedComboBox named(QStringLiteral("Gate Type"));
    auto* layout = qobject_cast<QVBoxLayout*>(named.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 6);
    EXPECT_EQ(layout->contentsMargins(), QMargins());
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), named.captionLabel());
    EXPECT_EQ(layout->itemAt(1)->widget(), named.comboBox());
    EXPECT_EQ(named.captionLabel()->text(), QStringLiteral("Gate Type"));
    // Only the outer widget is disabled; Qt passes that state on to its children, which keeps
    // caption and box in step.
    named.setEnabled(false);
    EXPECT_FALSE(named.captionLabel()->isEnabled());
    EXPECT_FALSE(named.comboBox()->isEnabled());
}

namespace {

// The button pointers go in as null. The switch creates the buttons, and items() returns the
// entries with the pointers filled in.
std::vector<ButtonRowSwitch::Item> threeItems() {
    return {{"a", "Left", nullptr}, {"b", "Middle", nullptr}, {"c", "Right", nullptr}};
}

// Keeps the order of the items, so one list comparison checks place and state of the whole row.
QStringList classesOf(const ButtonRowSwitch& row) {
    QStringList classes;
    for (const auto& item : row.items())
        classes << item.button->property("class").toString();
    return classes;
}

} // namespace

TEST(ButtonRowSwitch, ButtonsSideBySideWithPlaceAndStateClasses) {
    test::styledApplication();
    ButtonRowSwitch row(threeItems(), 80, "b");
    row.show();
    // Three buttons of 80 without gaps make 240, with left edges at 0, 80 and 160.
    EXPECT_EQ(row.width(), 240);
    int x = 0;
    for (const auto& item : row.items()) {
        ASSERT_NE(item.button, nullptr);
        EXPECT_EQ(item.button->parent(), &row);
        EXPECT_EQ(item.button->width(), 80);
        EXPECT_EQ(item.button->x(), x) << "no spacing";
        EXPECT_EQ(item.button->styleSheet(), QStringLiteral("/* */"));
        x += 80;
    }
    EXPECT_EQ(row.items()[1].button->text(), QStringLiteral("Middle"));
    // Each class joins a place and a state: the first item is Left, the last Right, those between
    // Middle, and On marks the item whose value is selected.
    EXPECT_EQ(classesOf(row),
              (QStringList{"rowButtonsSelectorLeftOff", "rowButtonsSelectorMiddleOn", "rowButtonsSelectorRightOff"}));
}

TEST(ButtonRowSwitch, AClickSelectsItsButtonAndEmitsEvenWhenAlreadySelected) {
    test::styledApplication();
    // No item has an empty value, so the row starts with nothing selected and the first click is a
    // real change.
    ButtonRowSwitch row(threeItems(), 80, "");
    row.show();
    QSignalSpy changed(&row, &ButtonRowSwitch::valueChanged);
    QPushButton* middle = row.buttonForValue("b");
    ASSERT_EQ(middle, row.items()[1].button);

    QTest::mouseClick(middle, Qt::LeftButton);
    EXPECT_EQ(row.value(), "b");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(classesOf(row),
              (QStringList{"rowButtonsSelectorLeftOff", "rowButtonsSelectorMiddleOn", "rowButtonsSelectorRightOff"}));
    // A second click on the selected button leaves the value at "b" but still emits, so receivers
    // must cope with a signal that brings no new value.
    QTest::mouseClick(middle, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(row.value(), "b");

    QTest::mouseClick(row.buttonForValue("c"), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(classesOf(row),
              (QStringList{"rowButtonsSelectorLeftOff", "rowButtonsSelectorMiddleOff", "rowButtonsSelectorRightOn"}));

    // The new classes are drawn at once: "On" on the dark button colour, "Off" on the dimmed one.
    const QPoint inside(6, row.height() / 2);
    // Qt does not match property selectors again when a dynamic property changes; the widget has
    // to be polished anew. The class strings checked above could thus be right while the old look
    // stayed, which is why pixels are read too.
    EXPECT_EQ(QColor(backgroundOf(*row.buttonForValue("c"), inside)), QColor(26, 26, 26));
    EXPECT_EQ(QColor(backgroundOf(*row.buttonForValue("b"), inside)), QColor(34, 34, 34));

    // Setting the value from code updates the classes as a click does, but the count stays at 3,
    // so a receiver may call setValue() without setting off another signal.
    row.setValue("a");
    EXPECT_EQ(changed.count(), 3) << "setValue emits nothing";
    EXPECT_EQ(classesOf(row),
              (QStringList{"rowButtonsSelectorLeftOn", "rowButtonsSelectorMiddleOff", "rowButtonsSelectorRightOff"}));
}

TEST(ButtonRowSwitch, UnknownDuplicateAndSingleValues) {
    test::styledApplication();
    // A value that no item has is accepted and turns every button Off. buttonForValue() then
    // returns null, so its result needs a check where the value may be unknown.
    ButtonRowSwitch unknown(threeItems(), 80, "z");
    EXPECT_EQ(classesOf(unknown),
              (QStringList{"rowButtonsSelectorLeftOff", "rowButtonsSelectorMiddleOff", "rowButtonsSelectorRightOff"}));
    EXPECT_EQ(unknown.buttonForValue("z"), nullptr);
    EXPECT_EQ(unknown.buttonForValue(""), nullptr);

    // With "x" given twice, both of its buttons are On together, while the lookup stops at the
    // first.
    ButtonRowSwitch twice({{"x", "One", nullptr}, {"y", "Two", nullptr}, {"x", "Three", nullptr}}, 50, "x");
    EXPECT_EQ(classesOf(twice),
              (QStringList{"rowButtonsSelectorLeftOn", "rowButtonsSelectorMiddleOff", "rowButtonsSelectorRightOn"}));
    EXPECT_EQ(twice.buttonForValue("x"), twice.items()[0].button) << "the first item";

    // A single item is both first and last; it takes the Left class.
    ButtonRowSwitch single({{"only", "Only", nullptr}}, 115, "only");
    EXPECT_EQ(single.width(), 115);
    EXPECT_EQ(classesOf(single), QStringList{"rowButtonsSelectorLeftOn"});
}

TEST(ScrollArea, AFocusedAreaKeepsItsScrollValueOnKeys) {
    test::styledApplication();
    // Counts the key presses that a child leaves unaccepted, since Qt hands those on to the parent
    // widget.
    struct Parent : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent* event) override {
            ++keys;
            event->accept();
        }
    } parent;
    auto* area = new ScrollArea(&parent);
    auto* plain = new QScrollArea(&parent);
    for (QScrollArea* a : {static_cast<QScrollArea*>(area), plain}) {
        auto* content = new QWidget;
        // Content 3000 high in an area 200 high leaves plenty to scroll, so a value of 0 means the
        // key did nothing and not that the range was empty.
        content->setFixedSize(100, 3000);
        a->setWidget(content);
        a->resize(120, 200);
    }
    parent.show();
    // setFocus() takes effect only in the active window, so the window is activated before either
    // area asks for focus.
    QApplication::setActiveWindow(&parent);

    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_PageDown);
    EXPECT_GT(plain->verticalScrollBar()->value(), 0) << "keys do scroll a plain scroll area";

    area->setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Space}) {
        QTest::keyClick(area, key);
        EXPECT_EQ(area->verticalScrollBar()->value(), 0) << key;
    }
    // The area consumes the keys instead of ignoring them: an ignored key would have gone up to
    // the parent and been counted.
    EXPECT_EQ(parent.keys, 0) << "the parent never sees them";
    // Other events still reach it: the wheel scrolls.
    QWheelEvent wheel(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The turn goes to the viewport, the child that lies under the pointer in real use; the scroll
    // area receives its viewport's events from there.
    QApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

TEST(IconButton, SizeAndPictureComeFromTheSheet) {
    test::styledApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* reset = new IconButton("iconButton22", "resetButton");
    auto* undo = new IconButton("iconButton44", "undoButton");
    auto* knob = new IconWidget("iconButton22", "SliderMarker");
    for (QWidget* w : {static_cast<QWidget*>(reset), static_cast<QWidget*>(undo), static_cast<QWidget*>(knob)}) {
        layout->addWidget(w);
    }
    window.show();
    // The constructor's first argument becomes the name of a property set to true, the second the
    // value of iconId. The sheet can select on both, and with text and icon left empty the picture
    // has no other source.
    EXPECT_EQ(reset->property("iconButton22"), QVariant(true));
    EXPECT_EQ(reset->property("iconId"), QVariant(QStringLiteral("resetButton")));
    EXPECT_TRUE(reset->text().isEmpty());
    EXPECT_TRUE(reset->icon().isNull());
    EXPECT_EQ(reset->size(), QSize(22, 22));
    EXPECT_EQ(undo->size(), QSize(44, 44));
    EXPECT_EQ(knob->size(), QSize(22, 22));
    EXPECT_TRUE(knob->testAttribute(Qt::WA_StyledBackground));

    // Each state draws exactly its own picture, centred on the background.
    reset->setCheckable(true);
    struct State {
        const char* file;
        std::function<void()> enter;
    };
    const State states[] = {
        {":/icons/22/resetButton.png", [] {}},
        {":/icons/22/resetButton_hover.png", [&] { QTest::mouseMove(reset); }},
        {":/icons/22/resetButton_checked.png", [&] { reset->setChecked(true); }},
        {":/icons/22/resetButton_pressed.png", [&] { reset->setDown(true); }},
        {":/icons/22/resetButton_disabled.png", [&] { reset->setEnabled(false); }},
    };
    for (const State& state : states) {
        // Every round starts from the plain state: pointer in the window's far corner, unchecked,
        // up and enabled. Otherwise states would pile up, for instance checked staying on while
        // the pressed picture is compared.
        QTest::mouseMove(&window, QPoint(window.width() - 1, window.height() - 1));
        reset->setChecked(false);
        reset->setDown(false);
        reset->setEnabled(true);
        state.enter();
        // Over a known background, without the window background pass of grab().
        QImage drawn(reset->size(), QImage::Format_RGB32);
        drawn.fill(QColor(28, 28, 28));
        reset->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_LE(test::differenceFromPicture(drawn, QString::fromLatin1(state.file)), 2) << state.file;
    }
}

TEST(IconButton, TheUpdateBadgeShowsAfterARepolish) {
    test::styledApplication();
    IconButton settings("iconButton44", "settingsButton");
    settings.show();
    const QImage plain = test::rendered(settings);
    settings.setProperty("updateAvailable", true);
    // Changing the property alone does not make Qt match the sheet's selectors again; unpolish()
    // followed by polish() does.
    settings.style()->unpolish(&settings);
    settings.style()->polish(&settings);
    const QImage badge = test::rendered(settings);
    EXPECT_NE(plain, badge);
    bool blue = false;
    for (int y = 0; y < badge.height() && !blue; ++y)
        for (int x = 0; x < badge.width() && !blue; ++x)
            blue = QColor(badge.pixel(x, y)) == QColor(3, 189, 255);
    EXPECT_TRUE(blue) << "the badge dot";
}

TEST(Separator, AOnePixelGreyLineWithoutParent) {
    test::styledApplication();
    // The line comes back without a parent, so the caller owns it until a layout takes it.
    QFrame* line = createSeparator();
    EXPECT_EQ(line->parent(), nullptr);
    EXPECT_EQ(line->objectName(), QStringLiteral("separator"));
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
    EXPECT_EQ(line->frameShadow(), QFrame::Plain);
    EXPECT_EQ(line->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(line->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(line->maximumHeight(), 1);

    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    // The layout is already installed on the panel, so adding the line makes the panel its parent,
    // and the panel deletes it.
    layout->addWidget(line);
    panel.resize(100, 40);
    panel.show();
    EXPECT_EQ(line->height(), 1);
    EXPECT_EQ(line->width(), 100 - layout->contentsMargins().left() - layout->contentsMargins().right());
    const QImage image = test::rendered(panel);
    EXPECT_EQ(QColor(image.pixel(50, line->y())), QColor(90, 90, 90));
    // Two pixels above the line the window background is back, so the grey is a line and not a
    // filled area.
    EXPECT_EQ(QColor(image.pixel(50, line->y() - 2)), QColor(28, 28, 28));
}

TEST(MetaObjects, SignatureStringConnectionsResolve) {
    test::styledApplication();
    ButtonRowSwitch row(threeItems(), 80, "a");
    ComboBox box;
    box.addItem(QStringLiteral("An item wide enough"));
    // Connections by signature string are resolved at run time and a mismatch only logs a warning,
    // so the recorder must exist before connect() is called.
    test::MessageRecorder messages;
    // A click on the switch re-sizes the box's popup through the private slot.
    ASSERT_TRUE(QObject::connect(&row, SIGNAL(valueChanged()), &box, SLOT(adjustPopupSize())));
    // Clears the minimum size, so that the 28 read after the click can only come from the slot.
    box.view()->setMinimumSize(0, 0);
    QTest::mouseClick(row.buttonForValue("b"), Qt::LeftButton);
    EXPECT_EQ(box.view()->minimumHeight(), 28);
    EXPECT_TRUE(messages.all().empty());
    // The cast back from QObject succeeds only if IconButton has a meta-object of its own. The row
    // is the new button's parent and deletes it.
    EXPECT_TRUE(qobject_cast<IconButton*>(static_cast<QObject*>(new IconButton("iconButton22", "addButton", &row))));
    EXPECT_TRUE(row.findChild<QPushButton*>()->inherits("QPushButton"));
}

// What a person reads in a tooltip now shown, as its label reads its text (rich or plain); empty
// when none shows.
QString shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(widget);
        // Qt's tooltip label is a private class, so it is recognised among the top-level windows
        // by its object name.
        if (tip == nullptr || !tip->isVisible() || widget->objectName() != QStringLiteral("qtooltip_label")) continue;
        // Decides as QLabel does: AutoText counts as rich when the text looks like markup.
        const bool rich = tip->textFormat() == Qt::RichText ||
                          (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()));
        QTextDocument read;
        if (rich) {
            // Reading as HTML drops tags and collapses spaces, so an unescaped "<b>bold</b>" would
            // come back as "bold" and fail the comparison.
            read.setHtml(tip->text());
        } else {
            read.setPlainText(tip->text());
        }
        return read.toPlainText();
    }
    return {};
}

// The whole text of a status line comes on hover only where the line cuts it, and as written: a
// file name holding markup keeps its tags, an ampersand, spaces.
TEST(ElidedLabel, TheWholeTextShowsOnHoverAsWrittenOnlyWhereItIsCut) {
    test::styledApplication();
    for (const QString& name : {QStringLiteral("evening by the lake.jpg"), QStringLiteral("a <b>bold</b> & <i>x</i>.jpg"),
                               QStringLiteral("<p>two  spaces</p>.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString text = name + QStringLiteral(" (3 MB)  ISO200  1/250  f/8");
        // The text is far wider than 60 and fits in 2000, so the first label cuts it and the
        // second does not.
        for (const int width : {60, 2000}) {
            ElidedLabel label;
            label.setText(text);
            label.resize(width, 20);
            label.show();
            QToolTip::hideText();
            // A tooltip may take a moment to go. One left from the round before would be read as
            // this label's, so the test waits until none shows.
            ASSERT_TRUE(QTest::qWaitFor([] { return shownToolTip().isEmpty(); }, 60000));
            // Sending the help event directly avoids waiting for the delay that a resting pointer
            // needs.
            QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&label, &hover);
            EXPECT_EQ(shownToolTip().toStdString(), width < 1000 ? text.toStdString() : std::string())
                << "label " << width << " wide";
        }
    }
    QToolTip::hideText();
}
