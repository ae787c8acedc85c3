#include "catalog/CatalogRepository.h"
#include "catalog/PreviewEdits.h"

#include "imaging/BayerDngFixture.h"
#include "imaging/PreviewImageTestSupport.h"
#include "imaging/PreviewImage.h"
#include "state/EditSettings.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace lumivant {
namespace {

// A catalog with entries for some paths, some of them with a stored edit.
class TestCatalog : public CatalogRepository {
public:
    void add(std::int64_t id, const std::string& path, std::optional<EditSettings> edit) {
        entries_[path] = CatalogEntry{id, path};
        edits_[id] = std::move(edit);
    }
    std::optional<CatalogEntry> findEntryByPath(const std::string& path) const override {
        ++findCalls;
        const auto found = entries_.find(path);
        return found != entries_.end() ? std::optional(found->second) : std::nullopt;
    }
    std::optional<EditSettings> loadEntryEdit(const CatalogEntry& entry) const override {
        ++loadCalls;
        const auto found = edits_.find(entry.id);
        return found != edits_.end() ? found->second : std::nullopt;
    }
    mutable std::atomic<int> findCalls{0};
    mutable std::atomic<int> loadCalls{0};

private:
    std::map<std::string, CatalogEntry> entries_;
    std::map<std::int64_t, std::optional<EditSettings>> edits_;
};

EditSettings brighterRawEdit() {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = 50;
    return edit;
}

TEST(CatalogRepository, TheApplicationCatalogHasNoEntriesYet) {
    CatalogRepository& catalog = CatalogRepository::instance();
    EXPECT_EQ(&catalog, &CatalogRepository::instance());
    EXPECT_FALSE(catalog.findEntryByPath(test::bayerDngFixture()).has_value());
    EXPECT_FALSE(catalog.loadEntryEdit(CatalogEntry{1, test::bayerDngFixture()}).has_value());
    EXPECT_FALSE(storedEditInCatalog(catalog, test::bayerDngFixture()).has_value());
}

TEST(CatalogPreviewEdits, TheStoredEditIsTheEntrysEdit) {
    TestCatalog catalog;
    catalog.add(7, "/photos/edited.dng", brighterRawEdit());
    catalog.add(8, "/photos/unedited.dng", std::nullopt);

    const auto edited = storedEditInCatalog(catalog, "/photos/edited.dng");
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->lum_raw, brighterRawEdit().lum_raw);
    EXPECT_FALSE(storedEditInCatalog(catalog, "/photos/unedited.dng").has_value());
    EXPECT_EQ(catalog.loadCalls.load(), 2);
    // Without an entry there is no edit to load.
    EXPECT_FALSE(storedEditInCatalog(catalog, "/photos/EDITED.dng").has_value());
    EXPECT_EQ(catalog.findCalls.load(), 3);
    EXPECT_EQ(catalog.loadCalls.load(), 2);
}

TEST(CatalogPreviewEdits, PreviewsOfCatalogFilesShowTheStoredRawTone) {
    const std::string dng = test::bayerDngFixture();
    const EditSettings brighter = brighterRawEdit();
    const test::ScopedStoredEditLookup restoreAfterwards(nullptr);
    const cv::Mat plain = loadPreviewImage(dng, 256, 256, false, nullptr).image;
    const cv::Mat toned = loadPreviewImage(dng, 256, 256, false, &brighter).image;
    ASSERT_FALSE(plain.empty());
    ASSERT_GT(cv::norm(plain, toned, cv::NORM_INF), 0);

    TestCatalog catalog;
    installCatalogEditLookup(catalog);
    EXPECT_EQ(cv::norm(loadPreviewImage(dng, 256, 256, false, nullptr).image, plain, cv::NORM_INF), 0);
    EXPECT_EQ(catalog.findCalls.load(), 1);

    catalog.add(1, dng, brighter);
    EXPECT_EQ(cv::norm(loadPreviewImage(dng, 256, 256, false, nullptr).image, toned, cv::NORM_INF), 0);
    EXPECT_EQ(catalog.findCalls.load(), 2);
    EXPECT_EQ(catalog.loadCalls.load(), 1);
    // An edit of the caller's own: the catalog is not asked.
    const EditSettings neutral;
    EXPECT_EQ(cv::norm(loadPreviewImage(dng, 256, 256, false, &neutral).image, plain, cv::NORM_INF), 0);
    EXPECT_EQ(catalog.findCalls.load(), 2);
}

} // namespace
} // namespace lumivant
