// What the program says and shows of the files it lists and opens, seen on the screen of the real
// program: a status line wider than the window, a JPEG cut short, an open image written again.
#include "ProgramRows.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace lumivant::program;
using namespace lumivant::program::rows;

namespace {

// The windows shown now that were not shown `before` (a tooltip among them).
std::vector<TopWindow> newWindows(const std::vector<TopWindow>& before, const std::vector<TopWindow>& now) {
    std::vector<TopWindow> added;
    for (const TopWindow& window : now) {
        if (std::none_of(before.begin(), before.end(), [&](const TopWindow& b) { return b.id == window.id; }))
            added.push_back(window);
    }
    return added;
}

// A JPEG cut off halfway, as a copy broken off leaves it: its top decodes, the rest is missing.
bool writeJpegCutShort(const fs::path& file) {
    if (!writePhotoJpeg(file, 1500, 1000, 23)) return false;
    fs::resize_file(file, fs::file_size(file) / 2);
    return true;
}

// A file name longer than the window is wide: the status lines cut it at the window's edge. Each
// (the browser's with the file selected, the editor's with it open) shows what it can, and the
// whole text on hover: a tooltip wider than half the status line comes up by the pointer.
TEST_F(ProgramRows, StatusLinesShowALongFileNameWholeOnHover) {
    const std::string name = "the whole family on the first warm evening of the summer by the lake, with the boat, "
                             "the dog and the old pier where grandfather used to fish before sunrise.jpg";
    ASSERT_TRUE(writePhotoJpeg(photos / name, 900, 600, 17));
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline));
    const auto tooltipOnHover = [&](const std::string& where) {
        SCOPED_TRACE(where);
        const QPoint over = screen::kStatusLine.center();
        x().movePointer(over + QPoint(0, 40)); // off the line first, so that the hover starts anew
        x().sync();
        const std::vector<TopWindow> before = run->otherWindows();
        x().movePointer(over);
        x().movePointer(over + QPoint(2, 0));
        x().sync();
        std::vector<TopWindow> shown;
        const bool came = waitUntil(
            [&] {
                shown = newWindows(before, run->otherWindows());
                return std::any_of(shown.begin(), shown.end(), [&](const TopWindow& window) {
                    return window.geometry.width() > screen::kStatusLine.width() / 2 &&
                           std::abs(window.geometry.center().y() - over.y()) < 120;
                });
            },
            kPictureDeadline, 100ms);
        EXPECT_TRUE(came) << "no tooltip with the whole text; " << windowsShown();
    };
    select(0);
    tooltipOnHover("browser");
    open(0);
    ScreenWatch canvas(x(), screen::kCanvas);
    restingRender(canvas, photos / name, false);
    tooltipOnHover("editor");
}

// A JPEG cut short opens with what of it decodes (grey below) and a notice that it is damaged,
// which stays until the user closes it: seconds after it came it is there, and the close button in
// its top right corner takes it away.
TEST_F(ProgramRows, AJpegCutShortIsToldAsDamagedUntilTheNoticeIsClosed) {
    ASSERT_TRUE(writeJpegCutShort(photos / "cut-short-while-it-was-copied.jpg"));
    launch(false);
    open(0);
    std::optional<QRect> notice;
    ASSERT_TRUE(waitUntil([&] { return (notice = wideNotificationTop()).has_value(); }, kPictureDeadline))
        << "nothing told that the file is damaged";
    std::this_thread::sleep_for(6s);
    notice = wideNotificationTop();
    ASSERT_TRUE(notice) << "the notice of the damaged file went before it was closed";
    x().click(QPoint(notice->right() - 8, notice->top() + 18));
    EXPECT_TRUE(waitUntil([&] { return !wideNotificationTop(); }, kPictureDeadline)) << "its close button left it";
}

// The notice that the open image is damaged is about the editor's image: leaving the editor takes
// it away, and the browser's thumbnails under it are seen again (it stayed over them until closed).
TEST_F(ProgramRows, TheNoticeOfADamagedFileGoesWithTheEditor) {
    ASSERT_TRUE(writeJpegCutShort(photos / "cut-short-while-it-was-copied.jpg"));
    launch(false);
    open(0);
    ASSERT_TRUE(waitUntil([&] { return wideNotificationTop().has_value(); }, kPictureDeadline))
        << "nothing told that the file is damaged";
    ASSERT_TRUE(escapeAsksNothing()) << "Escape did not leave the editor quietly";
    EXPECT_TRUE(waitUntil([&] { return !wideNotificationTop(); }, kPictureDeadline))
        << "the editor's notice stays over the browser";
}

// An open image written again in place (another picture into the same file, as an outside editor
// saves it) is shown anew with its edit: the crop made before stays, over the new pixels. The old
// picture stayed until another image was shown.
TEST_F(ProgramRows, AnOpenImageWrittenAgainInPlaceShowsTheNewPictureWithItsEdit) {
    const fs::path file = photos / "w0.jpg";
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 31));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    restingRender(canvas, file, false);
    cropTopLeft(canvas);
    const QImage cropped = restingRender(canvas, file, false, true);
    // (Within two levels of the nearest crop found.)
    ASSERT_LT(differenceFromUnprocessed(cropped, QImage(QString::fromStdString(file.string())), true), 2 * kSameState)
        << "the crop was not shown";
    const auto inode = [&] {
        struct stat about {};
        ::stat(file.c_str(), &about);
        return about.st_ino;
    };
    const auto before = inode();
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 32));
    ASSERT_EQ(inode(), before) << "the fixture was not written in place";
    const QImage written(QString::fromStdString(file.string()));
    double nearest = 1000.0;
    const std::optional<QImage> shown = canvas.waitForRest(
        [&](const QImage& p) {
            nearest = std::min(nearest, differenceFromUnprocessed(p, written, true));
            return showsPicture(p) && pictureDifference(p, cropped) > kVisibleChange &&
                   differenceFromUnprocessed(p, written, true) < 2 * kSameState;
        },
        kRest, kPictureDeadline);
    EXPECT_TRUE(shown) << "the canvas never showed the file written again with its crop; it came " << nearest
                       << " levels near at best";
}

} // namespace
