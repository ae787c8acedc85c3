// Closing the editor: every document's edit saved to the catalog, a stored preview for each raw
// document made on its own thread, and what a failing catalog or file does to that (the process
// is started by EditorSessionTest.cpp's environment).
#include "app/ExitWait.h"
#include "app/Paths.h"
#include "app/SessionServiceLinks.h"
#include "catalog/BlobStore.h"
#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "catalog/MovedFolders.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/WebpCodec.h"
#include "session/FilmedPreview.h"
#include "session/PreviewJob.h"
#include "session/SessionServices.h"

#include "DngWriter.h"
#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace lumivant;
using namespace lumivant::test;
namespace fs = std::filesystem;

namespace {

SessionServiceHooks catalogHooks() {
    return sessionServicesOver([]() -> const CatalogRepository& { return testCatalog(); });
}

std::optional<EditSettings> storedEditOf(const std::string& path) {
    const std::optional<CatalogEntry> entry = testCatalog().findEntryByPath(path);
    return entry ? testCatalog().loadEntryEdit(entry->entryId) : std::nullopt;
}

std::optional<cv::Mat> storedPreviewOf(const std::string& path) {
    const std::optional<CatalogEntry> entry = testCatalog().findEntryByPath(path);
    return entry ? testCatalog().loadEntryPreview(entry->entryId, preview_job::slot) : std::nullopt;
}

std::string writeDng(const fs::path& folder, const std::string& name) {
    const std::string path = (folder / name).string();
    EXPECT_TRUE(fixtures::writeBayerDng(path));
    return path;
}

class Closing : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        original_ = SessionServices::install(catalogHooks());
        subscriptions_ += session().documentPathSubject().subscribe([this](const std::string& p) { paths.push_back(p); });
        subscriptions_ += UIStateStore::instance().textSubject().subscribe(
            [this](const std::string& text) { notifications.push_back(text); });
    }
    void TearDown() override {
        EXPECT_TRUE(session().waitForBackgroundWork(std::chrono::seconds(120)));
        SessionServices::install(original_);
        SessionTest::TearDown();
    }
    // Opens the images and changes the bloom of each, the first last.
    void openEdited(const std::vector<std::string>& images, const std::string& projectId = "") {
        session().openImages(images, projectId);
        for (int i = static_cast<int>(images.size()) - 1; i >= 0; --i) {
            session().switchDocument(i);
            states::Bloom bloom = current().editSettings.state.bloom_options;
            bloom.impact.value = 10.0f + i;
            session().setBloom(bloom, true, false);
        }
        settle();
    }
    std::vector<std::string> paths;
    std::vector<std::string> notifications;

private:
    SessionServiceHooks original_;
};

// The preview is the source with the raw tone: 16-bit toned before it is scaled to 8 bits; the
// shorter side goes down to 400 pixels, never up.
TEST(PreviewJobImage, TonesThenScalesToEightBitsAndShrinksTheShorterSideTo400) {
    struct Case {
        const char* name;
        cv::Mat source;
        cv::Size size;
    };
    cv::Mat ramp16(300, 450, CV_16UC3);
    for (int x = 0; x < ramp16.cols; ++x) ramp16.col(x).setTo(cv::Scalar::all(x * 140));
    const std::vector<Case> cases = {
        {"6000 x 4000", cv::Mat(4000, 6000, CV_8UC3, cv::Scalar(30, 90, 200)), {600, 400}},
        {"portrait 4000 x 6000", cv::Mat(6000, 4000, CV_8UC3, cv::Scalar(30, 90, 200)), {400, 600}},
        {"shorter side 300", cv::Mat(300, 450, CV_8UC3, cv::Scalar(30, 90, 200)), {450, 300}},
        {"16 bit", ramp16, {450, 300}},
    };
    ToneSettings tone;
    tone.exposure.value = 30.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewJob job{.path = "/nowhere/x.dng", .image = c.source};
        job.editSettings.lum_raw.tone = tone;
        const cv::Mat preview = preview_job::makeImage(job);
        ASSERT_EQ(preview.type(), CV_8UC3);
        EXPECT_EQ(preview.size(), c.size);
        if (c.source.depth() == CV_16U) {
            cv::Mat expected;
            imaging::adjustToneBGR16_LUT(c.source, tone).convertTo(expected, CV_8UC3, 1.0 / 257.0);
            EXPECT_EQ(cv::norm(preview, expected, cv::NORM_INF), 0.0);
            cv::Mat untoned;
            c.source.convertTo(untoned, CV_8UC3, 1.0 / 257.0);
            EXPECT_GT(cv::sum(preview)[0], cv::sum(untoned)[0]) << "the exposure raised it";
        } else {
            const cv::Mat toned = imaging::adjustToneBGR_LUT(cv::Mat(1, 1, CV_8UC3, cv::Scalar(30, 90, 200)), tone);
            EXPECT_EQ(preview.at<cv::Vec3b>(preview.rows / 2, preview.cols / 2), toned.at<cv::Vec3b>(0, 0));
        }
    }
    PreviewJob missing{.path = "/nowhere/missing.dng"};
    EXPECT_TRUE(preview_job::makeImage(missing).empty());
}

TEST_F(Closing, WithoutSavingNothingIsWrittenYetEveryPathIsPublishedAndTheSessionEmpties) {
    const std::string jpeg = writeTestJpeg(folder(), "nosave.jpg"), raw = writeDng(folder(), "nosave.dng");
    openEdited({jpeg, raw});

    session().closeSession(false);

    EXPECT_EQ(paths, (std::vector<std::string>{jpeg, raw}));
    EXPECT_EQ(session().documentCount(), 0);
    EXPECT_EQ(session().currentIndex(), -1);
    EXPECT_EQ(session().runningPreviewJobs(), 0);
    EXPECT_FALSE(testCatalog().findEntryByPath(jpeg).has_value());
    EXPECT_FALSE(testCatalog().findEntryByPath(raw).has_value());
    EXPECT_TRUE(UIStateStore::instance().state().editor.clearView);
}

// Every document is saved; raw ones get a preview after closeSession returned, the current one
// from its renderer's source, the others decoded again; a raster image gets none.
TEST_F(Closing, SavingStoresEveryEditAndAPreviewForEachRawDocumentAfterClosingReturned) {
    const std::string jpeg = writeTestJpeg(folder(), "save.jpg");
    const std::string first = writeDng(folder(), "current.dng"), other = writeDng(folder(), "other.dng");
    openEdited({first, jpeg, other});
    ASSERT_EQ(session().currentIndex(), 0);
    ASSERT_TRUE(current().modified);

    Gate stores;
    SessionServiceHooks held = catalogHooks();
    held.storeEntryPreview = [&stores, store = held.storeEntryPreview](const std::string& id, const cv::Mat& image,
                                                                        int slot) {
        stores.pass();
        return store(id, image, slot);
    };
    SessionServices::install(held);

    session().closeSession(true);

    EXPECT_EQ(session().documentCount(), 0);
    EXPECT_EQ(paths.size(), 3u);
    stores.waitForWaiting(2); // both jobs made their picture and wait to store it
    EXPECT_FALSE(storedPreviewOf(first).has_value()) << "closeSession returned before the preview was stored";
    stores.open();
    ASSERT_TRUE(session().waitForBackgroundWork(std::chrono::seconds(120)));

    const std::vector<std::string> images = {first, jpeg, other};
    for (int i = 0; i < 3; ++i) {
        const std::string& path = images[i];
        SCOPED_TRACE(path);
        const std::optional<EditSettings> stored = storedEditOf(path);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->state.bloom_options.impact.value, 10.0f + i);
    }
    EXPECT_FALSE(storedPreviewOf(jpeg).has_value());
    for (const std::string& raw : {first, other}) {
        const std::optional<cv::Mat> preview = storedPreviewOf(raw);
        ASSERT_TRUE(preview.has_value()) << raw;
        EXPECT_EQ(preview->size(), cv::Size(256, 192)) << "a shorter side under 400 keeps its size";
        EXPECT_GT(cv::mean(*preview)[1], 5.0) << "a picture, not black";
    }
    EXPECT_TRUE(notifications.empty());
}

TEST_F(Closing, AProjectDocumentWithoutItsProjectEntryIsSavedToItsPlainEntry) {
    const std::string path = writeTestJpeg(folder(), "in-project.jpg");
    const std::string project = testCatalog().createProject("closing");
    openEdited({path}, project);
    ASSERT_TRUE(current().projectEntryId.empty());
    session().closeSession(true);
    const std::optional<EditSettings> stored = storedEditOf(path);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->state.bloom_options.impact.value, 10.0f);
}

// A failing catalog or file costs at most that document's edit or preview: it is logged, the
// user hears once how many edits were lost, the others are saved and the session closes.
TEST_F(Closing, FailuresAreLoggedToldOnceAndCostOnlyTheirOwnDocument) {
    const std::string jpeg = writeTestJpeg(folder(), "fail.jpg");
    const std::string kept = writeDng(folder(), "kept.dng"), deleted = writeDng(folder(), "deleted.dng");
    {
        SCOPED_TRACE("raw file deleted, preview store throwing");
        openEdited({jpeg, kept, deleted});
        fs::remove(deleted);
        SessionServiceHooks throwing = catalogHooks();
        throwing.storeEntryPreview = [](const std::string&, const cv::Mat&, int) -> bool {
            throw fs::filesystem_error("preview folder is a file", std::make_error_code(std::errc::not_a_directory));
        };
        SessionServices::install(throwing);
        ConsoleCapture console;
        session().closeSession(true);
        ASSERT_TRUE(session().waitForBackgroundWork(std::chrono::seconds(120)));
        EXPECT_NE(console.text().find("*ERROR* [Doc Renderer] Preview job failed:"), std::string::npos)
            << console.text();
        for (const std::string& path : {jpeg, kept, deleted}) EXPECT_TRUE(storedEditOf(path).has_value()) << path;
        EXPECT_FALSE(storedPreviewOf(deleted).has_value());
        EXPECT_EQ(notifications, std::vector<std::string>{fileGoneNotice(deleted)}) << "only the deleted file is told";
        notifications.clear();
    }
    {
        SCOPED_TRACE("the catalog's preview folder replaced by a file");
        SessionServices::install(catalogHooks());
        const std::string raw = writeDng(folder(), "no-preview-folder.dng");
        openEdited({raw});
        const fs::path previews = fs::path(paths::catalogDir()) / "blobs" / "previews";
        const fs::path aside = previews.string() + ".aside";
        fs::rename(previews, aside);
        std::ofstream(previews) << "x";
        ConsoleCapture console;
        session().closeSession(true);
        const bool idle = session().waitForBackgroundWork(std::chrono::seconds(120));
        fs::remove(previews);
        fs::rename(aside, previews);
        ASSERT_TRUE(idle);
        EXPECT_NE(console.text().find("*ERROR* [Doc Renderer] Preview job failed:"), std::string::npos)
            << console.text();
        EXPECT_TRUE(storedEditOf(raw).has_value());
        EXPECT_FALSE(storedPreviewOf(raw).has_value());
        EXPECT_TRUE(notifications.empty());
    }
    {
        SCOPED_TRACE("catalog closed");
        const fs::path notAFolder = folder() / "catalog-file";
        std::ofstream(notAFolder) << "x";
        static CatalogRepository closed(notAFolder.string());
        ASSERT_FALSE(closed.isOpen());
        openEdited({jpeg, kept});
        notifications.clear(); // the catalog's own, posted when it failed to open
        SessionServices::install(sessionServicesOver([]() -> const CatalogRepository& { return closed; }));
        ConsoleCapture console;
        session().closeSession(true);
        EXPECT_EQ(session().documentCount(), 0);
        ASSERT_EQ(notifications.size(), 1u) << ::testing::PrintToString(notifications);
        EXPECT_NE(notifications[0].find('2'), std::string::npos) << notifications[0];
        EXPECT_NE(console.text().find("*ERROR* [Doc Renderer] Edits not saved to the catalog: 2"), std::string::npos)
            << console.text();
    }
}

// A process that quits right after closing three raw documents: main's bounded wait before exit
// lets every preview be stored whole before exit takes the catalog down, and nothing crashes at
// exit. The process has a data home of its own; its catalog is read afterwards.
TEST_F(Closing, AProcessQuittingRightAfterClosingRawDocumentsStoresTheirPreviewsAndExitsCleanly) {
    const std::vector<std::string> raws = {writeDng(folder(), "quit-1.dng"), writeDng(folder(), "quit-2.dng"),
                                           writeDng(folder(), "quit-3.dng")};
    const fs::path home = folder() / "quitting-home";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home.string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    for (const std::string& raw : raws) arguments << QString::fromStdString(raw);
    process.start(QStringLiteral(LUMIVANT_QUIT_AFTER_CLOSING_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForFinished(300000));
    const std::string output = process.readAll().toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(process.exitCode(), 0) << output;
    EXPECT_EQ(output.find("Background work still running at exit"), std::string::npos) << output;
    EXPECT_EQ(output.find("*ERROR*"), std::string::npos) << output;

    // The same place below the other data home as this process's catalog.
    const fs::path catalogBelowHome = fs::relative(paths::catalogDir(), std::getenv("XDG_DATA_HOME"));
    const CatalogRepository quitting((home / catalogBelowHome).string());
    ASSERT_TRUE(quitting.isOpen());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(raws[i]);
        const std::optional<CatalogEntry> entry = quitting.findEntryByPath(raws[i]);
        ASSERT_TRUE(entry.has_value());
        const std::optional<EditSettings> edit = quitting.loadEntryEdit(entry->entryId);
        ASSERT_TRUE(edit.has_value());
        EXPECT_EQ(edit->state.bloom_options.impact.value, 10.0f + i);
        const std::optional<cv::Mat> preview = quitting.loadEntryPreview(entry->entryId, preview_job::slot);
        ASSERT_TRUE(preview.has_value()) << "the wait before exit let the preview be stored";
        EXPECT_EQ(preview->size(), cv::Size(256, 192));
        EXPECT_GT(cv::mean(*preview)[1], 5.0) << "a whole picture, not black";
    }
}

// A quit with a document still open whose render is mid-step (its decode held at a gate): the
// exit's wait stops the document's renderer and returns only once its step has ended and the
// renderer is gone, so that the services exit destroys outlive it.
TEST_F(Closing, TheExitWaitsForTheRunningRenderOfADocumentStillOpen) {
    Gate& decode = probe->hold(kDecodeStep);
    session().openImages({writeTestJpeg(folder(), "open-at-exit.jpg")}, "");
    decode.waitForWaiting(1);
    const std::weak_ptr<Renderer> renderer = current().renderer;
    std::thread opener([&decode] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // past the wait's first round
        decode.open();
    });
    ConsoleCapture console;
    EXPECT_TRUE(waitForBackgroundWorkBeforeExit(std::chrono::seconds(30)));
    EXPECT_TRUE(renderer.expired()) << "the exit went on while a document's render ran";
    opener.join();
    EXPECT_NE(console.text().find("Waiting at exit for renders and background work"), std::string::npos)
        << console.text();
}

// A quit with a document still open whose render is mid-step: the exit stops the document's
// renderer before it waits for the program's other work, which counts the render's jobs too. The
// held step is let go only once its renderer is told to stop, so an exit that waited for the other
// work first would wait for it to its bound.
TEST_F(Closing, TheExitStopsTheRenderOfADocumentStillOpenBeforeWaitingForTheOtherWork) {
    Gate& decode = probe->hold(kDecodeStep);
    session().openImages({writeTestJpeg(folder(), "stopped-at-exit.jpg")}, "");
    decode.waitForWaiting(1);
    std::thread opener([&decode, renderer = current().renderer]() mutable {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!renderer->isStopped() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        renderer.reset();
        decode.open();
    });
    const bool idle = waitForBackgroundWorkBeforeExit(std::chrono::seconds(20));
    opener.join();
    EXPECT_TRUE(idle) << "the exit waited for the work of a render it had not stopped yet";
}

// An open image renamed in its folder: the document follows the file (found by its identity on the
// disk) and its edit is stored for the renamed file, the user told; one deleted: the user is told
// and its edit is kept under its old name. Both while open (the watcher) and just before closing.
TEST_F(Closing, AnOpenImageRenamedOrDeletedKeepsItsEditWhereTheUserCanFindIt) {
    const struct {
        const char* what;
        bool pumpBeforeClosing; // the watcher's news handled before closing, or closing finds it
    } cases[] = {{"while open", true}, {"just before closing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notifications.clear();
        const fs::path place = folder() / (c.pumpBeforeClosing ? "open" : "closing");
        fs::create_directories(place);
        const std::string before = writeTestJpeg(place, "before.jpg");
        const std::string gone = writeTestJpeg(place, "gone.jpg");
        openEdited({before, gone});
        const std::string after = (place / "after.jpg").string();
        fs::rename(before, after);
        fs::remove(gone);
        if (c.pumpBeforeClosing) {
            ASSERT_TRUE(pumpUntil([&] { return notifications.size() >= 2; }, std::chrono::seconds(10)))
                << "nothing was said";
            EXPECT_EQ(session().documents()[0].path, after);
        }
        session().closeSession(true);
        EXPECT_EQ(notifications, (std::vector<std::string>{fileRenamedNotice(before, after), fileGoneNotice(gone)}));
        const std::optional<EditSettings> renamed = storedEditOf(after);
        ASSERT_TRUE(renamed.has_value()) << "the edit was not stored for the renamed file";
        EXPECT_EQ(renamed->state.bloom_options.impact.value, 10.0f);
        EXPECT_FALSE(storedEditOf(before).has_value());
        const std::optional<EditSettings> kept = storedEditOf(gone);
        ASSERT_TRUE(kept.has_value()) << "the edit of the deleted file was lost";
        EXPECT_EQ(kept->state.bloom_options.impact.value, 11.0f);
        EXPECT_EQ(paths, (std::vector<std::string>{after, gone}));
        paths.clear();
    }
}

// An open image written again in place (another program saving over it) and renamed afterwards is
// the same file: followed, its edit stored for the new name, never told deleted.
TEST_F(Closing, AnOpenImageWrittenAgainInPlaceThenRenamedIsFollowed) {
    const fs::path place = folder() / "written";
    fs::create_directories(place);
    const std::string before = writeTestJpeg(place, "saved.jpg");
    openEdited({before});
    std::ofstream(before, std::ios::binary | std::ios::app) << std::string(4096, '\0');
    const std::optional<fsutil::FileIdentity> written = fsutil::identityOf(before);
    const auto heard = [&] {
        const std::vector<fsutil::FileIdentity>& seen = session().documents()[0].pathIdentities;
        return !seen.empty() && seen.front() == written;
    };
    ASSERT_TRUE(pumpUntil(heard, std::chrono::seconds(10)))
        << "the write in place was not heard of";
    const std::string after = (place / "renamed.jpg").string();
    fs::rename(before, after);
    ASSERT_TRUE(pumpUntil([&] { return !notifications.empty(); }, std::chrono::seconds(10))) << "nothing was said";
    EXPECT_EQ(notifications, std::vector<std::string>{fileRenamedNotice(before, after)});
    session().closeSession(true);
    const std::optional<EditSettings> renamed = storedEditOf(after);
    ASSERT_TRUE(renamed.has_value()) << "the edit was not stored for the renamed file";
    EXPECT_EQ(renamed->state.bloom_options.impact.value, 10.0f);
}

// What the catalog keeps of a file (size, time, place on the disk) is brought up to date when the
// image is opened and when it is loaded anew after another program wrote it again: a later rename
// of its folder still knows it. It stayed as the file was when first met.
TEST_F(Closing, WhatTheCatalogKeepsOfAnOpenImageFollowsItsRewrite) {
    const fs::path place = folder() / "traces";
    fs::create_directories(place);
    const std::string path = writeTestJpeg(place, "kept.jpg");
    const auto kept = [&]() -> std::optional<FileTrace> {
        const std::vector<FileTrace> recorded = testCatalog().tracesRecordedIn(place.string());
        return recorded.size() == 1 ? std::optional<FileTrace>(recorded.front()) : std::nullopt;
    };
    testCatalog().getOrCreateEntryId(path);
    // Brought up to date here and now, where the program does it on a thread of its own.
    std::vector<std::vector<std::string>> asked;
    SessionServiceHooks hooks = catalogHooks();
    hooks.keepTracesCurrent = [&](const std::vector<std::string>& paths) {
        asked.push_back(paths);
        testCatalog().keepTracesCurrent(paths);
    };
    SessionServices::install(hooks);
    session().openImages({path}, "", {});
    EXPECT_EQ(asked, std::vector<std::vector<std::string>>{{path}});
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(4096, '\0');
    ASSERT_NE(kept(), traceOf(path));
    EXPECT_TRUE(pumpUntil([&] { return asked.size() == 2; }, std::chrono::seconds(20))) << "not loaded anew";
    EXPECT_EQ(asked.back(), std::vector<std::string>{path});
    EXPECT_EQ(kept(), traceOf(path)) << "the catalog keeps the file as it was before it was written again";
    session().closeSession(true);
}

// The folder above two open edited images renamed (its parent or one further up) or deleted:
// the documents follow the folder, their edits are stored under the new paths and what the catalog
// kept under the old ones (a snapshot) moves along, the user told once for the folder; deleted, the
// user is told once and the edits stay under the old paths.
// Both while open (the watcher of the folders) and just before closing.
TEST_F(Closing, OpenImagesFollowTheirFolderAndAreToldOnceWhenItIsGone) {
    const struct {
        const char* what;
        const char* changed;  // the folder renamed or deleted, under the case's folder
        const char* newName;  // its new name; empty: deleted
        bool pumpBeforeClosing;
    } cases[] = {
        {"parent renamed while open", "photos/trip", "journey", true},
        {"ancestor renamed just before closing", "photos", "pictures", false},
        {"parent deleted while open", "photos/trip", "", true},
        {"ancestor deleted just before closing", "photos", "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notifications.clear();
        paths.clear();
        const fs::path root = folder() / ("folders" + std::to_string(++n));
        const fs::path place = root / "photos" / "trip";
        fs::create_directories(place);
        const std::vector<std::string> images = {writeTestJpeg(place, "a.jpg"), writeTestJpeg(place, "b.jpg")};
        // Kept in the catalog under the image's path from an earlier visit.
        ASSERT_FALSE(
            testCatalog().createSnapshot(testCatalog().getOrCreateEntryId(images[0]), "earlier", EditSettings{}).empty());
        openEdited(images);
        const fs::path changed = root / c.changed;
        const bool renamed = *c.newName != '\0';
        const fs::path renamedTo = changed.parent_path() / c.newName;
        if (renamed) {
            fs::rename(changed, renamedTo);
        } else {
            fs::remove_all(changed);
        }
        if (c.pumpBeforeClosing) {
            ASSERT_TRUE(pumpUntil([&] { return !notifications.empty(); }, std::chrono::seconds(10)))
                << "nothing was said";
        }
        session().closeSession(true);
        std::vector<std::string> stored = images;
        if (renamed) {
            for (std::string& path : stored) path = renamedTo.string() + path.substr(changed.string().size());
            EXPECT_EQ(notifications, (std::vector<std::string>{folderRenamedNotice(changed, renamedTo)}));
        } else {
            EXPECT_EQ(notifications, (std::vector<std::string>{folderGoneNotice(changed)}));
        }
        for (std::size_t i = 0; i < images.size(); ++i) {
            const std::optional<EditSettings> edit = storedEditOf(stored[i]);
            ASSERT_TRUE(edit.has_value()) << "no edit stored under " << stored[i];
            EXPECT_EQ(edit->state.bloom_options.impact.value, 10.0f + static_cast<float>(i));
            if (renamed) {
                EXPECT_FALSE(testCatalog().findEntryByPath(images[i]).has_value()) << images[i];
            }
        }
        const std::optional<CatalogEntry> entry = testCatalog().findEntryByPath(stored[0]);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(testCatalog().listSnapshots(entry->entryId).size(), 1u) << "the snapshot stayed behind";
        EXPECT_EQ(paths, stored);
    }
}

// --- The stored film picture (preview slot 2) -----------------------------------------------------

// The preview store's files.
std::set<fs::path> storedPictureFiles() {
    std::set<fs::path> files;
    for (const auto& file : fs::recursive_directory_iterator(testCatalog().manager().previewStore().root())) {
        if (file.path().extension() == ".webp") files.insert(file.path());
    }
    return files;
}

// The entries whose slot 2 names the blob.
int entriesShowing(const fs::path& blob) {
    return testCatalog().manager().database()->queryInt(
        "SELECT COUNT(*) FROM entries WHERE preview2_blob_id = '" + blob.stem().string() + "'", -1);
}

cv::Mat bgrOf(const QImage& picture) { return filmed_preview::toStored(picture); }

// The picture as the catalog stores it and reads it back (WebP at the preview quality).
cv::Mat storedAndReadBack(const QImage& picture) {
    const std::vector<std::uint8_t> bytes = encodeWebp(bgrOf(picture), PreviewOptions{}.quality);
    return decodeWebp(bytes, false).value_or(cv::Mat());
}

// Mean difference of two pictures of one size, in levels.
double levelsApart(const cv::Mat& a, const cv::Mat& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size()) return 255.0;
    const cv::Scalar mean = cv::mean(cv::abs(a - b) + cv::abs(b - a));
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// What closing does with slot 2: nothing while the catalog holds the picture of the stored edit,
// else the picture at hand of the stored edit, else one filmed with the stored edit where the
// picture at hand shows what the catalog leaves out.
TEST(FilmedPreviewAtClosing, WritesOnlyWhatTheCatalogLacksAndOnlyOfTheStoredEdit) {
    using filmed_preview::AtClosing;
    using filmed_preview::PictureAtHand;
    const struct {
        bool catalogHoldsOne;
        PictureAtHand picture;
        AtClosing expected;
    } cases[] = {
        {true, PictureAtHand::none, AtClosing::leave},
        {true, PictureAtHand::ofTheStoredEdit, AtClosing::leave},
        {true, PictureAtHand::ofWhatIsNotStored, AtClosing::leave},
        {false, PictureAtHand::none, AtClosing::leave},
        {false, PictureAtHand::ofTheStoredEdit, AtClosing::store},
        {false, PictureAtHand::ofWhatIsNotStored, AtClosing::film},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filmed_preview::atClosing(c.catalogHoldsOne, c.picture), c.expected)
            << c.catalogHoldsOne << " " << static_cast<int>(c.picture);
    }
}

// An image given a look whose grain is drawn afresh for each picture, then opened and closed
// unchanged four times: the first close stores one picture, which the entry names; the others add
// no file and the entry still names it.
TEST_F(Closing, AnImageClosedUnchangedAddsNoStoredPicture) {
    const std::string path = writeTestJpeg(folder(), "grain.jpg");
    session().openImages({path}, "");
    states::Grain grain = current().editSettings.state.grain_options;
    grain.enabled = true;
    session().setGrain(grain, true, false);
    settle();
    ASSERT_FALSE(current().renderer->currentWholeFilmPicture().image.isNull());
    const std::set<fs::path> before = storedPictureFiles();
    session().closeSession(true);
    ASSERT_TRUE(session().waitForBackgroundWork(std::chrono::seconds(120)));
    std::set<fs::path> added;
    std::ranges::set_difference(storedPictureFiles(), before, std::inserter(added, added.end()));
    ASSERT_EQ(added.size(), 1u);
    const fs::path picture = *added.begin();
    ASSERT_EQ(entriesShowing(picture), 1);
    for (int close = 1; close <= 4; ++close) {
        SCOPED_TRACE("unchanged close " + std::to_string(close));
        session().openImages({path}, "");
        settle();
        session().closeSession(true);
        ASSERT_TRUE(session().waitForBackgroundWork(std::chrono::seconds(120)));
        std::set<fs::path> now;
        std::ranges::set_difference(storedPictureFiles(), before, std::inserter(now, now.end()));
        EXPECT_EQ(now, added) << "an unchanged image stored another picture";
        EXPECT_EQ(entriesShowing(picture), 1) << "the entry let the picture of its unchanged edit go";
    }
}

// The perspective is not stored: an image closed with one opens again without it, and the first
// picture it shows (the stored one) is the reopened edit's, not the perspective's.
TEST_F(Closing, AnImageClosedWithAPerspectiveFirstShowsTheEditItOpensWith) {
    const std::string path = writeTestJpeg(folder(), "perspective.jpg");
    session().openImages({path}, "");
    CropSettings crop;
    crop.enabled = true;
    crop.perspective = {true, {{0.0, 0.0}, {1.0, 0.25}, {0.8, 1.0}, {0.1, 0.85}}};
    session().setCropSettings(crop, CropSetFlags{.markModified = true});
    settle();
    const QImage withPerspective = current().renderer->currentWholeFilmPicture().image;
    ASSERT_FALSE(withPerspective.isNull());
    session().closeSession(true);
    ASSERT_TRUE(session().waitForBackgroundWork(std::chrono::seconds(120)));

    session().openImages({path}, "");
    ASSERT_FALSE(current().editSettings.crop.perspective.enabled) << "the reopened edit has a perspective";
    const QImage first = session().currentFilmedPreview();
    ASSERT_FALSE(first.isNull()) << "the reopened image has no stored picture to show first";
    settle();
    const QImage own = current().renderer->currentWholeFilmPicture().image;
    ASSERT_FALSE(own.isNull());
    EXPECT_GT(levelsApart(storedAndReadBack(own), storedAndReadBack(withPerspective)), 10.0)
        << "the perspective changed too little to tell";
    const double fromOwn = levelsApart(bgrOf(first), storedAndReadBack(own));
    EXPECT_LT(fromOwn, 1.0) << "the first picture is not the reopened edit's ("
                            << levelsApart(bgrOf(first), storedAndReadBack(withPerspective))
                            << " levels from the perspective's)";
}

} // namespace
