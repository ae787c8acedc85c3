// The film, print and camera profile stages with their device caches, on profile files written
// for the test, and the built-in default film on a photo-like image.
#include "FilmFixtures.h"

#include "gpu/CLut.h"
#include "gpu/Function.h"
#include "gpu/QueueContext.h"
#include "processor/Base.h"
#include "processor/CameraProfileKernel.h"
#include "processor/Film.h"
#include "processor/FilmProfileKernel.h"
#include "profiles/CameraProfileCache.h"
#include "profiles/FilmProfileCache.h"
#include "profiles/User.h"
#include "profiles/src/film/ProfileStorage.h"
#include "app/Paths.h"
#include "state/ProfileContext.h"
#include "tools/profile_tool/ProfileSet.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

namespace lumivant::test {
namespace {

namespace fs = std::filesystem;

Rgb3 scaled(const Rgb3& in, float k) {
    return {std::min(1.0f, in[0] * k), std::min(1.0f, in[1] * k), std::min(1.0f, in[2] * k)};
}

// The order of the members matters: cache is built from dir, so dir has to be declared, and thus
// initialised, first.
struct ProfileFolder {
    fs::path dir = makeTempDir("film-profiles");
    fs::path cache = dir / "cache";
    ProfileFolder() { fs::create_directories(cache); }
};

// Under 0.5x, normal x, over min(1, 1.5x).
fs::path writeExposureProfile(const ProfileFolder& folder, const std::string& name) {
    const fs::path path = folder.dir / (name + ".xmp");
    // The position in the list is the exposure: the first function fills LUT 0 (under), the second
    // LUT 1 (normal), the third LUT 2 (over). Swapping two of them would turn push into pull.
    writeFilmProfileFile(path, {[](const Rgb3& c) { return scaled(c, 0.5f); }, [](const Rgb3& c) { return c; },
                                [](const Rgb3& c) { return scaled(c, 1.5f); }});
    return path;
}

// Builds a new kernel for each call, so a test may change the record between calls and see the
// change in the next result. The pixels are packed RGBA floats, row after row.
std::vector<float> runFilmProfile(const states::FilmProfile& record, const std::vector<float>& pixels,
                                  std::uint64_t width) {
    // The row count follows from the size: 20 floats at width 5 are 5 pixels, so 1 row. The pixel
    // count must be a multiple of the width, since the integer division drops an incomplete row.
    const std::uint64_t height = pixels.size() / 4 / width;
    auto source = upload(pixels, width, height);
    auto destination = blankTexture(width, height);
    FilmBaseProfileKernel kernel(gpuQueue(), record, ColorSpace{}, 2, source, destination, true);
    kernel.process();
    return download(destination);
}

std::vector<float> greyPixel(float v) { return {v, v, v, 1.0f}; }

TEST(FilmProfileStage, PushPullMixesTheExposureLuts) {
    ProfileFolder folder;
    states::FilmProfile record;
    pointAt(record.profile, writeExposureProfile(folder, "exposure"), folder.cache);
    // Without this the compression curves would bend the result and the expected values below,
    // which are pure LUT mixes, would not hold.
    record.compression_enabled = false;
    struct Case {
        float iso;
        float expected;
    };
    // The expected values fit a weight of 1 - exp(-2 iso²) from the normal LUT towards the over
    // LUT (iso above 0) or the under LUT (below 0). For 0.5 the LUTs give 0.25, 0.5 and 0.75; at
    // iso 1 the weight is 0.8647, so 0.5 + 0.25 * 0.8647 = 0.7162, and at iso -0.5 it is 0.3935,
    // so 0.5 - 0.25 * 0.3935 = 0.4016.
    for (const Case& c : {Case{0.0f, 0.5f}, Case{1.0f, 0.7162f}, Case{-1.0f, 0.2838f}, Case{0.5f, 0.5984f},
                          Case{-0.5f, 0.4016f}}) {
        record.iso_index = c.iso;
        const auto out = runFilmProfile(record, greyPixel(0.5f), 1);
        EXPECT_NEAR(out[0], c.expected, 2e-4f) << "iso " << c.iso;
        EXPECT_NEAR(out[1], c.expected, 2e-4f) << "iso " << c.iso;
        EXPECT_EQ(out[3], 1.0f);
    }
    // Continuous through 0: just above takes the over branch with a weight close to 0.
    record.iso_index = 1e-3f;
    // At iso 0.001 that weight is about 2e-6, which moves the grey by some 5e-7, far inside the
    // tolerance. A jump between the branches would show here.
    EXPECT_NEAR(runFilmProfile(record, greyPixel(0.5f), 1)[0], 0.5f, 1e-4f);
}

// Isolates the last step of the stage: with the LUT result mixed out, what remains is the
// compression polynomial applied to the untouched input.
TEST(FilmProfileStage, PostCompressionAlone) {
    ProfileFolder folder;
    states::FilmProfile record;
    pointAt(record.profile, writeExposureProfile(folder, "compression"), folder.cache);
    record.opacity.value = 0.0f; // the stage's own mix leaves the input
    std::vector<float> pixels;
    const float inputs[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (float v : inputs)
        pixels.insert(pixels.end(), {v, v, v, 1.0f});
    const auto out = runFilmProfile(record, pixels, 5);
    for (int i = 0; i < 5; ++i) {
        const double x = inputs[i];
        const double expected = -0.4416 * x * x * x + 0.9426 * x * x + 0.4978 * x - 0.0003523;
        // At 0.5 the polynomial gives 0.4290. At 0 it gives -0.0003523, and the tolerance is tight
        // enough that clamping the output to 0 would fail the test.
        EXPECT_NEAR(out[i * 4], expected, 1e-5) << "x " << x;
    }
    // Compression impact mapped to 0: pre- and post-compression change nothing.
    record.compression_impact.value = 0.0f;
    // The opacity is still 0 from above, so neither the LUTs nor the curves have a part in this
    // result and the input has to come back.
    const auto untouched = runFilmProfile(record, pixels, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(untouched[i * 4], inputs[i], 1e-6f);
}

TEST(FilmProfileStage, PreCompressionMovesTheLookupPoint) {
    // With compression the stage looks the cube up at 0.9 x + 0.1 and compresses the result:
    // post(L(0.9 x + 0.1)), post(y) = -0.4416 y³ + 0.9426 y² + 0.4978 y - 0.0003523, where L is
    // the cube read the same stage gives without compression.
    ProfileFolder folder;
    const fs::path path = folder.dir / "darker.xmp";
    // The three cubes differ, and the normal one is no identity, so a read from the wrong cube or
    // a skipped lookup gives another value than 0.8 times the lookup point.
    writeFilmProfileFile(path,
                         {[](const Rgb3& c) { return scaled(c, 0.5f); }, [](const Rgb3& c) { return scaled(c, 0.8f); },
                          [](const Rgb3& c) { return scaled(c, 1.5f); }});
    states::FilmProfile record;
    pointAt(record.profile, path, folder.cache);
    const float inputs[] = {0.0f, 0.2f, 0.5f, 0.9f};
    std::vector<float> pixels, moved;
    for (const float v : inputs) {
        for (const float c : {v, v, v, 1.0f})
            pixels.push_back(c);
        // Does the pre-compression by hand, so that the run without compression reads the cube at
        // the very points the compressed run should reach. An input of 0.5 becomes 0.55, the cube
        // makes about 0.44 of it, and the post curve turns that into about 0.364.
        const float y = 0.9f * v + 0.1f;
        for (const float c : {y, y, y, 1.0f})
            moved.push_back(c);
    }
    // The two runs differ in this flag and in their pixels alone; all other settings of the record
    // stay the same, which is what makes their outputs comparable.
    record.compression_enabled = false;
    const auto looked = runFilmProfile(record, moved, 4);
    record.compression_enabled = true;
    const auto out = runFilmProfile(record, pixels, 4);
    const auto post = [](double y) { return -0.4416 * y * y * y + 0.9426 * y * y + 0.4978 * y - 0.0003523; };
    for (int i = 0; i < 4; ++i) {
        // A loose check that the cube was really read. The next one can be much tighter because it
        // compares two outputs of the same stage, so the cube's own storage and interpolation
        // error is in both.
        EXPECT_NEAR(looked[i * 4], 0.8 * (0.9 * inputs[i] + 0.1), 0.01) << "the darkening cube";
        EXPECT_NEAR(out[i * 4], post(looked[i * 4]), 1e-5) << "x " << inputs[i];
    }
}

TEST(FilmProfileStage, PaperCompensationKeepsTheRange) {
    ProfileFolder folder;
    states::FilmProfile record;
    pointAt(record.profile, writeExposureProfile(folder, "paper"), folder.cache);
    record.compression_enabled = false;
    record.compensate_paper = true;
    const auto out = runFilmProfile(record, greyPixel(0.5f), 1);
    const double x = 0.5;
    // The polynomial gives 0.4980 for 0.5. That is only 0.002 from the input, yet ten times the
    // tolerance, so a compensation that is left out still fails.
    EXPECT_NEAR(out[0], 1.004 * x * x * x - 1.52 * x * x + 1.506 * x - 0.0004737, 2e-4);
    // Values above 1 are looked up at the cube's edge, never mirrored back into darker cells.
    const auto bright = runFilmProfile(record, {1.0f, 1.0f, 1.0f, 1.0f, 1.3f, 1.3f, 1.3f, 1.0f}, 2);
    // Index 4 is the red of the second pixel, the one at 1.3. A mirrored lookup would read it at
    // 0.7 and come out darker than the pixel at 1.
    EXPECT_NEAR(bright[4], bright[0], 1e-6f);
}

TEST(FilmProfileStage, WithoutThreeLutsTheStageCopies) {
    ProfileFolder folder;
    const fs::path two = folder.dir / "two.xmp";
    writeFilmProfileFile(two, {[](const Rgb3& c) { return scaled(c, 0.5f); }, [](const Rgb3& c) { return c; }});
    const auto pixels = randomPixels(11, 5, 9);
    // Two ways to lack a full set: a readable file with just two LUTs, and a record that names no
    // profile at all.
    for (const bool named : {true, false}) {
        states::FilmProfile record;
        if (named)
            pointAt(record.profile, two, folder.cache);
        const auto out = runFilmProfile(record, pixels, 11);
        // Compares the bytes, not values within a tolerance, so even a lookup through an identity
        // cube would fail: the stage has to copy.
        EXPECT_EQ(std::memcmp(out.data(), pixels.data(), pixels.size() * sizeof(float)), 0) << named;
    }
}

TEST(FilmProfileStage, PrintStageNeverCompresses) {
    ProfileFolder folder;
    State state;
    pointAt(state.print_options.print_media.profile, writeExposureProfile(folder, "print"), folder.cache);
    state.print_options.print_media.compression_enabled = true;
    // The textures may be null because the kernel is built and updated here but never processed.
    FilmPrintProfileKernel kernel(gpuQueue(), state, nullptr, nullptr, true);
    EXPECT_FALSE(kernel.get_record().compression_enabled);
    // Shows that the profile did load, so the flag is off by the stage's own rule and not because
    // the record came out empty.
    EXPECT_TRUE(kernel.has_profile());
    // The state still asks for compression, and update takes the record from it again, so the flag
    // has to be cleared on this path as well as in the constructor.
    kernel.update(state);
    EXPECT_FALSE(kernel.get_record().compression_enabled);
}

// Walks one path through the life of an entry, each step relying on the one before: loaded, hit,
// asked for in another colour space, replaced on disk, removed.
TEST(FilmProfileCache, SharedPerPathAndSpaceAndReloadedWhenReplaced) {
    ProfileFolder folder;
    const fs::path path = writeExposureProfile(folder, "cached");
    auto& cache = FilmProfileCache::instance();
    const ColorSpace space;
    // This pointer is held to the end of the test. While it lives no new profile can take its
    // address, so the comparisons below really tell a reused object from a new one.
    const auto first = cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), space, 2);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->lut(0) && first->lut(1) && first->lut(2));
    EXPECT_FALSE(first->lut(3));
    EXPECT_EQ(first->lut(1)->get_lut_type(), CLut::lut_3d);
    // Read after the first load, whose conversions may launch kernels, so that any later rise
    // belongs to the second request.
    const auto launches = Function::launch_count();
    EXPECT_EQ(cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), space, 2), first);
    EXPECT_EQ(Function::launch_count(), launches) << "a hit converts nothing";

    ColorSpace other;
    other.id = "by_pass";
    EXPECT_NE(cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), other, 2), first);

    // Replaced on disk by a two-LUT profile: loaded again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFilmProfileFile(path, {[](const Rgb3& c) { return c; }, [](const Rgb3& c) { return c; }});
    const auto replaced = cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), space, 2);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, first);
    // The first file had a third LUT, so its absence proves that the new content was read and not
    // merely a new object made from the old one.
    EXPECT_FALSE(replaced->lut(2));

    // Removed: the access check fails although an entry exists; a missing path or an empty one too.
    fs::remove(path);
    EXPECT_FALSE(cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), space, 2));
    EXPECT_FALSE(cache.get(gpuQueue(), "", folder.cache.string(), profilePayloadKey(), space, 2));
}

TEST(FilmProfileCache, AFailureIsNotRemembered) {
    ProfileFolder folder;
    const fs::path path = folder.dir / "later.xmp";
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the cache opens it.
        std::ofstream(path) << "not a profile";
    }
    auto& cache = FilmProfileCache::instance();
    EXPECT_FALSE(cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), ColorSpace{}, 2));
    // Gives the rewrite a later file time than the first write; two writes close together could
    // carry the same one on a coarse file clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Writes to the same path as above, since the helper appends .xmp to the name. The request
    // that follows thus has the same arguments as the one that failed.
    writeExposureProfile(folder, "later");
    EXPECT_TRUE(cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), ColorSpace{}, 2));
}

TEST(CameraProfileStage, ChannelSwapLutAndPassThrough) {
    ProfileFolder folder;
    const fs::path path = folder.dir / "swap.xmp";
    // The red and blue of the test pixel differ, so the swap is visible: (0.5, 0.25, 0.75) becomes
    // (0.75, 0.25, 0.5), with green as the channel that stays.
    writeCameraProfileFile(path, [](const Rgb3& c) { return Rgb3{c[2], c[1], c[0]}; });
    State state;
    pointAt(state.input.camera.profile, path, folder.cache);
    const std::vector<float> pixels = {0.5f, 0.25f, 0.75f, 0.6f};
    auto source = upload(pixels, 1, 1);
    auto destination = blankTexture(1, 1);
    CameraProfileKernel kernel(gpuQueue(), state, source, destination, true);
    ASSERT_TRUE(kernel.has_lut());
    kernel.process();
    auto out = download(destination);
    EXPECT_NEAR(out[0], 0.75f, 0.01f);
    EXPECT_NEAR(out[1], 0.25f, 0.01f);
    EXPECT_NEAR(out[2], 0.5f, 0.01f);
    EXPECT_EQ(out[3], 0.6f);
    // Asking the cache with the stage's own path, folder and colour space returns the very object
    // the kernel holds, so the kernel went through the shared cache and made no copy of its own.
    EXPECT_EQ(CameraProfileCache::instance().get(gpuQueue(), path.string(), folder.cache.string(),
                                                 profilePayloadKey(), state.input.space, 2),
              kernel.get_profile());

    State none;
    // Reuses the destination, which still holds the swapped colours. The comparison below
    // therefore also proves that a stage without a LUT writes its output and does not just skip
    // the work.
    CameraProfileKernel empty(gpuQueue(), none, source, destination, true);
    EXPECT_FALSE(empty.has_lut());
    empty.process();
    out = download(destination);
    EXPECT_EQ(std::memcmp(out.data(), pixels.data(), sizeof(float) * 4), 0);
}

// The thumbnails', the canvas's and the whole frame's renders each run on a queue of their own:
// one profile is made once for all of them, also when they ask for it at the same moment.
TEST(FilmProfileCache, QueuesOfOneContextAskingAtOnceShareOneLoad) {
    ProfileFolder folder;
    const fs::path path = writeExposureProfile(folder, "concurrent");
    std::vector<const void*> queues{gpuQueue()};
    for (int i = 0; i < 3; ++i) {
        queues.push_back(gpuPool().get_default_command_queue()); // queues the test process does not use
        // Sharing is expected among queues of one context, so this is a precondition of the test
        // and stops it when it fails.
        ASSERT_EQ(queue_context(queues.back()), queue_context(gpuQueue()));
    }
    // Sized before the threads start: each thread writes its own element, so no lock is needed as
    // long as the vector does not grow.
    std::vector<std::shared_ptr<FilmProfile>> got(queues.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            got[i] = FilmProfileCache::instance().get(queues[i], path.string(), folder.cache.string(),
                                                      profilePayloadKey(), ColorSpace{}, 2);
        });
    // All threads must be done before the results are read and before the borrowed queues go back
    // to the pool.
    for (auto& t : threads)
        t.join();
    // Starts at 1 because element 0 is the test process's own queue, which was not taken from the
    // pool here.
    for (std::size_t i = 1; i < queues.size(); ++i)
        gpuPool().return_command_queue(queues[i]);
    // Needed before the comparison: if every load had failed, the null pointers would all be equal
    // and the loop would pass.
    ASSERT_TRUE(got[0]);
    for (const auto& profile : got)
        EXPECT_EQ(profile.get(), got[0].get());
}

TEST(CameraProfileCache, APayloadThatIsNoImageIsKeptWithoutLut) {
    ProfileFolder folder;
    const fs::path path = folder.dir / "broken.xmp";
    // The profile file itself can be read; it is the eight bytes inside it that form no image.
    // That is why the result is an object without a LUT, where the film cache returns null for a
    // file that is no profile.
    writeCameraProfilePayload(path, ByteVector{1, 2, 3, 4, 5, 6, 7, 8});
    auto& cache = CameraProfileCache::instance();
    const auto first = cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), ColorSpace{}, 2);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->lut());
    EXPECT_EQ(cache.get(gpuQueue(), path.string(), folder.cache.string(), profilePayloadKey(), ColorSpace{}, 2), first);
    // The stage passes the image through.
    State state;
    pointAt(state.input.camera.profile, path, folder.cache);
    const auto pixels = randomPixels(4, 3, 21);
    auto source = upload(pixels, 4, 3);
    auto destination = blankTexture(4, 3);
    CameraProfileKernel kernel(gpuQueue(), state, source, destination, true);
    EXPECT_EQ(kernel.get_profile(), first);
    kernel.process();
    EXPECT_EQ(download(destination), pixels);
}

// The user's folders and film store as the edit state's profile setters see them.
class InstalledProfileContext : public ProfileContext {
public:
    // Shares ownership of the user, so the context can be a temporary in a call and the stores
    // behind it stay alive while it is used.
    explicit InstalledProfileContext(std::shared_ptr<platform::User> user) : user_(std::move(user)) {}
    std::string userDataFolder() const override { return user_->userDataFolder(); }
    std::string filmLutCacheFolder() const override { return user_->filmLutCacheFolder(); }
    std::string printLutCacheFolder() const override { return user_->printLutCacheFolder(); }
    std::expected<FilmProfileRecord, Error> filmProfile(const std::string& id) const override {
        auto record = user_->filmProfileStorage().getProfile(id, -1);
        // The storage's error is wrapped again because this function returns another value type;
        // the error itself goes on unchanged to the profile setter.
        if (!record)
            return std::unexpected(record.error());
        return FilmProfileRecord{record->id, record->local_path};
    }
    std::vector<PrintTransformEntry> printTransforms() const override {
        PrintTransformEntry linear;
        linear.id = "linear";
        linear.builtin = true;
        return {linear};
    }

private:
    std::shared_ptr<platform::User> user_;
};

// The built-in default film, installed into the user's folders and chosen through the edit
// state, on a photo-like image: the picture changes visibly and both images are written for a
// person to look at. A second render finds the profile's LUTs in the cache.
TEST(BuiltinFilm, DefaultFilmChangesAPhoto) {
    auto user = std::make_shared<platform::User>(paths::bundleIdV7(), 14);
    const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, user->userDataFolder());
    ASSERT_TRUE(installed.ok()) << installed.message();
    user = std::make_shared<platform::User>(paths::bundleIdV7(), 14); // stores opened after the install

    // Starts from a state with no stage included and switches on the three this picture needs, so
    // the measured change comes from a known, short chain.
    State state = nothingBuilt();
    state.input.include = true;
    state.film.include = true;
    state.output.include = true;
    const Error chosen = State::setFilmProfile(state, defaultFilmProfileId, InstalledProfileContext(user));
    ASSERT_TRUE(chosen.ok()) << chosen.message();
    // Stops here with the path in the message if the setter chose a profile whose file was not
    // found; otherwise the failure would surface later as a picture that hardly changes.
    ASSERT_TRUE(state.film.profile.is_exist) << state.film.profile.full_path();

    constexpr int width = 960, height = 640;
    const auto photo = photoLikeImage(width, height);
    auto source = upload(photo, width, height);
    auto destination = blankTexture(width, height);
    processor::Film film(gpuQueue(), state, source, destination, nullptr, true);
    ASSERT_TRUE(film.base()->film_profile()->has_profile());
    film.process();
    const auto after = download(destination);

    double difference = 0.0;
    // Sums red, green and blue and skips alpha, which is every fourth value and is checked exactly
    // below. The divisor is the number of summed values, 960 * 640 * 3 = 1843200, and the limit of
    // 0.02 is about 5 steps of an 8-bit channel.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i % 4 != 3)
            difference += std::fabs(after[i] - photo[i]);
    difference /= width * height * 3.0;
    EXPECT_GT(difference, 0.02) << "mean absolute change per channel";
    for (std::size_t i = 3; i < after.size(); i += 4)
        ASSERT_EQ(after[i], photo[i]);

    const fs::path dir = outputDir("film");
    writePng(dir / "adox-color-implosion-100-before.png", photo, width, height);
    writePng(dir / "adox-color-implosion-100-after.png", after, width, height);
    std::cout << "before/after images in " << dir << "\n";

    // The next render builds a new Film: no LUT is converted again.
    const std::uint64_t loads = FilmProfileCache::instance().loads();
    const auto launches = Function::launch_count();
    // The second film is built but not processed, because processing launches kernels of its own.
    // The unchanged count thus covers just the construction, where the profile is fetched. The
    // first film is still alive, so equal pointers mean one shared profile.
    processor::Film again(gpuQueue(), state, source, destination, nullptr, true);
    EXPECT_EQ(Function::launch_count(), launches);
    EXPECT_EQ(again.base()->film_profile()->get_profile(), film.base()->film_profile()->get_profile());
    EXPECT_EQ(FilmProfileCache::instance().loads(), loads);
}

} // namespace
} // namespace lumivant::test
