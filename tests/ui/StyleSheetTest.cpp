// The style sheet: variable substitution (a table over the shipped variables block and small
// sheets of its own), reading a sheet file, and the shipped ":/desktop.qss" itself.
#include "ui/widgets/StyleSheet.h"

#include "UiTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QResource>

#include <gtest/gtest.h>

#include <fstream>

using namespace lumivant;

namespace {

// The console.has check looks for this text in the rows of WholeSheets marked noBlockMessage. The
// other rows and the rules table demand that nothing at all is printed.
const std::string kNoBlock = "No VARIABLES_BEGIN/END section found in QSS";

// The shipped sheet as stored: bytes of the resource, not substituted.
QByteArray shippedBytes() {
    // Opened without QIODevice::Text, so CR LF pairs arrive as stored. The line-ending counts and
    // the CR LF strings built below depend on that.
    QFile file(QStringLiteral(":/desktop.qss"));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed open the caller gets an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The shipped comment with its variables block, as the start of a test sheet.
QString shippedBlock() {
    const QString text = QString::fromUtf8(shippedBytes());
    // The text is cut at the first VARIABLES_END and the marker, line end and comment close are
    // put back by hand. The tail is then exactly the string afterBlock looks for, whatever follows
    // the marker in the shipped sheet.
    const qsizetype end = text.indexOf(QStringLiteral("VARIABLES_END"));
    EXPECT_GT(end, 0);
    return text.left(end) + QStringLiteral("VARIABLES_END\r\n*/\r\n");
}

// What follows the first VARIABLES_END of a substituted sheet.
QString afterBlock(const QString& sheet) {
    const QString end = QStringLiteral("VARIABLES_END\r\n*/\r\n");
    const qsizetype at = sheet.indexOf(end);
    // Without the marker the whole sheet comes back, so the comparison fails and prints everything
    // that was produced.
    return at < 0 ? sheet : sheet.mid(at + end.size());
}

} // namespace

// Each row is appended to the shipped block, so the expected colours are the shipped ones:
// changing _var_Panel, _var_PanelHeader or a _var_ListItem_Primary value in the sheet means
// changing this table too.
TEST(StyleSheetSubstitution, RulesAfterTheShippedBlock) {
    test::styledApplication();
    struct Case {
        const char* name;
        QString rules;
        QString expected;
    };
    // The shipped block defines _var_ListItem_Primary_Sel twice, first as rgb(17, 17, 17) and
    // later as rgb(255, 255, 255), so the first row must give 255. A plain text replacement of
    // _var_Panel would turn _var_PanelHeader into "rgb(42, 42, 42)Header"; the rows with longer
    // and glued names catch that. The underscore counts as a word character, so x_var_Panel is one
    // word and is left alone.
    const Case cases[] = {
        {"a name defined twice takes its later value", "QLabel { color: _var_ListItem_Primary_Sel; }",
         "QLabel { color: rgb(255, 255, 255); }"},
        {"a name that begins another is never replaced inside it",
         "a { background: _var_Panel; border-color: _var_PanelHeader; }",
         "a { background: rgb(42, 42, 42); border-color: rgb(55, 55, 55); }"},
        {"the shorter and the longer list-item names",
         "b { color: _var_ListItem_Primary; size: _var_ListItem_Primary_Size; }",
         "b { color: rgb(159, 159, 159); size: 10px; }"},
        {"an undefined name stays", "c { color: _var_Undefined; }", "c { color: _var_Undefined; }"},
        {"a definition outside the block is not read", "_var_Outside = red\r\nd { color: _var_Outside; }",
         "_var_Outside = red\r\nd { color: _var_Outside; }"},
        {"a second block defines nothing but its lines are rewritten",
         "/* VARIABLES_BEGIN\r\n_var_Panel = red\r\nVARIABLES_END */\r\ne { color: _var_Panel; }",
         "/* VARIABLES_BEGIN\r\nrgb(42, 42, 42) = red\r\nVARIABLES_END */\r\ne { color: rgb(42, 42, 42); }"},
        {"a name glued to a word character is no use", "f { color: x_var_Panel; y: _var_Panelx; }",
         "f { color: x_var_Panel; y: _var_Panelx; }"},
    };
    const QString block = shippedBlock();
    for (const Case& c : cases) {
        // A new capture for each row, made before the call, so that output is charged to the row
        // that caused it.
        const test::ConsoleCapture console;
        const QString result = substituteStyleSheetVariables(block + c.rules);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(afterBlock(result).toStdString(), c.expected.toStdString()) << c.name;
        // Undefined names and a second block must be passed over silently, not just left in place.
        EXPECT_EQ(console.ownLines(), "") << c.name;
    }
}

// Here the block itself is part of the expected text. That shows a detail the rules table cuts
// off: names are replaced on their own definition lines too, so "_var_Y=8px" becomes "8px=8px".
TEST(StyleSheetSubstitution, WholeSheets) {
    test::styledApplication();
    struct Case {
        const char* name;
        QString sheet;
        QString expected;
        // True where no complete block can be found. Those rows expect the sheet back unchanged
        // together with the message.
        bool noBlockMessage;
    };
    // In the first chained row _var_A becomes _var_B everywhere, then _var_B becomes red, so both
    // definition lines end as "red = red". In the reverse row _var_A is already done when _var_B
    // is replaced by its value "_var_A", and no second pass follows, so that name stays in the
    // result. For the upper-case row, 'B' (66) sorts before 'a' (97): _var_B is handled first and
    // the _var_B brought in by _var_a remains.
    const Case cases[] = {
        {"a carriage return and blanks after the value are dropped",
         "VARIABLES_BEGIN\r\n_var_X = rgb(1, 2, 3) \r\nVARIABLES_END\r\nQLabel { color: _var_X; }",
         "VARIABLES_BEGIN\r\nrgb(1, 2, 3) = rgb(1, 2, 3) \r\nVARIABLES_END\r\nQLabel { color: rgb(1, 2, 3); }", false},
        {"no blanks around the equals sign", "VARIABLES_BEGIN _var_Y=8px VARIABLES_END\ng { size: _var_Y; }",
         "VARIABLES_BEGIN 8px=8px VARIABLES_END\ng { size: 8px; }", false},
        // Names go in ascending order: a later name is replaced inside an earlier one's value...
        {"a value naming a later variable", "VARIABLES_BEGIN\n_var_A = _var_B\n_var_B = red\nVARIABLES_END\nx: _var_A;",
         "VARIABLES_BEGIN\nred = red\nred = red\nVARIABLES_END\nx: red;", false},
        // ...an earlier one is not.
        {"a value naming an earlier variable",
         "VARIABLES_BEGIN\n_var_B = _var_A\n_var_A = red\nVARIABLES_END\nx: _var_B;",
         "VARIABLES_BEGIN\n_var_A = red\nred = red\nVARIABLES_END\nx: _var_A;", false},
        {"upper case sorts before lower case",
         "VARIABLES_BEGIN\n_var_a = _var_B\n_var_B = blue\nVARIABLES_END\nx: _var_a;",
         "VARIABLES_BEGIN\n_var_B = blue\nblue = blue\nVARIABLES_END\nx: _var_B;", false},
        {"no VARIABLES_END", "VARIABLES_BEGIN\n_var_A = red\nx: _var_A;", "VARIABLES_BEGIN\n_var_A = red\nx: _var_A;",
         true},
        {"VARIABLES_END only before VARIABLES_BEGIN", "VARIABLES_END\nVARIABLES_BEGIN\n_var_A = red\nx: _var_A;",
         "VARIABLES_END\nVARIABLES_BEGIN\n_var_A = red\nx: _var_A;", true},
        {"no block at all", "QLabel { color: red; }", "QLabel { color: red; }", true},
    };
    for (const Case& c : cases) {
        // Taken before the call under test, since the message is printed while the substitution
        // runs.
        const test::ConsoleCapture console;
        EXPECT_EQ(substituteStyleSheetVariables(c.sheet).toStdString(), c.expected.toStdString()) << c.name;
        if (c.noBlockMessage) {
            EXPECT_TRUE(console.has(kNoBlock)) << c.name;
        } else {
            EXPECT_EQ(console.ownLines(), "") << c.name;
        }
    }
}

TEST(StyleSheetFile, AFileIsReadAsTextAndSubstitutedAnUnreadableOneGivesNothing) {
    test::styledApplication();
    const auto dir = test::makeTempDir("style-sheet");
    const auto path = dir / "sheet.qss";
    // Binary mode keeps the written CR LF as it is on every platform. The stream is a temporary,
    // so it is flushed and closed at the end of this statement, before the file is read back.
    std::ofstream(path, std::ios::binary) << "/*\r\nVARIABLES_BEGIN\r\n_var_C = rgb(9, 9, 9)\r\nVARIABLES_END\r\n*/\r\n"
                                             "QLabel { color: _var_C; }\r\n";
    {
        // The inner braces end this capture before the second one starts, so the two halves of the
        // test do not share output.
        const test::ConsoleCapture console;
        // The expected text has bare LF although the file holds CR LF: reading as text drops the
        // carriage returns before the substitution result is returned.
        EXPECT_EQ(
            readStyleSheetFile(QString::fromStdString(path.string())).toStdString(),
            "/*\nVARIABLES_BEGIN\nrgb(9, 9, 9) = rgb(9, 9, 9)\nVARIABLES_END\n*/\nQLabel { color: rgb(9, 9, 9); }\n");
        EXPECT_EQ(console.ownLines(), "");
    }
    // A name in the new folder that was never written, so opening it must fail.
    const QString missing = QString::fromStdString((dir / "missing.qss").string());
    const test::ConsoleCapture console;
    // QString() equals any empty string, so this shows that the result is empty, not that it is
    // null.
    EXPECT_EQ(readStyleSheetFile(missing), QString());
    EXPECT_TRUE(console.has("Failed to load QSS: " + missing.toStdString()));
}

TEST(ShippedStyleSheet, IsCompressedCrLfTextWithTheVariablesOfTheBlock) {
    test::styledApplication();
    // Asks the resource entry itself. Reading through QFile, as shippedBytes does, gives the
    // unpacked bytes and would not show how they are stored.
    EXPECT_NE(QResource(QStringLiteral(":/desktop.qss")).compressionAlgorithm(), QResource::NoCompression);
    const QByteArray bytes = shippedBytes();
    // Stops here on an empty sheet, because the comparisons that follow would all hold for zero
    // bytes.
    ASSERT_FALSE(bytes.isEmpty());
    // Bytes that are not valid UTF-8 decode to a replacement character, which encodes to other
    // bytes, so only well-formed input survives the round trip.
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "UTF-8";
    // Equal counts here rule out a lone LF, and the next line rules out a lone CR. Both are needed
    // for a sheet with pure CR LF endings.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "every line ends in CR LF";
    EXPECT_EQ(bytes.count("\r"), bytes.count("\r\n"));

    // The block, definition by definition, in file order.
    const QString block = shippedBlock();
    // A list and not a map, so that order and repeated names are kept for the comparison.
    QStringList definitions;
    // The carriage return is matched outside the two captures, so the collected definitions carry
    // no line ending. Lines without the exact " = " form are not collected and would show up as
    // missing.
    static const QRegularExpression line(QStringLiteral(R"(^(_var_\w+) = (.+)\r$)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(block); it.hasNext();) {
        const auto match = it.next();
        definitions << match.captured(1) + QStringLiteral(" = ") + match.captured(2);
    }
    // The comparison is exact in order and number: 23 definitions of 22 names.
    // _var_ListItem_Primary_Sel must appear twice with the 255 value later, as the first row of
    // the rules table relies on it.
    const QStringList expected{"_var_WorkspaceUnderlay = rgb(28, 28, 28)",
                               "_var_Panel = rgb(42, 42, 42)",
                               "_var_PanelHeader = rgb(55, 55, 55)",
                               "_var_Button_Bg_Normal = rgb(26, 26, 26)",
                               "_var_Button_Bg_Hover = rgb(0, 0, 0)",
                               "_var_Button_Fg_Normal = rgb(235, 235, 235)",
                               "_var_Button_Fg_Hover = rgb(255, 255, 255)",
                               "_var_ButtonOff_Bg_Normal = rgb(34, 34, 34)",
                               "_var_ButtonOff_Bg_Hover = rgb(26, 26, 26)",
                               "_var_ButtonOff_Fg_Normal = rgb(146, 146, 146)",
                               "_var_ButtonOff_Fg_Hover = rgb(235, 235, 235)",
                               "_var_ListItem_Primary_Sel = rgb(17, 17, 17)",
                               "_var_ListItem_Primary = rgb(159, 159, 159)",
                               "_var_ListItem_Primary_Sel = rgb(255, 255, 255)",
                               "_var_ListItem_Primary_Size = 10px",
                               "_var_ListItem_Primary_BiggerSize = 12px",
                               "_var_ListItem_Secondary = rgb(126, 126, 126)",
                               "_var_ListItem_Secondary_Size = 10px",
                               "_var_ListItem_Film = rgb(0, 143, 193)",
                               "_var_ListItem_Film_Size = 10px",
                               "_var_ListItem_Film_Sel = rgb(3, 189, 255)",
                               "_var_ToolTexts = rgb(181, 181, 181)",
                               "_var_ToolTexts_Pressed = rgb(235, 235, 235)"};
    EXPECT_EQ(definitions, expected);
}

TEST(ShippedStyleSheet, LoadsWithEveryNameReplacedAndParses) {
    QApplication& app = test::styledApplication();
    // The load has to come first, since appStyleSheet is then asked for its result.
    loadAppStyleSheet();
    const QString sheet = appStyleSheet();
    // An empty sheet would pass both "does not contain" checks below, so the test ends here in
    // that case.
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_FALSE(sheet.contains(QStringLiteral("_var_"))) << "every name used is defined, the block rewritten too";
    EXPECT_FALSE(sheet.contains(QLatin1Char('\r'))) << "read as text";
    // The value of _var_WorkspaceUnderlay, found here behind a property name. This proves
    // replacement inside a rule and not just in the block.
    EXPECT_TRUE(sheet.contains(QStringLiteral("background-color: rgb(28, 28, 28)")));

    // Set up before the sheet is applied, so that warnings from parsing it are recorded.
    test::MessageRecorder messages;
    // The sheet is emptied first so that the next call applies it afresh.
    app.setStyleSheet(QString());
    app.setStyleSheet(sheet);
    QPushButton button(QStringLiteral("x"));
    // The button is never shown, so polishing is forced here; this makes the style look up its
    // rules for a real widget before the messages are examined.
    button.ensurePolished();
    // Each message becomes a failure of its own, whatever its type.
    for (const auto& [type, text] : messages.all()) {
        ADD_FAILURE() << "Qt message while applying the sheet: " << text;
    }
}

TEST(ShippedStyleSheet, EveryPictureItNamesExistsAtOneAndTwoTimesTheSize) {
    test::styledApplication();
    loadAppStyleSheet();
    // Captures the resource path without ".png", so the @2x name can be built from the same base.
    // The class [^)] keeps a match inside one url(...).
    static const QRegularExpression url(QStringLiteral(R"(url\((:/[^)]+)\.png\))"));
    // Filled with distinct bases in order of first use. The sum checked after the loop is 120 + 4
    // + 4 + 4 + 10 = 142, so adding or dropping a picture in the sheet means adjusting it.
    QStringList pictures;
    for (auto it = url.globalMatch(appStyleSheet()); it.hasNext();) {
        const QString base = it.next().captured(1);
        // A picture may be named by several rules; counting it twice would upset the total.
        if (!pictures.contains(base)) pictures << base;
    }
    // 11 + 13 icon buttons in five states, the badge in four, the knob in four, two arrows plain
    // and pressed, two controls in five.
    EXPECT_EQ(pictures.size(), 24 * 5 + 4 + 4 + 2 * 2 + 2 * 5);
    for (const QString& base : pictures) {
        const QImage one(base + QStringLiteral(".png"));
        const QImage two(base + QStringLiteral("@2x.png"));
        // These asserts must precede the size check: a null image measures 0 x 0, and two missing
        // pictures would satisfy "twice the size".
        ASSERT_FALSE(one.isNull()) << base.toStdString();
        ASSERT_FALSE(two.isNull()) << base.toStdString();
        EXPECT_EQ(two.size(), one.size() * 2) << base.toStdString();
    }
    // The ratio alone would accept a pair that is wrong in the same proportion, so three pictures
    // are pinned to absolute sizes. With the loop above, the 22 x 22 button must have a 44 x 44
    // partner.
    EXPECT_EQ(QImage(QStringLiteral(":/icons/22/resetButton.png")).size(), QSize(22, 22));
    EXPECT_EQ(QImage(QStringLiteral(":/icons/44/undoButton.png")).size(), QSize(44, 44));
    EXPECT_EQ(QImage(QStringLiteral(":/buttons/btnCropOffNormal.png")).size(), QSize(20, 20));
}
