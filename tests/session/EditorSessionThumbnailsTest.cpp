// The preset-thumbnail timer of the editing session: each preparation of the current document's
// source restarts it, its timeout hands the renderer's thumbnail to RenderState and asks the
// preset lists to render; leaving the document takes the input away again (the process is
// started by EditorSessionTest.cpp's environment).
#include "session/RenderState.h"

#include "SessionTestSupport.h"
#include "imaging/BayerDngFixture.h"

using namespace lumivant;
using namespace lumivant::test;

namespace {

class Thumbnails : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& ui) {
            if (ui.editor.presetRenderRequested) ++renders;
        });
    }
    // The first thumbnails of a document that just became current, and any later ones its
    // renderer asks for (a raw document is prepared again from its full decode): until quiet.
    void firstRender() {
        ASSERT_TRUE(pumpUntil([] { return session().presetRenderPending(); }, std::chrono::seconds(60)));
        EXPECT_EQ(session().presetRenderInterval(), 200) << "before the first thumbnails";
        ASSERT_TRUE(pumpUntil(
            [&] {
                const Document* document = session().currentDocument();
                return renders > 0 && !session().presetRenderPending() && document->renderer->isIdle();
            },
            std::chrono::seconds(60)));
        ASSERT_TRUE(RenderState::instance().hasInputImage());
        renders = 0;
    }
    int renders = 0;
};

// A document made current shows its first filmed picture before its preset thumbnails are asked
// for: their runs would share the device with it (and, on a cold driver, compile first). Thumbnails
// still pending for the document left are not the next one's.
TEST_F(Thumbnails, TheFirstThumbnailsOfADocumentWaitForItsFirstFilmedPicture) {
    session().openImages({writeTestJpeg(folder(), "left.jpg", 320, 200)}, "");
    // No event after the timer starts: it is still pending when the document is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!session().presetRenderPending()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the left document's thumbnails were never asked";
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(Ms(2));
    }
    renders = 0;
    bool pictured = false;
    subscriptions_ += session().viewportProcessedSubject().subscribe([&](int) { pictured = true; });
    subscriptions_ += session().fullProcessedSubject().subscribe([&](int) { pictured = true; });
    bool thumbnailsFirst = false;
    session().openImages({writeTestJpeg(folder(), "first.jpg", 320, 200)}, "");
    ASSERT_TRUE(pumpUntil(
        [&] {
            thumbnailsFirst = thumbnailsFirst || ((session().presetRenderPending() ||
                                                   RenderState::instance().hasInputImage()) && !pictured);
            return RenderState::instance().hasInputImage() && renders > 0;
        },
        std::chrono::seconds(60)))
        << "the thumbnails came at all";
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(thumbnailsFirst) << "the thumbnails were asked for before the first picture";
    session().clearDocuments();
}

// A burst of preparations renders once, a pause after the last one; the pause is 200 ms, for a
// raw document after its first thumbnails 1500 ms.
TEST_F(Thumbnails, EachPreparationRestartsTheTimerAndABurstRendersOnce) {
    session().openImages({writeTestJpeg(folder(), "thumb.jpg", 320, 200)}, "");
    firstRender();
    const cv::Mat input = RenderState::instance().scaledInput(1000, 1000);
    EXPECT_EQ(input.size(), cv::Size(1000, 1000)) << "the renderer's cover-cut thumbnail";

    session().schedulePresetRender();
    pumpFor(Ms(100));
    EXPECT_EQ(renders, 0);
    const auto last = std::chrono::steady_clock::now();
    session().schedulePresetRender();
    EXPECT_EQ(session().presetRenderInterval(), 200);
    ASSERT_TRUE(pumpUntil([&] { return renders > 0; }, std::chrono::seconds(30)));
    // A coarse QTimer may fire up to 5 % early; a timer not restarted would fire 100 ms after `last`.
    EXPECT_GE(std::chrono::steady_clock::now() - last, Ms(190));
    pumpFor(Ms(300));
    EXPECT_EQ(renders, 1);

    session().clearDocuments();
    EXPECT_FALSE(RenderState::instance().hasInputImage()) << "leaving the document takes the input away";
}

TEST_F(Thumbnails, ARawDocumentWaitsLongerAfterItsFirstThumbnails) {
    const std::string raw = bayerDngFixture();
    session().openImages({raw, writeTestJpeg(folder(), "other.jpg")}, "");
    ASSERT_TRUE(session().isRawDocument());
    firstRender();

    session().schedulePresetRender();
    EXPECT_EQ(session().presetRenderInterval(), 1500);
    pumpFor(Ms(1000));
    EXPECT_EQ(renders, 0);
    ASSERT_TRUE(pumpUntil([&] { return renders > 0; }, std::chrono::seconds(30)));
    renders = 0;

    // Becoming current again starts with the short pause.
    session().switchDocument(1);
    session().switchDocument(0);
    renders = 0; // the switch itself asks the lists to render again
    firstRender();
}

} // namespace
