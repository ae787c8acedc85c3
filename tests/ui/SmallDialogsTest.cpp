// The metadata, preset-information and one-line dialogs, shown for real: their rows, buttons,
// keys and results.
#include "ui/MetadataDialog.h"
#include "ui/PresetInfoDialog.h"
#include "ui/StringEditDialog.h"

#include "imaging/ImageDataCache.h"

#include "ControlsTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

using namespace lumivant;
using test::buttonWithText;
using test::execWith;

namespace {

// Row name (without its colon) → value, as the form shows them.
std::map<QString, QString> rows(const QDialog& dialog) {
    // A map sorts by row name, so comparing it checks which rows exist and their values, not their
    // order on screen.
    std::map<QString, QString> shown;
    const QFormLayout* form = dialog.findChild<QFormLayout*>();
    // A dialog without a form layout gives an empty map, so the caller's comparison fails instead
    // of dereferencing null.
    for (int i = 0; form != nullptr && i < form->rowCount(); ++i) {
        auto* name = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        // Both columns must hold a QLabel in every row, because the casts are used directly below.
        auto* value = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::FieldRole)->widget());
        // Drops the last character, so "Camera:" becomes the key "Camera".
        shown[name->text().chopped(1)] = value->text();
    }
    return shown;
}

} // namespace

TEST(MetadataDialog, RowsByTheRowRule) {
    test::controlsApplication();
    // The cases cover what leaves a row out: ISO 0 gives no ISO row, and neither the default QSize
    // nor 6000 x 0 gives Dimensions. Camera joins make and model with a space, but either one
    // alone stands without it.
    struct Case {
        ImageMetadata metadata;
        QSize size;
        std::map<QString, QString> expected;
    } cases[] = {
        {{.make = "Fujifilm", .iso = 0, .focalLength = 35},
         {},
         {{"File", "a.jpg"}, {"Camera", "Fujifilm"}, {"Focal Length", "35 mm"}}},
        {{.make = "Nikon", .model = "Z6", .lens = "50mm f/1.8", .dateTimeOriginal = "2024:01:02 03:04:05",
          .iso = 400, .fNumber = "f/2.8", .exposureTime = "1/250"},
         {6000, 4000},
         {{"File", "a.jpg"}, {"Dimensions", "6000 x 4000"}, {"Camera", "Nikon Z6"}, {"Lens", "50mm f/1.8"},
          {"Date", "2024:01:02 03:04:05"}, {"ISO", "400"}, {"Aperture", "f/2.8"}, {"Shutter Speed", "1/250"}}},
        {{.model = "Z6"}, {6000, 0}, {{"File", "a.jpg"}, {"Camera", "Z6"}}},
    };
    for (const Case& c : cases) {
        MetadataDialog dialog(c.metadata, QStringLiteral("a.jpg"), c.size);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Metadata"));
        // Whole maps are compared, so an unexpected extra row fails as surely as a missing one.
        EXPECT_EQ(rows(dialog), c.expected);
        EXPECT_EQ(dialog.findChild<QFormLayout*>()->labelAlignment(), Qt::AlignRight);
    }
}

TEST(MetadataDialog, AnUnreadableFileOpensWithTheFieldsItGot) {
    test::controlsApplication();
    const auto dir = test::makeTempDir("lumivant-metadata-dialog");
    const auto notAnImage = dir / "notes.jpg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(notAnImage) << "these are words, not pixels";
    ImageMetadata read;
    {
        const test::ConsoleCapture quiet; // the reader's warning
        read = ImageDataCache::readMetadata(notAnImage.string());
    }
    MetadataDialog dialog(read, QStringLiteral("notes.jpg"), {});
    // The name comes from the constructor argument, not from the metadata, so this row remains
    // when nothing could be read.
    EXPECT_EQ(rows(dialog), (std::map<QString, QString>{{"File", "notes.jpg"}}));
    EXPECT_EQ(execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), QDialog::Rejected);
}

TEST(MetadataDialog, ValuesArePlainSelectableTextAndReturnDoesNothing) {
    test::controlsApplication();
    MetadataDialog dialog({.make = "<i>Evil</i>"}, QStringLiteral("<b>x.jpg"), {});
    // Picks out the labels by their angle bracket: the make and the file name. Under Qt's default
    // automatic format such text could be drawn as markup, hiding the tags.
    for (QLabel* value : dialog.findChildren<QLabel*>()) {
        if (value->text().contains(QLatin1Char('<'))) {
            EXPECT_EQ(value->textFormat(), Qt::PlainText);
            EXPECT_EQ(value->textInteractionFlags(), Qt::TextSelectableByMouse);
        }
    }
    EXPECT_EQ(rows(dialog)[QStringLiteral("File")], QStringLiteral("<b>x.jpg"));
    // 99 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so Return must have caused
    // neither result.
    EXPECT_EQ(execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Return); }, 3000), 99)
        << "Return does nothing";
    EXPECT_EQ(execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), QDialog::Rejected);
    EXPECT_EQ(
        execWith(dialog, [&] { QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Close")), Qt::LeftButton); }),
        QDialog::Rejected);
}

TEST(PresetInfoDialog, OkGivesTheFieldsEvenEmptyAndCancelRejects) {
    test::controlsApplication();
    {
        PresetInfoDialog dialog(QStringLiteral("Warm"), QStringLiteral("Ann"));
        EXPECT_EQ(dialog.presetName(), QStringLiteral("Warm"));
        EXPECT_EQ(dialog.authorName(), QStringLiteral("Ann"));
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // Stops the test here on a different count, since the next lines index the list.
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->text(), QStringLiteral("Preset name:"));
        EXPECT_EQ(labels[1]->text(), QStringLiteral("Author name:"));
        execWith(dialog, [&] {
            // Clearing happens while the dialog runs, so Ok is pressed with both fields blank and
            // must still accept.
            for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) edit->clear();
            QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Ok")), Qt::LeftButton);
        });
        EXPECT_TRUE(dialog.isAccepted());
        // Read after closing: the accessors must give the edited text, not the "Warm" and "Ann"
        // passed in. A null QString equals an empty one.
        EXPECT_EQ(dialog.presetName(), QString());
        EXPECT_EQ(dialog.authorName(), QString());
        EXPECT_EQ(dialog.windowTitle(), QString());
    }
    // A fresh dialog, so the acceptance above cannot carry over into the Cancel check.
    PresetInfoDialog dialog(QStringLiteral("Warm"), QStringLiteral("Ann"));
    execWith(dialog, [&] { QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Cancel")), Qt::LeftButton); });
    EXPECT_FALSE(dialog.isAccepted());
}

TEST(StringEditDialog, CancelLeftOfOkAndTheEditedText) {
    test::controlsApplication();
    StringEditDialog dialog(QStringLiteral("Project name:"), QStringLiteral("Trip"));
    execWith(dialog, [&] {
        QLineEdit* edit = dialog.findChild<QLineEdit*>();
        edit->setText(QStringLiteral("Trip 2"));
        // Positions are compared while the dialog is running, once its layout has placed the
        // buttons. x() is relative to the parent widget.
        EXPECT_LT(buttonWithText(dialog, QStringLiteral("Cancel"))->x(),
                  buttonWithText(dialog, QStringLiteral("Ok"))->x());
        EXPECT_EQ(buttonWithText(dialog, QStringLiteral("Ok"))->width(), 150);
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("Ok")), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.isAccepted());
    EXPECT_EQ(dialog.text(), QStringLiteral("Trip 2"));
}
