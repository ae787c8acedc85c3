// Work reaches another thread one way only, app/Handover.h, whose hand-overs the thread checker
// sees: no other file of the program posts a queued call or an event. The command run queue posts
// its own kind of event on the GUI thread, in order with the input (it refuses any other thread).
//
// What the rule sees is the text. A post is spelled out (a queued connection, postEvent), or
// implicit: invokeMethod without Qt::DirectConnection (queued whenever the receiver lives on another
// thread), and, written in the body of a job (a lambda that takes the job's std::stop_token), a
// signal emitted, a connection made, a deferred delete or a single-shot timer, which all reach
// another thread's event loop. The calls a job hands to the GUI thread (postTo and the other
// post... calls) run there, so their arguments are not the job's. A function the job calls, or a
// signal called without emit, is beyond the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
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

// The text with its comments and the insides of its string and character literals blanked,
// line breaks kept.
std::string codeOnly(const std::string& text) {
    std::string code = text;
    enum { Code, LineComment, BlockComment, String, Character } state = Code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') state = LineComment;
            else if (c == '/' && next == '*') state = BlockComment;
            else if (c == '"') state = String;
            else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) state = Character;
            if (state == LineComment || state == BlockComment) code[i] = ' ';
            break;
        case LineComment:
            if (c == '\n') state = Code;
            else code[i] = ' ';
            break;
        case BlockComment:
            if (c == '*' && next == '/') {
                code[i] = code[i + 1] = ' ';
                ++i;
                state = Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        case String:
        case Character:
            if (c == '\\') {
                code[i] = ' ';
                if (next != '\n' && i + 1 < code.size()) code[++i] = ' ';
            } else if (c == (state == String ? '"' : '\'')) {
                state = Code;
            } else if (c != '\n') {
                code[i] = ' ';
            }
            break;
        }
    }
    return code;
}

// The index past the bracket that closes the one at `open` (the text's end when none does).
std::size_t closingOf(const std::string& code, std::size_t open) {
    const char opening = code[open];
    const char closing = opening == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == opening) ++depth;
        else if (code[i] == closing && --depth == 0) return i + 1;
    }
    return code.size();
}

int lineAt(const std::string& code, std::size_t offset) {
    return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Each match of `pattern` in code[begin, end), by offset.
template <class Found>
void eachMatch(const std::string& code, std::size_t begin, std::size_t end, const std::regex& pattern, Found found) {
    for (std::sregex_iterator it(code.begin() + static_cast<std::ptrdiff_t>(begin),
                                 code.begin() + static_cast<std::ptrdiff_t>(end), pattern),
         last;
         it != last; ++it) {
        found(begin + static_cast<std::size_t>(it->position()), *it);
    }
}

// The lines (from 1) of a source text that post a queued call or an event, spelled out or implicit.
std::vector<int> rawPosts(const std::string& text) {
    static const std::regex kSpelledOut(R"(Qt::QueuedConnection|Qt::BlockingQueuedConnection|\bpostEvent\s*\()");
    static const std::regex kInvoke(R"(\binvokeMethod\s*\()");
    static const std::regex kJob(R"(\]\s*\(\s*std::stop_token\b[^)]*\)\s*(mutable\s*)?(noexcept\s*)?(->[^{;]*)?\{)");
    static const std::regex kHandedOn(R"(\bpost\w*\s*\()");
    static const std::regex kFromJob(R"(\bemit\b|\bQ_EMIT\b|\bdeleteLater\s*\(|\bsingleShot\s*\(|\bconnect\s*\()");
    std::string code = codeOnly(text);
    std::set<int> lines;
    eachMatch(code, 0, code.size(), kSpelledOut,
              [&](std::size_t at, const std::smatch&) { lines.insert(lineAt(code, at)); });
    eachMatch(code, 0, code.size(), kInvoke, [&](std::size_t at, const std::smatch& match) {
        const std::size_t open = at + static_cast<std::size_t>(match.length()) - 1;
        const std::string arguments = code.substr(open, closingOf(code, open) - open);
        if (arguments.find("Qt::DirectConnection") == std::string::npos) lines.insert(lineAt(code, at));
    });
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    eachMatch(code, 0, code.size(), kJob, [&](std::size_t at, const std::smatch& match) {
        const std::size_t open = at + static_cast<std::size_t>(match.length()) - 1;
        jobs.emplace_back(open, closingOf(code, open));
    });
    for (const auto& [begin, end] : jobs) {
        std::string body = code.substr(0, end); // offsets kept; the calls handed on blanked
        eachMatch(body, begin, end, kHandedOn, [&](std::size_t at, const std::smatch& match) {
            const std::size_t open = at + static_cast<std::size_t>(match.length()) - 1;
            for (std::size_t i = open; i < closingOf(body, open); ++i)
                if (body[i] != '\n') body[i] = ' ';
        });
        eachMatch(body, begin, end, kFromJob, [&](std::size_t at, const std::smatch&) { lines.insert(lineAt(code, at)); });
    }
    return {lines.begin(), lines.end()};
}

TEST(HandoverRule, APostIsFoundWhereverItIsWrittenAndACommentIsNot) {
    EXPECT_EQ(rawPosts("QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);"), std::vector<int>{1});
    EXPECT_EQ(rawPosts("a();\n    QCoreApplication::postEvent(receiver, event);\n"), std::vector<int>{2});
    EXPECT_EQ(rawPosts("connect(a, &A::b, c, f,\n        Qt::BlockingQueuedConnection);"), std::vector<int>{2});
    EXPECT_EQ(rawPosts("// never Qt::QueuedConnection here\npostTo(this, f);"), std::vector<int>{});
}

struct Planted {
    const char* what;
    const char* source;
    std::vector<int> lines;
};

// The implicit forms, planted where they hand work over, and the same calls where they do not.
TEST(HandoverRule, AnImplicitPostIsFoundWhereItLeavesTheThread) {
    const std::vector<Planted> table{
        {"invokeMethod without a connection type", "QMetaObject::invokeMethod(window, [window] { window->raise(); });",
         {1}},
        {"invokeMethod with an automatic connection over lines",
         "void f() {\n    QMetaObject::invokeMethod(\n        view, \"refresh\",\n        Qt::AutoConnection);\n}", {2}},
        {"invokeMethod called directly", "QMetaObject::invokeMethod(view, \"refresh\", Qt::DirectConnection);", {}},
        {"a single shot with a context, from a job",
         "work.start(\"x\", [this](std::stop_token) {\n    QTimer::singleShot(0, this, [this] { update(); });\n});", {2}},
        {"a signal of a default connection emitted from a job",
         "lane.post([this](std::stop_token stop) {\n    load(stop);\n    emit loaded();\n});", {3}},
        {"a deferred delete from a job",
         "work.queue(\"x\", [reply](std::stop_token) mutable {\n    reply->deleteLater();\n});", {2}},
        {"a connection made in a job",
         "start(\"x\", [this](std::stop_token stop) {\n    QObject::connect(watch, &W::changed, this, &V::reload);\n});",
         {2}},
        {"a job of a job", "a.post([](std::stop_token) {\n    b.post([](std::stop_token) {\n        Q_EMIT done();\n    });\n});",
         {3}},
        {"the same calls handed to the GUI thread from a job",
         "start(\"x\", [this](std::stop_token) {\n    auto r = work();\n    postTo(this, [this, r] {\n        emit done(r);\n"
         "        deleteLater();\n        QTimer::singleShot(0, this, [] {});\n    });\n    postWhileAlive(async, [] { emit ready(); });\n});",
         {}},
        {"the same calls on the GUI thread",
         "void View::closeEvent() {\n    emit closed();\n    deleteLater();\n    QTimer::singleShot(0, this, [] {});\n"
         "    connect(a, &A::b, this, &View::c);\n}",
         {}},
        {"names in comments and text", "start([](std::stop_token) {\n    // emit, deleteLater()\n    log(\"invokeMethod(\");\n});",
         {}},
    };
    for (const Planted& row : table) EXPECT_EQ(rawPosts(row.source), row.lines) << row.what << ":\n" << row.source;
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
