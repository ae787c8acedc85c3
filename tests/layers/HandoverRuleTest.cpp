// Work reaches another thread one way only, app/Handover.h, whose hand-overs the thread checker
// sees: no other file of the program posts a queued call or an event. The command run queue posts
// its own kind of event on the GUI thread, in order with the input (it refuses any other thread).
//
// What the rule sees is the text. A post is spelled out (a queued connection, however its name is
// reached, or postEvent), or implicit: invokeMethod or a QMetaMethod's invoke without a direct
// connection (queued whenever the receiver lives on another thread), and, written in the body of a
// job, a signal emitted, a connection made, a deferred delete or a single-shot timer, which all
// reach another thread's event loop. A job is found by the call that starts it: the functions
// given to start, startService, queue or post (the owner of background work, its lanes, a group of
// jobs) or to addStep (a render sequence's steps), written there or named there and written
// earlier in the file; and any function that takes a job's std::stop_token. The calls a job hands
// to the GUI thread (postTo and the other post... calls) run there, so their arguments are not
// the job's. A function the job calls, or a signal called without emit, is beyond the text.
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

// Where the body of the function written at `at` (a lambda's introducer) opens, if it is one.
std::size_t lambdaBodyAt(const std::string& code, std::size_t at) {
    static const std::regex kBetween(R"(^[\s\w:<>&*-]*\{)"); // specifiers, a trailing return type
    std::size_t i = at;
    int depth = 0;
    for (; i < code.size(); ++i) {
        if (code[i] == '[') ++depth;
        else if (code[i] == ']' && --depth == 0) break;
    }
    ++i;
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    if (i < code.size() && code[i] == '(') i = closingOf(code, i);
    std::smatch between;
    const std::string rest = code.substr(i, std::min<std::size_t>(200, code.size() - i));
    if (!std::regex_search(rest, between, kBetween)) return std::string::npos;
    return i + static_cast<std::size_t>(between.length()) - 1;
}

// The lambdas written in code[begin, end) at the outermost level, as [open brace, past the close).
// A '[' after a name, a ')' or a ']' is a subscript, not a lambda.
std::vector<std::pair<std::size_t, std::size_t>> lambdasIn(const std::string& code, std::size_t begin, std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = begin; i < end; ++i) {
        if (code[i] != '[') continue;
        std::size_t before = i;
        while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) --before;
        const char previous = before > 0 ? code[before - 1] : '(';
        if (std::isalnum(static_cast<unsigned char>(previous)) || previous == '_' || previous == ')' || previous == ']')
            continue;
        const std::size_t open = lambdaBodyAt(code, i);
        if (open == std::string::npos || open >= end) continue;
        found.emplace_back(open, closingOf(code, open));
        i = found.back().second - 1;
    }
    return found;
}

// The arguments of the call whose bracket opens at `open`, split at its own commas and trimmed.
std::vector<std::string> argumentsOf(const std::string& code, std::size_t open) {
    std::vector<std::string> arguments(1);
    const std::size_t close = closingOf(code, open) - 1;
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) arguments.emplace_back();
        else if (!std::isspace(static_cast<unsigned char>(c))) arguments.back() += c;
    }
    return arguments;
}

// The bodies of the jobs in the code: the functions given to a call that starts one (written in
// its arguments, or named there, alone or moved, and written earlier as `name = [...]`), and the
// functions that take a job's stop token.
std::vector<std::pair<std::size_t, std::size_t>> jobBodies(const std::string& code) {
    static const std::regex kStarts(R"(\b(start|startService|queue|post|addStep)\s*\()");
    static const std::regex kTakesToken(R"(\]\s*\(\s*std::stop_token\b[^)]*\)\s*(mutable\s*)?(noexcept\s*)?(->[^{;]*)?\{)");
    static const std::regex kNamed(R"(^(std::move\()?([A-Za-z_]\w*)\)?$)");
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    eachMatch(code, 0, code.size(), kStarts, [&](std::size_t at, const std::smatch& match) {
        const std::size_t open = at + static_cast<std::size_t>(match.length()) - 1;
        const auto written = lambdasIn(code, open + 1, closingOf(code, open));
        jobs.insert(jobs.end(), written.begin(), written.end());
        for (const std::string& argument : argumentsOf(code, open)) {
            std::smatch named;
            if (!std::regex_match(argument, named, kNamed)) continue;
            const std::regex defined("\\b" + named[2].str() + R"(\s*=\s*\[)");
            eachMatch(code, 0, at, defined, [&](std::size_t where, const std::smatch& definition) {
                const std::size_t introducer = where + static_cast<std::size_t>(definition.length()) - 1;
                if (const std::size_t body = lambdaBodyAt(code, introducer); body < at)
                    jobs.emplace_back(body, closingOf(code, body));
            });
        }
    });
    eachMatch(code, 0, code.size(), kTakesToken, [&](std::size_t at, const std::smatch& match) {
        const std::size_t open = at + static_cast<std::size_t>(match.length()) - 1;
        jobs.emplace_back(open, closingOf(code, open));
    });
    return jobs;
}

// The lines (from 1) of a source text that post a queued call or an event, spelled out or implicit.
std::vector<int> rawPosts(const std::string& text) {
    // QueuedConnection however reached: Qt::, Qt::ConnectionType:: or a `using enum`.
    static const std::regex kSpelledOut(R"(\b(Blocking)?QueuedConnection\b|\bpostEvent\s*\()");
    static const std::regex kInvoke(R"(\binvokeMethod\s*\(|(\.|->)\s*invoke\s*\()");
    static const std::regex kDirect(R"(\bDirectConnection\b)");
    static const std::regex kHandedOn(R"(\bpost\w+\s*\()");
    static const std::regex kFromJob(R"(\bemit\b|\bQ_EMIT\b|\bdeleteLater\s*\(|\bsingleShot\s*\(|\bconnect\s*\()");
    std::string code = codeOnly(text);
    std::set<int> lines;
    eachMatch(code, 0, code.size(), kSpelledOut,
              [&](std::size_t at, const std::smatch&) { lines.insert(lineAt(code, at)); });
    eachMatch(code, 0, code.size(), kInvoke, [&](std::size_t at, const std::smatch& match) {
        const std::size_t open = at + static_cast<std::size_t>(match.length()) - 1;
        const std::string arguments = code.substr(open, closingOf(code, open) - open);
        if (!std::regex_search(arguments, kDirect)) lines.insert(lineAt(code, at));
    });
    for (const auto& [begin, end] : jobBodies(code)) {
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
        {"a signal emitted from a group's job that takes no token",
         "releaseJobs_.start([this] {\n    renderers.clear();\n    emit released();\n});", {3}},
        {"a single shot from a group's job that takes no token",
         "jobs_.start([this, image] {\n    run(image);\n    QTimer::singleShot(0, this, [this] { update(); });\n});", {3}},
        {"a job taking its token as auto", "lane.post([this](auto stop) {\n    load(stop);\n    emit loaded();\n});", {3}},
        {"a job named before it is started",
         "auto job = [this]() mutable {\n    emit done();\n};\nwork.queue(\"x\", std::move(job));", {2}},
        {"a render sequence's step", "sequence.addStep(1, [this](const int& input) {\n    emit stepped(input);\n});", {2}},
        {"a queued connection named through its enumeration",
         "QObject::connect(a, &A::b, c, f,\n        Qt::ConnectionType::QueuedConnection);", {2}},
        {"a queued connection named after using its enumeration",
         "using enum Qt::ConnectionType;\nconnect(a, &A::b, c, f, QueuedConnection);", {2}},
        {"a method invoked without a connection type",
         "const QMetaMethod method = view->metaObject()->method(index);\nmethod.invoke(view);", {2}},
        {"a method invoked directly, and std::invoke",
         "method.invoke(view, Qt::DirectConnection);\nusing enum Qt::ConnectionType;\nmethod.invoke(view, DirectConnection);\n"
         "std::invoke(f, 1);",
         {}},
        {"a timer started, a subscript and a list that are no job",
         "timer_.start(100);\nqueue(items[0], {1, 2});\nstart(values[i]);\nemit started();", {}},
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
