// The session library holds no widget: what it has the person see goes up as news that the widget
// layer follows (GpuDeviceManager::waitSubject, the wait window). No file of session/ includes a
// header of Qt Widgets, however it is spelled.
#include <gtest/gtest.h>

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

} // namespace widget_rule
