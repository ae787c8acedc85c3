// Patch bundles on small synthetic image sets, and the patch repository.
#include "OwnedImageSet.h"
#include "gpu/Hash.h"
#include "imaging/DecodeBudget.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchRepository.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace lumivant {
namespace {

// A distinct RGB PNG of the given size: `number` is written into its first pixels.
std::vector<std::uint8_t> png(int width, int height, int number) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    // The low byte of the number goes into the first channel and the next byte into the second, so
    // numbers below 65536 give different pixels: 300 is stored as 44 and 1. PNG keeps pixels
    // exactly, so the encoded bytes differ too and the tests can tell images apart by them.
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(number & 0xff, (number >> 8) & 0xff, 7);
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", image, bytes);
    return bytes;
}

struct Batch {
    int width, height, count;
};

// Images in stored order, batch after batch, numbered from 0.
test::OwnedImageSet make_set(std::initializer_list<Batch> batches, std::vector<std::vector<std::uint8_t>>* copy = nullptr) {
    std::vector<std::vector<std::uint8_t>> buffers;
    int number = 0;
    for (const auto& batch : batches) {
        for (int i = 0; i < batch.count; ++i) {
            buffers.push_back(png(batch.width, batch.height, number++));
        }
    }
    // The copy has to be made before the buffers are moved into the set, as the local list no
    // longer holds them afterwards. It replaces what the caller's list held.
    if (copy) {
        *copy = buffers;
    }
    return test::OwnedImageSet(std::move(buffers));
}

states::PatchState kind(const char* id) {
    states::PatchState state;
    state.id = id;
    state.name = id;
    return state;
}

// Buffers as map keys (compared as text).
std::string key(const std::vector<std::uint8_t>& bytes) {
    // Built from iterators, the string keeps the zero bytes inside a PNG; built from a plain
    // character pointer it would stop at the first one.
    return {bytes.begin(), bytes.end()};
}

// How often each stored buffer appears in the group of `area`.
std::map<std::string, int> occurrences(const PatchBundle& bundle, std::uint64_t area) {
    std::map<std::string, int> seen;
    for (std::uint64_t i = 0; i < bundle.count(area); ++i) {
        ++seen[key(bundle.image(area, i)->bytes)];
    }
    return seen;
}

TEST(PatchBundle, ShortGroupsAreRefilledInStoredOrder) {
    std::vector<std::vector<std::uint8_t>> stored;
    const auto set = make_set({{32, 32, 300}, {64, 64, 100}}, &stored);
    const PatchBundle bundle(kind("dust"), set, {0, 1}, 512);
    // The limit of 512 lies above both groups, so the larger group sets the length: the 100 images
    // of 4096 pixels are taken three times over to reach 300.
    EXPECT_EQ(bundle.limit(), 300u);
    EXPECT_EQ(bundle.sizes(), (std::vector<std::uint64_t>{1024, 4096}));
    EXPECT_EQ(bundle.count(1024), 300u);
    EXPECT_EQ(bundle.count(4096), 300u);
    const auto large = occurrences(bundle, 4096);
    EXPECT_EQ(large.size(), 100u);
    for (const auto& [bytes, times] : large) {
        EXPECT_EQ(times, 3);
    }
    EXPECT_EQ(occurrences(bundle, 1024).size(), 300u);
    for (std::uint64_t i = 0; i < 300; ++i) {
        const auto& image = bundle.image(4096, i);
        EXPECT_EQ(image->patch_id, fnv1a_hash("dust"));
        EXPECT_EQ(image->width * image->height, 4096u);
    }

    // 130 of 16x16 and 200 of 32x32: the second pass adds the first 70 of the small ones.
    const auto uneven = make_set({{16, 16, 130}, {32, 32, 200}}, &stored);
    const PatchBundle evened(kind("hairs"), uneven, {}, 512);
    EXPECT_EQ(evened.limit(), 200u);
    const auto small = occurrences(evened, 256);
    ASSERT_EQ(small.size(), 130u);
    // The second make_set has overwritten stored, so its first 130 entries are now the 16 x 16
    // images. Going from 130 to 200 needs 70 more, which makes images 0 to 69 appear twice and 70
    // to 129 once.
    for (int i = 0; i < 130; ++i) {
        EXPECT_EQ(small.at(key(stored[i])), i < 70 ? 2 : 1) << i;
    }
}

// A set for bundles over a source, counting how often it is taken.
std::atomic<int> taken_sets{0};
const ImageSet& counted_set() {
    // The static set is built at the first call and lives until the program ends, while the
    // counter rises on every call. The count therefore tells how often a bundle asked its source,
    // not how often images were made.
    static const auto set = make_set({{16, 16, 30}, {32, 32, 10}});
    ++taken_sets;
    return set;
}

TEST(PatchBundle, ASourcedBundleTakesItsImagesAtTheFirstUseOnceWhateverThreadsAsk) {
    const int takenBefore = taken_sets; // an earlier run of the test took it too
    const PatchBundle bundle(kind("dust"), &counted_set, {0, 1}, 512);
    EXPECT_EQ(bundle.state().id, "dust");
    EXPECT_EQ(bundle.tags(), (std::vector<int>{0, 1}));
    EXPECT_EQ(taken_sets - takenBefore, 0); // the panel's questions decode nothing

    std::vector<std::uint64_t> counts(8);
    std::vector<std::thread> readers;
    // The threads make the first use of the bundle together. Each writes its own element of a
    // vector that already has its full size, so the test itself needs no lock.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        readers.emplace_back([&, i] { counts[i] = bundle.count(256) + bundle.count(1024); });
    }
    for (auto& reader : readers) reader.join();
    for (const auto count : counts) EXPECT_EQ(count, 60u); // the 10 large ones taken three times
    EXPECT_EQ(bundle.sizes(), (std::vector<std::uint64_t>{256, 1024}));
    EXPECT_EQ(bundle.limit(), 30u);
    EXPECT_EQ(occurrences(bundle, 1024).size(), 10u);
    EXPECT_EQ(taken_sets - takenBefore, 1);
}

TEST(PatchBundle, TheLimitKeepsTheFirstImagesOfALargeGroup) {
    std::vector<std::vector<std::uint8_t>> stored;
    const auto set = make_set({{16, 16, 600}}, &stored);
    const PatchBundle bundle(kind("dust"), set, {}, 512);
    EXPECT_EQ(bundle.count(256), 512u);
    // The order inside a group is shuffled, so each stored image is looked up by content: images 0
    // to 511 are there once, 512 to 599 not at all.
    const auto kept = occurrences(bundle, 256);
    EXPECT_EQ(kept.size(), 512u);
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(kept.count(key(stored[i])), i < 512 ? 1u : 0u) << i;
    }
}

TEST(PatchBundle, GroupsByAreaIndexesModuloAndSkipsBadBuffers) {
    // 64 x 256 and 128 x 128 both cover 16384 pixels and so share one group although their shapes
    // differ. The other two buffers, the bare start of a PNG and an empty one, must leave no trace
    // in the sizes.
    std::vector<std::vector<std::uint8_t>> buffers{png(64, 256, 1), png(128, 128, 2), {0x89, 'P', 'N', 'G'}, {}};
    auto corrupt = png(16, 16, 3);
    corrupt.resize(corrupt.size() / 2); // a truncated file: its header still reads, its data does not
    buffers.push_back(corrupt);
    const test::OwnedImageSet set(std::move(buffers));
    const PatchBundle bundle(kind("dust"), set, {}, 512);
    EXPECT_EQ(bundle.sizes(), (std::vector<std::uint64_t>{16384}));
    EXPECT_EQ(bundle.count(16384), 2u);
    // The truncated image would have been 16 x 16, so an empty group for 256 shows that a readable
    // header alone does not get it in.
    EXPECT_EQ(bundle.count(256), 0u);
    // With two images in the group, index 2 wraps round to 0 and gives the same object again.
    EXPECT_EQ(bundle.image(16384, 0), bundle.image(16384, 2));
    EXPECT_NE(bundle.image(16384, 0), bundle.image(16384, 1));
    EXPECT_FALSE(bundle.image(12345, 0));

    const auto many = make_set({{16, 16, 200}});
    const PatchBundle two_hundred(kind("dust"), many, {}, 512);
    EXPECT_EQ(two_hundred.image(256, 205), two_hundred.image(256, 5));
    EXPECT_EQ(two_hundred.image(256, 0), two_hundred.image(256, 200));

    // The set is a temporary that ends with this statement, so the checks below use the bundle
    // after its buffers are gone. With no image that decodes there are no groups, and the limit is
    // 0.
    const PatchBundle nothing(kind("dust"), test::OwnedImageSet({{1, 2, 3}}), {}, 512);
    EXPECT_TRUE(nothing.sizes().empty());
    EXPECT_EQ(nothing.limit(), 0u);
    EXPECT_FALSE(nothing.image(256, 0));
}

TEST(PatchBundle, GroupsAreShuffledEachConstruction) {
    const auto set = make_set({{16, 16, 64}});
    const PatchBundle first(kind("dust"), set, {}, 512), second(kind("dust"), set, {}, 512);
    int same_position = 0;
    for (std::uint64_t i = 0; i < 64; ++i) {
        same_position += first.image(256, i)->bytes == second.image(256, i)->bytes;
    }
    EXPECT_LT(same_position, 16); // two independent shuffles of 64 agree in about one place
}

// As a function this takes a braced list such as {4, 0, 128, 0, 128}, which the EXPECT_EQ macro
// would split at its commas. A failure is reported at the line inside it, not at the caller's.
void expect_ranged(const states::RangedValue& value, states::RangedValue expected) {
    EXPECT_EQ(value, expected);
}

TEST(PatchRepository, BuiltInKindsInOrderWithTheirDefaults) {
    init_patch_repository();
    const auto& repository = get_patch_repository();
    const auto ids = repository->filter({});
    ASSERT_EQ(ids, (std::vector<std::uint64_t>{fnv1a_hash("dust"), fnv1a_hash("hairs"), fnv1a_hash("scratches")}));
    const char* names[] = {"Dust", "Hairs", "Scratches"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& bundle = repository->find(ids[i]);
        ASSERT_TRUE(bundle);
        const auto& state = bundle->state();
        EXPECT_EQ(state.name, names[i]);
        EXPECT_EQ(state.id_hash(), ids[i]);
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(state.amount_factor, 1.0f);
        EXPECT_EQ(state.reference_width, 3840u);
        EXPECT_TRUE(state.scale_x_enabled && state.scale_y_enabled);
        expect_ranged(state.negative_balance, {0, 0, 100, 0, 1});
        expect_ranged(state.opacity, {100, 0, 100, 0, 1});
        expect_ranged(state.chromaticity, {100, 0, 100, 0, 1});
        EXPECT_EQ(bundle->tags(), (std::vector<int>{0, 1}));
    }
    const auto& dust = repository->find(ids[0])->state();
    expect_ranged(dust.amount, {4, 0, 128, 0, 128});
    expect_ranged(dust.size_balance, {50, 0, 100, 0, 1});
    expect_ranged(dust.scale, {50, 0, 100, 0, 2});
    EXPECT_TRUE(dust.random_warp && dust.random_angle);
    const auto& scratches = repository->find(ids[2])->state();
    expect_ranged(scratches.amount, {2, 0, 128, 0, 128});
    expect_ranged(scratches.size_balance, {25, 0, 100, 0, 1});
    expect_ranged(scratches.scale, {20, 0, 100, 0, 1});
    EXPECT_FALSE(scratches.random_warp || scratches.random_angle);

    // The built-in sets: 200 images per size for dust and hairs, 50 for scratches, none repeated.
    const auto& dust_bundle = *repository->find(ids[0]);
    EXPECT_EQ(dust_bundle.sizes(), (std::vector<std::uint64_t>{256, 1024, 4096, 16384}));
    EXPECT_EQ(dust_bundle.limit(), 200u);
    EXPECT_EQ(occurrences(dust_bundle, 1024).size(), 200u);
    EXPECT_EQ(repository->find(ids[1])->sizes(), (std::vector<std::uint64_t>{4096, 16384, 65536}));
    // Sizes are areas in pixels, not side lengths: 8192 and 32768 are not squares of whole
    // numbers, so those images are not square.
    EXPECT_EQ(repository->find(ids[2])->sizes(), (std::vector<std::uint64_t>{8192, 32768, 65536, 262144}));
    EXPECT_EQ(repository->find(ids[2])->limit(), 50u);
    EXPECT_EQ(dust_bundle.count(12345), 0u);
    EXPECT_FALSE(dust_bundle.image(12345, 0));
}

// The tools panel lists the kinds and reads their settings: the 1,600 built-in images are decoded
// (each decode asks the decode budget) only when a damage stage first asks for an image.
TEST(PatchRepository, KindsAreListedWithoutDecodingTheImagesUntilTheFirstImageIsAskedFor) {
    std::atomic<int> asked{0};
    // The wrapper counts each question and still answers with the real figure, so decoding goes on
    // as usual. It refers to the local counter and must be gone before the counter is.
    DecodeBudget::process().setMemorySource([&] {
        ++asked;
        return memoryTheProcessCanHave();
    });
    // Declared after the counter, this is destroyed before it, so the process-wide budget drops
    // the wrapper while the counter still exists. That also happens when an ASSERT leaves the test
    // early.
    struct Restore {
        ~Restore() { DecodeBudget::process().setMemorySource(&memoryTheProcessCanHave); }
    } restore;
    const auto repository = impl::patch_repo_impl::instance();
    for (const auto id : repository->filter({0})) {
        const auto& bundle = repository->find(id);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->state().id_hash(), id);
        EXPECT_EQ(bundle->tags(), (std::vector<int>{0, 1}));
    }
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(repository->find(fnv1a_hash("hairs"))->image(4096, 0));
    // Hairs has three sizes of 200 images, so asking for one image decodes the whole kind, 600
    // images, and not just the group asked for.
    EXPECT_GE(asked, 600);
}

TEST(PatchRepository, FiltersMissesAndRebuilds) {
    const auto& repository = get_patch_repository();
    EXPECT_EQ(repository->filter({0}), repository->filter({}));
    EXPECT_TRUE(repository->filter({2}).empty());
    EXPECT_FALSE(repository->find(fnv1a_hash("grain")));
    EXPECT_FALSE(repository->find(0));
    EXPECT_EQ(repository->filter({}).size(), 3u);

    // held is the address of the repository's own entry, and bundle is a copy of what that entry
    // points to. Comparing both after two rebuilds shows that build() neither moves the entry nor
    // gives it another bundle.
    const auto* held = &repository->find(fnv1a_hash("dust"));
    const auto bundle = *held;
    EXPECT_EQ(repository->build(), 3u);
    EXPECT_EQ(repository->build(), 3u);
    EXPECT_EQ(repository->filter({}).size(), 3u);
    // A reference a kernel holds stays valid and refers to the same bundle.
    EXPECT_EQ(&repository->find(fnv1a_hash("dust")), held);
    EXPECT_EQ(*held, bundle);
}

} // namespace
} // namespace lumivant
