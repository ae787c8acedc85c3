// ARCHITECTURE.md is the map a newcomer reads first, README.md the page before it: every path and
// every type they name in backticks must exist, and the map's floor table must hold every library
// of the stack (cmake/Layers.txt) on its floor, so neither can drift from the tree unnoticed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = LUMIVANT_SOURCE_DIR;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isSkippedFolder(const fs::path& relative) {
    const std::string first = relative.begin()->string();
    return first.starts_with(".") || first.starts_with("build") || relative.string().starts_with("tests/data");
}

// The words of the repository's code and build files, the names they declare, and the names of
// all its files.
struct Tree {
    std::set<std::string> words;
    std::set<std::string> declared;
    std::set<std::string> fileNames;
};

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Records every identifier, and as declared each one that follows one of the declaring keywords
// with nothing but blanks between them ("class Foo", "enum class Foo", "using Foo = ...").
void scanCode(const std::string& code, Tree& tree) {
    static const std::set<std::string> kDeclaring{"class", "struct", "using", "enum", "namespace"};
    std::string previous;
    bool onlyBlanksSincePrevious = false;
    for (std::size_t i = 0; i < code.size();) {
        if (isWordCharacter(code[i])) {
            std::size_t end = i;
            while (end < code.size() && isWordCharacter(code[end])) ++end;
            std::string word = code.substr(i, end - i);
            if (onlyBlanksSincePrevious && kDeclaring.contains(previous)) tree.declared.insert(word);
            tree.words.insert(word);
            previous = std::move(word);
            onlyBlanksSincePrevious = true;
            i = end;
        } else {
            if (!std::isspace(static_cast<unsigned char>(code[i]))) onlyBlanksSincePrevious = false;
            ++i;
        }
    }
}

Tree readTree() {
    static const std::set<std::string> kCodeExtensions{".h", ".cpp", ".cl", ".txt", ".cmake"};
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(kSourceRoot); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), kSourceRoot);
        if (it->is_directory() && isSkippedFolder(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        tree.fileNames.insert(it->path().filename().string());
        if (kCodeExtensions.contains(it->path().extension().string()) || relative.begin()->string() == "scripts")
            scanCode(readFile(it->path()), tree);
    }
    return tree;
}

bool looksLikePath(const std::string& token) {
    static const std::regex kFile(R"(^[\w./-]+\.(h|cpp|cl|md|txt|cmake|qss)$)");
    return token.find('/') != std::string::npos || std::regex_match(token, kFile);
}

bool pathExists(const std::string& token, const Tree& tree) {
    if (token.find('/') == std::string::npos) return tree.fileNames.contains(token);
    return fs::exists(kSourceRoot / token);
}

// A name in UpperCamelCase must be declared (class, struct, alias, enum or namespace); any other
// identifier (functions, targets, variables) must appear as a word.
bool nameExists(const std::string& name, const Tree& tree) {
    const bool isType = std::isupper(static_cast<unsigned char>(name.front())) &&
                        name.find('_') == std::string::npos;
    return isType ? tree.declared.contains(name) : tree.words.contains(name);
}

std::vector<std::string> backtickTokens(const std::string& text) {
    std::vector<std::string> tokens;
    static const std::regex kTick("`([^`]+)`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kTick); it != std::sregex_iterator(); ++it)
        tokens.push_back((*it)[1].str());
    return tokens;
}

// A word of a command line that names something of the repository: not an option, an assignment's
// value, a build product ("build/..."), nor a path of the machine ("/tmp/...", "~/...").
bool namesRepositoryThing(const std::string& word) {
    return !word.empty() && word.front() != '-' && word.front() != '/' && word.front() != '~' &&
           word.front() != '$' && !word.starts_with("build/") && word != "build";
}

// Checks every path and name in backticks of the document; gives how many it checked.
int checkNamesOf(const std::string& document, const Tree& tree) {
    const std::string text = readFile(kSourceRoot / document);
    EXPECT_FALSE(text.empty()) << document;
    static const std::regex kQualifiedName(R"(^[A-Za-z_]\w*(::[A-Za-z_]\w*)*(\(\))?$)");
    static const std::regex kSwitch(R"(^([A-Z][A-Z0-9_]+)=.*$)");
    int checked = 0;
    for (const std::string& quoted : backtickTokens(text)) {
        if (quoted.find('<') != std::string::npos || quoted.find('{') != std::string::npos) continue; // patterns
        // A command line: each of its words on its own.
        std::istringstream words(quoted);
        const bool commandLine = quoted.find(' ') != std::string::npos;
        for (std::string token; words >> token;) {
            if (!namesRepositoryThing(token)) continue;
            std::smatch match;
            if (std::regex_match(token, match, kSwitch)) token = match[1].str();
            if (looksLikePath(token)) {
                if (commandLine && token.find('/') == std::string::npos) continue; // a file the command makes
                EXPECT_TRUE(pathExists(token, tree)) << document << " names a missing path: " << token;
                ++checked;
            } else if (!commandLine && std::regex_match(token, kQualifiedName)) {
                if (token.ends_with("()")) token.resize(token.size() - 2);
                std::size_t start = 0;
                while (start <= token.size()) {
                    const std::size_t end = std::min(token.find("::", start), token.size());
                    const std::string name = token.substr(start, end - start);
                    EXPECT_TRUE(nameExists(name, tree))
                        << document << " names a missing name: " << name << " (in `" << token << "`)";
                    start = end + 2;
                }
                ++checked;
            }
        }
    }
    return checked;
}

TEST(ArchitectureMap, EveryNamedPathAndTypeExists) {
    const Tree tree = readTree();
    // The map names far more than a handful of places; a parse that finds few has gone wrong.
    EXPECT_GT(checkNamesOf("ARCHITECTURE.md", tree), 50);
    EXPECT_GT(checkNamesOf("README.md", tree), 15);
}

// The README's folder table names every folder at the top of the repository.
TEST(ArchitectureMap, TheReadmeFolderTableNamesEveryTopFolder) {
    const std::string readme = readFile(kSourceRoot / "README.md");
    const std::size_t start = readme.find("## Folders");
    ASSERT_NE(start, std::string::npos);
    const std::string table = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::set<std::string> named;
    for (const std::string& token : backtickTokens(table)) {
        if (token.ends_with("/") && token.find('/') == token.size() - 1) named.insert(token.substr(0, token.size() - 1));
    }
    for (const auto& entry : fs::directory_iterator(kSourceRoot)) {
        const fs::path relative = fs::relative(entry.path(), kSourceRoot);
        if (!entry.is_directory() || isSkippedFolder(relative)) continue;
        EXPECT_TRUE(named.contains(relative.string())) << "README.md's folder table leaves out " << relative << "/";
    }
}

// The floor table of the map against the table the build reads.
TEST(ArchitectureMap, TheFloorTableHoldsEveryLibraryOfTheStackOnItsFloor) {
    std::map<std::string, int> stack; // cmake/Layers.txt: library → floor
    {
        std::istringstream rows(readFile(kSourceRoot / "cmake/Layers.txt"));
        static const std::regex kRow(R"(^(lumivant_\w+)\s+(\d+)\b.*)");
        for (std::string line; std::getline(rows, line);) {
            std::smatch match;
            if (std::regex_match(line, match, kRow)) stack.emplace(match[1].str(), std::stoi(match[2].str()));
        }
    }
    ASSERT_GT(stack.size(), 10u);

    std::map<std::string, int> map; // ARCHITECTURE.md: "| floor | `library`, `library` | what |"
    {
        std::istringstream rows(readFile(kSourceRoot / "ARCHITECTURE.md"));
        static const std::regex kRow(R"(^\|\s*(\d+)\s*\|([^|]*)\|.*)");
        static const std::regex kLibrary("`(lumivant_\\w+)`");
        for (std::string line; std::getline(rows, line);) {
            std::smatch match;
            if (!std::regex_match(line, match, kRow)) continue;
            const int floor = std::stoi(match[1].str());
            const std::string libraries = match[2].str();
            for (auto it = std::sregex_iterator(libraries.begin(), libraries.end(), kLibrary);
                 it != std::sregex_iterator(); ++it) {
                EXPECT_TRUE(map.emplace((*it)[1].str(), floor).second) << "twice in the floor table: " << (*it)[1];
            }
        }
    }
    for (const auto& [library, floor] : stack) {
        const auto found = map.find(library);
        if (found == map.end()) {
            ADD_FAILURE() << "the floor table of ARCHITECTURE.md leaves out " << library << " (floor " << floor << ")";
        } else {
            EXPECT_EQ(found->second, floor) << library;
        }
    }
    for (const auto& [library, floor] : map) {
        EXPECT_TRUE(stack.contains(library)) << "the floor table names " << library << ", which cmake/Layers.txt has not";
    }
}

} // namespace
