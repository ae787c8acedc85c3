// The video player's frame, driven as a user would.
#include "ui/views/VideoPlayer.h"
#include "ui/widgets/Slider.h"

#include <QLayout>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumivant;

// The video player's frame: at least 300 px wide, a 0..1 slider at 0 filling its box, and the
// slider's moves reaching the player's one slot.
TEST(VideoPlayerTest, HoldsAZeroToOneSliderWiredToItsOneSlot) {
    VideoPlayer player;
    EXPECT_EQ(player.minimumWidth(), 300);
    ASSERT_NE(player.layout(), nullptr);
    EXPECT_EQ(player.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    Slider* slider = player.slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->parentWidget(), &player);
    EXPECT_EQ(player.layout()->indexOf(slider), 0);
    EXPECT_EQ(slider->minimum(), 0.0f);
    EXPECT_EQ(slider->maximum(), 1.0f);
    EXPECT_EQ(slider->defaultValue(), 0.0f);
    EXPECT_EQ(slider->zeroValue(), 0.0f);
    EXPECT_EQ(slider->value(), 0.0f);

    const QMetaObject& meta = *player.metaObject();
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 1);
    EXPECT_EQ(meta.method(meta.methodOffset()).methodSignature(), "handleSliderChange()");
    EXPECT_EQ(meta.method(meta.methodOffset()).methodType(), QMetaMethod::Slot);

    // A press on the track moves the knob; the slot takes it without effect on the player.
    player.resize(400, 30);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    QSignalSpy moved(slider, &Slider::sliderMoved);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_GT(slider->value(), 0.5f);
    EXPECT_EQ(player.minimumWidth(), 300);
    // The moves went to the slot: the connection is there to be undone.
    EXPECT_TRUE(QObject::disconnect(slider, SIGNAL(sliderMoved()), &player, SLOT(handleSliderChange())));
}
