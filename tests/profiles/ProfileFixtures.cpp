/*
 * Puts test data on disk and into SQLite for the profile tests. Text and profile packets go
 * through one binary writer that throws when its stream has failed, so a broken fixture stops the
 * test instead of showing up later as a wrong reading. Store rows are inserted with plain SQL,
 * past the store's own update rules.
 */
#include "ProfileFixtures.h"

#include "tools/profile_tool/ProfileFileWriter.h"
#include "tools/profile_tool/SquareLut.h"
#include "gpu/Hash.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivant::test {

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Tested after the write, so a failed open is caught here too: nothing is written to a stream
    // that did not open.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A file that cannot be opened gives an empty string, not an exception.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

ByteVector smallLutPng(int seed) {
    return tools::makeSquareLutPng(
        [seed](const tools::Rgb& in) {
            // Only the red factor depends on the seed: 0 gives 0.5 and 3 gives 0.8. Green passes
            // through and blue is inverted.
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

void insertStoreRow(SQLite::Database& db, const ProfileMetadata& m, bool actual, bool published, bool video,
                    std::vector<std::uint8_t> data) {
    // Empty means that no blob was given, so an empty blob cannot be stored through here.
    if (data.empty()) {
        data = toMessagePack(m);
    }
    SQLite::Statement insert(db, R"(INSERT INTO profiles (ordered_index, updated_at, id, caption, hash, )"
                                 R"(revision, is_actual, data, db_version, is_published, is_video_enabled, )"
                                 R"(is_photo_enabled, color_type, film_type) VALUES (0, 0, ?, ?, ?, ?, ?, ?, 1100, ?, ?, 1, 0, 0))");
    // Bind numbers count the question marks, not the columns: the literal 1100 stands between data
    // (6) and is_published (7).
    insert.bind(1, m.id);
    insert.bind(2, m.caption);
    insert.bind(3, static_cast<std::int64_t>(fnv1a_hash(m.id)));
    insert.bind(4, m.revision);
    insert.bind(5, actual ? 1 : 0);
    insert.bind(6, data.data(), static_cast<int>(data.size()));
    insert.bind(7, published ? 1 : 0);
    insert.bind(8, video ? 1 : 0);
    insert.exec();
}

} // namespace lumivant::test
