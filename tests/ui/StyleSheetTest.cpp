#include "ui/widgets/StyleSheet.h"

#include <gtest/gtest.h>

using namespace lumivant;

TEST(StyleSheet, VariablesAreSubstitutedAndTheLaterDefinitionWins) {
    const QString sheet = QStringLiteral("/*\r\nVARIABLES_BEGIN\r\n_var_Sel = rgb(1, 1, 1)\r\n_var_Sel_Size=10px  \r\n"
                                         "_var_Sel =   rgb(2, 2, 2)\r\nVARIABLES_END\r\n*/\r\n"
                                         "QLabel { color: _var_Sel; font-size: _var_Sel_Size; }\r\n"
                                         "QMenu { color: _var_Unknown; }\r\n");
    const QString result = substituteStyleVariables(sheet);
    EXPECT_TRUE(result.contains(QStringLiteral("QLabel { color: rgb(2, 2, 2); font-size: 10px; }")))
        << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("color: _var_Unknown;"))) << "an undefined name stays";
    EXPECT_EQ(substituteStyleVariables(QStringLiteral("QLabel { color: red; }")), QStringLiteral("QLabel { color: red; }"));
}

TEST(StyleSheet, TheShippedSheetLoadsWithEveryVariableReplaced) {
    loadAppStyleSheet();
    const QString& sheet = appStyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    const QString rules = sheet.mid(sheet.indexOf(QStringLiteral("VARIABLES_END")));
    EXPECT_FALSE(rules.contains(QStringLiteral("_var_"))) << rules.toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("background-color: rgb(28, 28, 28)")));
}
