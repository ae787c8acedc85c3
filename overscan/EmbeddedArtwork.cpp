/*
 * Turns a blob of embedded PNG files into image sets. read_artwork_blob checks the magic, lets
 * Reader walk the counts and the offset table in order, and makes a view of each file's bytes. No
 * pixels are copied or decoded, so the blob must outlive the sets.
 */
#include "overscan/EmbeddedArtwork.h"

#include "overscan/ArtworkBlob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumivant::impl {

namespace {

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> blob) : blob_(blob) {}

    std::uint64_t read(int bytes) {
        if (position_ + static_cast<std::size_t>(bytes) > blob_.size()) {
            fail();
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            // The lowest byte comes first: 2C 01 00 00 gives 44 + 256 = 300.
            value |= std::uint64_t{blob_[position_++]} << (8 * i);
        }
        return value;
    }
    void skip(std::size_t bytes) {
        if (position_ + bytes > blob_.size()) {
            fail();
        }
        position_ += bytes;
    }
    [[noreturn]] static void fail() { throw std::runtime_error("The embedded artwork is damaged"); }

private:
    std::span<const std::uint8_t> blob_;
    std::size_t position_ = 0;
};

} // namespace

std::vector<ImageSet> read_artwork_blob(std::span<const std::uint8_t> blob) {
    const auto& magic = artwork_blob::kMagic;
    if (blob.size() < magic.size() || std::memcmp(blob.data(), magic.data(), magic.size()) != 0) {
        Reader::fail();
    }
    Reader reader(blob);
    reader.skip(magic.size());
    const auto set_count = reader.read(4);
    std::vector<std::uint64_t> counts;
    // A count too large for the blob ends in fail() at the first read past its end.
    for (std::uint64_t i = 0; i < set_count; ++i) {
        counts.push_back(reader.read(4));
    }
    std::vector<ImageSet> sets;
    for (const auto count : counts) {
        std::vector<ImageSet::Bytes> images;
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto offset = reader.read(8), length = reader.read(8);
            // Subtracting avoids a sum that could wrap. With 100 bytes, offset 90 and length 11
            // fail, as 11 > 10.
            if (offset > blob.size() || length > blob.size() - offset) {
                Reader::fail();
            }
            images.push_back(blob.subspan(offset, length));
        }
        sets.emplace_back(std::move(images));
    }
    return sets;
}

} // namespace lumivant::impl
