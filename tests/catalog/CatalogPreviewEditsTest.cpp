/*
 * Checks how edits stored in a catalog reach the preview loader. storedEditInCatalog goes from a
 * path to its entry and on to that entry's edit, and gives nothing if either is absent. Once
 * installCatalogEditLookup has run, loadPreviewImage called without an edit uses the stored one,
 * while an edit passed by the caller takes precedence. The image test compares pixels, so its
 * reference pictures have to be made before the lookup is installed.
 */
#include "catalog/CatalogRepository.h"
#include "catalog/CatalogManager.h"
#include "catalog/PreviewEdits.h"

#include "CatalogTestSupport.h"
#include "imaging/BayerDngFixture.h"
#include "imaging/PreviewImageTestSupport.h"
#include "imaging/PreviewImage.h"
#include "state/EditSettings.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

namespace lumivant {
namespace {

EditSettings brighterRawEdit() {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = 50;
    return edit;
}

TEST(CatalogRepository, TheApplicationCatalogIsOpenInThePrivateDataFolder) {
    // The instance is shared by the whole process, so this test only reads from it; an entry left
    // here would be met by later tests.
    CatalogRepository& catalog = CatalogRepository::instance();
    EXPECT_EQ(&catalog, &CatalogRepository::instance());
    EXPECT_TRUE(catalog.isOpen());
    EXPECT_TRUE(std::filesystem::exists(catalog.manager().catalogPath() + "/catalog.db"));
    EXPECT_FALSE(catalog.findEntryByPath(test::bayerDngFixture()).has_value());
    EXPECT_FALSE(catalog.loadEntryEdit(test::qtSha256Hex(test::bayerDngFixture())).has_value());
    EXPECT_FALSE(storedEditInCatalog(catalog, test::bayerDngFixture()).has_value());
}

TEST(CatalogPreviewEdits, TheStoredEditIsTheEntrysEdit) {
    const CatalogRepository catalog(test::freshCatalogFolder().string());
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry("/photos/edited.dng"), brighterRawEdit()));
    catalog.insertEntry("/photos/unedited.dng");

    const auto edited = storedEditInCatalog(catalog, "/photos/edited.dng");
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->lum_raw, brighterRawEdit().lum_raw);
    EXPECT_FALSE(storedEditInCatalog(catalog, "/photos/unedited.dng").has_value());
    // Without an entry there is no edit to load.
    EXPECT_FALSE(storedEditInCatalog(catalog, "/photos/EDITED.dng").has_value());
}

TEST(CatalogPreviewEdits, PreviewsOfCatalogFilesShowTheStoredRawTone) {
    const std::string dng = test::bayerDngFixture();
    const EditSettings brighter = brighterRawEdit();
    const test::ScopedStoredEditLookup restoreAfterwards(nullptr);
    const cv::Mat plain = loadPreviewImage(dng, 256, 256, false, nullptr).image;
    const cv::Mat toned = loadPreviewImage(dng, 256, 256, false, &brighter).image;
    ASSERT_FALSE(plain.empty());
    // If the exposure changed no pixel, plain and toned would be equal and the comparisons below
    // would pass whichever edit was used.
    ASSERT_GT(cv::norm(plain, toned, cv::NORM_INF), 0);

    const CatalogRepository catalog(test::freshCatalogFolder().string());
    installCatalogEditLookup(catalog);
    // The file has no entry yet, so the preview is still plain. Saving the edit turns the same
    // call's result into toned without installing the lookup again.
    EXPECT_EQ(cv::norm(loadPreviewImage(dng, 256, 256, false, nullptr).image, plain, cv::NORM_INF), 0);
    ASSERT_TRUE(catalog.saveEntryEdit(catalog.getOrCreateEntryId(dng), brighter));
    EXPECT_EQ(cv::norm(loadPreviewImage(dng, 256, 256, false, nullptr).image, toned, cv::NORM_INF), 0);
    // An edit of the caller's own: the catalog's edit is not used.
    const EditSettings neutral;
    EXPECT_EQ(cv::norm(loadPreviewImage(dng, 256, 256, false, &neutral).image, plain, cv::NORM_INF), 0);
}

} // namespace
} // namespace lumivant
