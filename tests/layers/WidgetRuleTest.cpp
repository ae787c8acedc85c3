// The session library holds no widget: what it has the person see goes up as news that the widget
// layer follows (GpuDeviceManager::waitSubject, the wait window). No file of session/ includes a
// header of Qt Widgets, however it is spelled, and the build gives the session library no include
// folder where one would be found: only the libraries that draw link Qt Widgets for their users.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace widget_rule {

namespace fs = std::filesystem;

const fs::path kSourceRoot = LUMIVANT_SOURCE_DIR;

// Qt Widgets' own header folder, among the include folders the build gives for it.
fs::path widgetHeaders() {
    std::istringstream folders(LUMIVANT_QT_WIDGETS_INCLUDES);
    for (std::string folder; std::getline(folders, folder, '|');) {
        if (fs::path(folder).filename() == "QtWidgets") return folder;
    }
    return {};
}

// The lines (from 1) of a source text that include a header of the folder `widgets`.
std::vector<int> widgetIncludes(const std::string& text, const fs::path& widgets) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<int> lines;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        std::string name = match[1];
        if (name.starts_with("QtWidgets/")) name.erase(0, std::string("QtWidgets/").size());
        if (name == "QtWidgets" || fs::is_regular_file(widgets / name)) lines.push_back(number);
    }
    return lines;
}

TEST(WidgetRule, AWidgetHeaderIsFoundHoweverItIsSpelled) {
    const fs::path widgets = widgetHeaders();
    ASSERT_TRUE(fs::is_regular_file(widgets / "QDialog")) << "Qt Widgets' headers not found: " << widgets;
    EXPECT_EQ(widgetIncludes("#include <QDialog>\n#include <QImage>\n", widgets), std::vector<int>{1});
    EXPECT_EQ(widgetIncludes("#include <QString>\n  #  include <QtWidgets/QLabel>\n", widgets), std::vector<int>{2});
    EXPECT_EQ(widgetIncludes("#include <qapplication.h>\n#include <QtWidgets>\n", widgets), (std::vector<int>{1, 2}));
    EXPECT_EQ(widgetIncludes("#include \"session/DeviceManager.h\"\n#include <QCoreApplication>\n", widgets),
              std::vector<int>{});
}

TEST(WidgetRule, NoFileOfTheSessionIncludesAWidget) {
    const fs::path widgets = widgetHeaders();
    std::vector<std::string> found;
    int read = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSourceRoot / "session")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        ++read;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (const int line : widgetIncludes(text.str(), widgets)) {
            found.push_back(fs::relative(entry.path(), kSourceRoot).generic_string() + ":" + std::to_string(line));
        }
    }
    EXPECT_GT(read, 20) << "the session's sources were not found below " << kSourceRoot;
    EXPECT_TRUE(found.empty()) << "widgets in the session library: " << testing::PrintToString(found);
}

// The compiler and the include folders and language the build gives the sources of `library`
// (its first compile command); no compiler when the build lists none.
std::vector<std::string> compileSettingOf(const std::string& library) {
    QFile file(QString::fromStdString((fs::path(LUMIVANT_BINARY_DIR) / "compile_commands.json").string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const std::string objects = "/" + library + ".dir/";
    for (const QJsonValue entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const std::string command = entry["command"].toString().toStdString();
        if (command.find(objects) == std::string::npos) continue;
        std::istringstream words(command);
        std::vector<std::string> setting;
        std::string word;
        words >> word;
        setting.push_back(word);
        while (words >> word) {
            if (word.starts_with("-I") || word.starts_with("-std=")) setting.push_back(word);
            if (word == "-isystem" && words >> word) setting.push_back("-isystem" + word);
        }
        return setting;
    }
    return {};
}

// Whether a source of the one line `#include <header>` compiles with `setting`.
bool includeCompiles(const std::vector<std::string>& setting, const std::string& header) {
    const fs::path source = fs::path(testing::TempDir()) / ("widget_rule_" + header + ".cpp");
    std::ofstream(source) << "#include <" << header << ">\n";
    std::string command;
    for (const std::string& word : setting) command += "'" + word + "' ";
    command += "-fsyntax-only '" + source.string() + "' > /dev/null 2>&1";
    const bool compiles = std::system(command.c_str()) == 0;
    fs::remove(source);
    return compiles;
}

TEST(WidgetRule, AWidgetHeaderDoesNotCompileInTheSessionLibrary) {
    const std::vector<std::string> setting = compileSettingOf("lumivant_session");
    ASSERT_FALSE(setting.empty()) << "no compile command of lumivant_session below " << LUMIVANT_BINARY_DIR;
    // Qt Gui's (the session draws images) and Qt Widgets' version headers: nothing else to compile.
    EXPECT_TRUE(includeCompiles(setting, "QtGuiVersion")) << "the session's compile setting was not read whole";
    EXPECT_FALSE(includeCompiles(setting, "QtWidgetsVersion") || includeCompiles(setting, "QWidget"))
        << "Qt Widgets' headers are on the session's include path: a library it links gives them to its users";
}

} // namespace widget_rule
