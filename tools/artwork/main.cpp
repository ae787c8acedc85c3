// Draws the built-in artwork (gate frames, perforation strips, dust, hairs, scratches) into two
// blobs and writes the sources that embed them into the executable:
//   lumivant_artwork <output folder> [--png <folder>]
// --png also writes every image as a file, one subfolder per gate bundle and per damage kind.
#include "DamageArtwork.h"
#include "GateArtwork.h"
#include "overscan/ArtworkBlob.h"
#include "overscan/DamageFormats.h"
#include "overscan/GateFormats.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Describes one image without drawing it, so the layout functions run quickly and draw_all() can
// run the drawing on whichever thread is free.
struct ImageTask {
    // The callable must own all it needs, since it runs after the loop that made it has ended. The
    // layout functions therefore capture their indices by value.
    std::function<Bytes()> draw;
    std::string file; // relative name for --png
};

// Sets of indices into a list of drawn images.
struct Layout {
    // Position i here is also position i in the vector from draw_all(). The sets store these
    // positions, so tasks must not be reordered once a set refers to them.
    std::vector<ImageTask> tasks;
    // Two sets may hold the same index. Such an image is drawn once and stored once in the blob.
    std::vector<std::vector<std::size_t>> sets;
};

// Makes one set for each pair of format and layer. A format either gets tasks of its own for a
// layer or borrows the indices of another format.
Layout gate_layout() {
    using namespace lumivant::gate_formats;
    Layout layout;
    // Sized up front because set_index() addresses the sets directly instead of appending them.
    layout.sets.resize(kSetCount);
    // Indexed by layer number, so the order must match the layer constants. The names appear only
    // in the --png file names.
    static const char* layer_names[] = {"neat_normal", "neat_sharp", "neat_rounded", "empty", "negative", "positive"};
    for (std::size_t f = 0; f < kFormatCount; ++f) {
        for (std::size_t layer = 0; layer < kSetsPerFormat; ++layer) {
            const bool strip = layer >= kNegativeStripLayer;
            const int shared = strip ? kFormats[f].strips_shared_with : kFormats[f].shapes_shared_with;
            // A negative value means nothing is shared. The empty frame is left out of shape
            // sharing, so each format draws its own even when it borrows the other shapes.
            if (shared >= 0 && (strip || layer != kEmptyShape)) {
                // Copies the indices as they stand now, so the format shared with must come
                // earlier in kFormats. A later one would still have an empty set here.
                layout.sets[set_index(f, layer)] = layout.sets[set_index(static_cast<std::size_t>(shared), layer)];
                continue;
            }
            for (std::size_t take = 0; take < images_in_layer(layer); ++take) {
                ImageTask task;
                if (layer == kEmptyShape) {
                    task.draw = [f] { return lumivant::artwork::draw_empty_frame(f); };
                } else if (strip) {
                    const bool positive = layer == kPositiveStripLayer;
                    task.draw = [f, positive, take] { return lumivant::artwork::draw_perforation_strip(f, positive, take); };
                } else {
                    task.draw = [f, layer, take] { return lumivant::artwork::draw_gate_frame(f, layer, take); };
                }
                // Layer 1, take 1 of a format becomes "<id>/neat_sharp_1.png".
                task.file = std::string(kFormats[f].id) + "/" + layer_names[layer] + "_" + std::to_string(take) + ".png";
                // The size before push_back is the index the new task is about to get, so these
                // two lines must keep their order.
                layout.sets[set_index(f, layer)].push_back(layout.tasks.size());
                layout.tasks.push_back(std::move(task));
            }
        }
    }
    return layout;
}

// Makes one set per damage kind, ordered by size and then by image number. Image n of size s sits
// at s * images_per_size + n: with 3 images per size, image 1 of size 2 is entry 7.
Layout damage_layout() {
    using namespace lumivant::damage_formats;
    Layout layout;
    for (std::size_t k = 0; k < kKindCount; ++k) {
        std::vector<std::size_t> set;
        for (std::size_t s = 0; s < kKinds[k].size_count; ++s) {
            for (int n = 0; n < kKinds[k].images_per_size; ++n) {
                ImageTask task;
                task.draw = [k, s, n] { return lumivant::artwork::draw_damage(k, s, static_cast<std::size_t>(n)); };
                const auto [w, h] = kKinds[k].sizes[s];
                task.file = std::string(kKinds[k].id) + "/" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                            std::to_string(n) + ".png";
                set.push_back(layout.tasks.size());
                layout.tasks.push_back(std::move(task));
            }
        }
        layout.sets.push_back(std::move(set));
    }
    return layout;
}

// Draws every task on all cores; the result does not depend on the thread count.
std::vector<Bytes> draw_all(const std::vector<ImageTask>& tasks) {
    // Full size from the start, so threads write to separate elements without a lock and nothing
    // is reallocated under them.
    std::vector<Bytes> images(tasks.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        // The atomic increment gives each index to one thread only. After a failure the threads
        // finish their current image and take no more.
        for (std::size_t i; (i = next++) < tasks.size() && !failed;) {
            try {
                images[i] = tasks[i].draw();
            } catch (...) {
                // exchange() returns false to the first thrower alone, so a single thread writes
                // `failure` and later exceptions are dropped.
                if (!failed.exchange(true)) {
                    failure = std::current_exception();
                }
            }
        }
    };
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1
    // and also caps the work at 8 threads.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
    std::vector<std::jthread> threads;
    // Starts at 1 because the calling thread does a share of the work too.
    for (unsigned t = 1; t < count; ++t) {
        threads.emplace_back(work);
    }
    work();
    // Destroying the jthreads joins them. This must come before `failure` and `images` are read,
    // as other threads may still be writing them.
    threads.clear();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return images;
}

// Appends the low `bytes` bytes of `value`, least significant first whatever the host's byte
// order: 0x1234 in 4 bytes becomes 34 12 00 00.
void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Lays out the blob as magic, set count, one image count per set, one 16-byte entry (offset, size)
// per set member, then the image bytes. A reader depends on this exact order.
Bytes make_blob(const Layout& layout, const std::vector<Bytes>& images) {
    Bytes blob(lumivant::artwork_blob::kMagic.begin(), lumivant::artwork_blob::kMagic.end());
    put(blob, layout.sets.size(), 4);
    std::size_t entries = 0;
    for (const auto& set : layout.sets) {
        put(blob, set.size(), 4);
        entries += set.size();
    }
    std::vector<std::uint64_t> offsets(images.size());
    // The blob holds just the magic and counts here, so this is where the first image will start.
    // With 24 bytes so far and 3 entries, images begin at 24 + 48 = 72, and a first image of 100
    // bytes puts the second at 172.
    std::uint64_t offset = blob.size() + entries * 16;
    for (std::size_t i = 0; i < images.size(); ++i) {
        offsets[i] = offset;
        offset += images[i].size();
    }
    for (const auto& set : layout.sets) {
        // A shared image gets an entry in each set that uses it, all with the same offset.
        for (std::size_t i : set) {
            put(blob, offsets[i], 8);
            put(blob, images[i].size(), 8);
        }
    }
    // Must follow the order of the offset loop with no padding between images, or the entries
    // point to the wrong bytes.
    for (const auto& image : images) {
        blob.insert(blob.end(), image.begin(), image.end());
    }
    return blob;
}

// 64-bit FNV-1a; the multiplication wraps modulo 2^64 by design. It serves to notice changed
// content.
std::uint64_t fnv1a(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (auto b : bytes) {
        hash = (hash ^ b) * 0x100000001b3ULL;
    }
    return hash;
}

// Binary mode and stream buffer iterators keep every byte, whitespace included, so write_file()
// can compare contents exactly.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes through a temporary name; an unchanged file keeps its time stamp so nothing recompiles.
void write_file(const fs::path& path, const void* data, std::size_t size) {
    // Comparing sizes first saves reading a file that must differ, and keeps std::equal, which is
    // given only the old range, within `data`.
    if (fs::exists(path) && fs::file_size(path) == size) {
        const std::string old = read_text(path);
        if (std::equal(old.begin(), old.end(), static_cast<const char*>(data))) {
            return;
        }
    }
    const fs::path temporary = path.string() + ".tmp";
    {
        // The stream closes at the end of this block, which flushes it before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, path);
}

// A C++ unit that embeds the blob with .incbin. The digest makes the unit's text change with the
// blob, so compiler caches never hand out an object with old artwork.
std::string embed_source(const std::string& symbol, const fs::path& blob_path, std::uint64_t digest) {
    // The assembly places the bytes between <symbol>_begin and <symbol>_end, so their difference
    // is the blob's size. The closing .previous returns to the section in use before, keeping the
    // compiler's own output out of this one.
    std::ostringstream text;
    text << "// Generated by lumivant_artwork: embeds " << blob_path.filename().string() << ".\n"
         << "__asm__(\".section .rodata." << symbol << ",\\\"a\\\",@progbits\\n\"\n"
         << "        \".balign 64\\n\"\n"
         << "        \".globl " << symbol << "_begin\\n\"\n"
         << "        \"" << symbol << "_begin:\\n\"\n"
         << "        \".incbin \\\"" << blob_path.string() << "\\\"\\n\"\n"
         << "        \".globl " << symbol << "_end\\n\"\n"
         << "        \"" << symbol << "_end:\\n\"\n"
         << "        \".previous\\n\");\n"
         << "extern \"C\" const char " << symbol << "_digest[] = \"" << std::hex << digest << "\";\n";
    return text.str();
}

// `images` must come from draw_all() on this same layout, because both the blob and the file names
// match images to tasks by index.
void emit(const fs::path& out, const std::string& name, const Layout& layout, const std::vector<Bytes>& images,
          const std::string& symbol, const fs::path& png_dir) {
    const Bytes blob = make_blob(layout, images);
    // Absolute because the path is written into the generated unit, and .incbin would look up a
    // relative one from wherever the assembler runs.
    const fs::path blob_path = fs::absolute(out / (name + ".bin"));
    write_file(blob_path, blob.data(), blob.size());
    const std::string source = embed_source(symbol, blob_path, fnv1a(blob));
    write_file(out / (name + "Data.cpp"), source.data(), source.size());
    // An empty path means --png was not given.
    if (!png_dir.empty()) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            const fs::path file = png_dir / layout.tasks[i].file;
            fs::create_directories(file.parent_path());
            write_file(file, images[i].data(), images[i].size());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--png")) {
        std::fprintf(stderr, "usage: %s <output folder> [--png <folder>]\n", argv[0]);
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const fs::path png_dir = argc == 4 ? fs::path(argv[3]) : fs::path();
        fs::create_directories(out);
        const Layout gates = gate_layout();
        const Layout damage = damage_layout();
        // The drawn images are a temporary that dies with this statement, so the gate images are
        // freed before the damage images are drawn.
        emit(out, "GateArtwork", gates, draw_all(gates.tasks), "lumivant_gate_artwork", png_dir);
        emit(out, "DamageArtwork", damage, draw_all(damage.tasks), "lumivant_damage_artwork", png_dir);
    } catch (const std::exception& e) {
        // An exception from a drawing thread also ends up here, rethrown by draw_all(). Gate files
        // already written stay in place if the damage half fails.
        std::fprintf(stderr, "lumivant_artwork: %s\n", e.what());
        return 1;
    }
    return 0;
}
