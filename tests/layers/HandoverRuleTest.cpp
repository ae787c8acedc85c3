// Work reaches another thread one way only, app/Handover.h, whose lock orders every hand-over for
// the thread checker: no other file of the program posts a queued call or an event. The command run
// queue posts its own kind of event on the GUI thread, in order with the input (it hands nothing
// between threads).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace handover_rule {

namespace fs = std::filesystem;

const fs::path kSourceRoot = LUMIVANT_SOURCE_DIR;

// The lines (from 1) of a source text that post a queued call or an event, comments left out.
std::vector<int> rawPosts(const std::string& text) {
    static const std::regex kPost(R"(Qt::QueuedConnection|Qt::BlockingQueuedConnection|\bpostEvent\s*\()");
    std::vector<int> lines;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string code = line.substr(0, line.find("//"));
        if (std::regex_search(code, kPost)) lines.push_back(number);
    }
    return lines;
}

TEST(HandoverRule, APostIsFoundWhereverItIsWrittenAndACommentIsNot) {
    EXPECT_EQ(rawPosts("QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);"), std::vector<int>{1});
    EXPECT_EQ(rawPosts("a();\n    QCoreApplication::postEvent(receiver, event);\n"), std::vector<int>{2});
    EXPECT_EQ(rawPosts("connect(a, &A::b, c, f,\n        Qt::BlockingQueuedConnection);"), std::vector<int>{2});
    EXPECT_EQ(rawPosts("// never Qt::QueuedConnection here\npostTo(this, f);"), std::vector<int>{});
}

TEST(HandoverRule, NoFileOfTheProgramPostsAroundTheHandover) {
    static const std::set<std::string> kAllowed{"app/Handover.h", "commands/CommandRunQueue.cpp"};
    static const std::set<std::string> kNotProgram{"tests", "bench", "tools", "scripts", "cmake"};
    std::vector<std::string> found;
    int read = 0;
    for (auto it = fs::recursive_directory_iterator(kSourceRoot); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), kSourceRoot);
        const std::string first = relative.begin()->string();
        if (it->is_directory() && (first.starts_with(".") || first.starts_with("build") || kNotProgram.contains(first))) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        ++read;
        if (kAllowed.contains(relative.generic_string())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (const int line : rawPosts(text.str())) found.push_back(relative.generic_string() + ":" + std::to_string(line));
    }
    EXPECT_GT(read, 100) << "the program's sources were not found below " << kSourceRoot;
    EXPECT_TRUE(found.empty()) << "posts around app/Handover.h: " << testing::PrintToString(found);
}

} // namespace handover_rule
