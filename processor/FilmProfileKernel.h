#pragma once
// The film profile stage and its print-medium twin: the image looked up in the profile's three
// cubes (under-, normal- and over-exposed) and blended by the push/pull index, with range
// compression around the lookup and paper compensation. Without a loaded profile of three LUTs
// the stage copies its source.
#include "gpu/Kernel.h"
#include "state/ColorSpace.h"
#include "state/State.h"

namespace lumivant {

class FilmProfile;

class FilmBaseProfileKernel : public Kernel {
public:
    static constexpr std::int32_t profile_variant = 2;

    FilmBaseProfileKernel(const void* command_queue, const states::FilmProfile& record, const ColorSpace& space,
                          std::int32_t variant, std::shared_ptr<TextureHolder> source,
                          std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                          const std::string& library_path = {});
    ~FilmBaseProfileKernel() override;

    // Copies the record and the space and fetches the profile from the film profile cache.
    void update(const states::FilmProfile& record, const ColorSpace& space, std::int32_t variant);

    void process(const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination) override;
    void process() override;
    void setup(CommandEncoder& encoder) override;

    const std::shared_ptr<FilmProfile>& get_profile() const { return profile_; }
    const states::FilmProfile& get_record() const { return record_; }
    // Whether the stage runs the profile (a profile with LUTs 0, 1 and 2 is held).
    bool has_profile() const;

private:
    states::FilmProfile record_;
    ColorSpace space_;
    std::int32_t variant_ = profile_variant;
    std::shared_ptr<FilmProfile> profile_;
};

class FilmProfileKernel : public FilmBaseProfileKernel {
public:
    FilmProfileKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                      const std::string& library_path = {});
    void update(const State& state);
};

// The print medium of the print section; never compresses, whatever its record says.
class FilmPrintProfileKernel : public FilmBaseProfileKernel {
public:
    FilmPrintProfileKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                           const std::string& library_path = {});
    void update(const State& state);
};

} // namespace lumivant
