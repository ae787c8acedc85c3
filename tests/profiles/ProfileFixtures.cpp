#include "ProfileFixtures.h"

#include "tools/profile_tool/ProfileFileWriter.h"
#include "tools/profile_tool/SquareLut.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivant::test {

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

ByteVector smallLutPng(int seed) {
    return tools::makeSquareLutPng(
        [seed](const tools::Rgb& in) {
            return tools::Rgb{in[0] * (0.5f + 0.1f * static_cast<float>(seed)), in[1], 1.0f - in[2]};
        },
        2);
}

void writeFilmProfile(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& attributes,
                      const std::vector<ByteVector>& luts, const ByteVector& key) {
    tools::ProfileFileContents contents;
    contents.attributes = attributes;
    contents.luts = luts;
    writeText(path, tools::writeFilmProfilePacket(contents, key));
}

} // namespace lumivant::test
