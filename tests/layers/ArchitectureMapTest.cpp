// ARCHITECTURE.md is the map a newcomer reads first: every path and every type it names in
// backticks must exist, so the map cannot drift from the tree unnoticed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = LUMIVANT_SOURCE_DIR;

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
    for (auto it = fs::recursive_directory_iterator(kSource); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), kSource);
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
    return fs::exists(kSource / token);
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

TEST(ArchitectureMap, EveryNamedPathAndTypeExists) {
    const std::string map = readFile(kSource / "ARCHITECTURE.md");
    ASSERT_FALSE(map.empty());
    const Tree tree = readTree();
    static const std::regex kQualifiedName(R"(^[A-Za-z_]\w*(::[A-Za-z_]\w*)*(\(\))?$)");
    static const std::regex kSwitch(R"(^([A-Z][A-Z0-9_]+)=.*$)");
    int checked = 0;
    for (std::string token : backtickTokens(map)) {
        std::smatch match;
        if (std::regex_match(token, match, kSwitch)) token = match[1].str();
        if (token.find('<') != std::string::npos || token.find('{') != std::string::npos) continue; // patterns
        if (looksLikePath(token)) {
            EXPECT_TRUE(pathExists(token, tree)) << "ARCHITECTURE.md names a missing path: " << token;
            ++checked;
        } else if (std::regex_match(token, kQualifiedName)) {
            if (token.ends_with("()")) token.resize(token.size() - 2);
            std::size_t start = 0;
            while (start <= token.size()) {
                const std::size_t end = std::min(token.find("::", start), token.size());
                const std::string name = token.substr(start, end - start);
                EXPECT_TRUE(nameExists(name, tree)) << "ARCHITECTURE.md names a missing name: " << name
                                                         << " (in `" << token << "`)";
                start = end + 2;
            }
            ++checked;
        }
    }
    // The map names far more than a handful of places; a parse that finds few has gone wrong.
    EXPECT_GT(checked, 50);
}

} // namespace
