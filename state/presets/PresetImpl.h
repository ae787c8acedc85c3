#pragma once
// One preset file ("lvpreset"): a JSON document whose root object holds the preset under one key
// ("preset" when written here). The reader accepts file versions 0 to 3; the writer writes
// version 3. Files are outside input: the reader refuses oversized, too deeply nested and
// non-finite documents before parsing them and keeps every slider value inside its range; the
// writer never destroys an existing file.
#include "gpu/Error.h"
#include "state/State.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace lumivant {

namespace Preset {
// Names a profile by the caption users see, so a preset matches the profiles of another
// installation whose ids differ.
struct Profile {
    std::string caption;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};
} // namespace Preset

struct PresetMeta {
    std::string caption;
    std::string creator;
    std::string time;  // decimal seconds as the presets manager writes it
    std::string image; // kept for the format; written empty, read and dropped
    Preset::Profile film;
    Preset::Profile print;
};

namespace impl {

class PresetImpl : public PresetMeta {
public:
    // Largest file the reader accepts, and the deepest nesting of arrays and objects.
    static constexpr std::uintmax_t maxFileSize = 4u * 1024u * 1024u;
    static constexpr int maxNestingDepth = 64;

    // How a write treats an existing file at the path.
    enum class WriteMode { replace, createNew };

    State state; // the plain default state until read

    // 400 "Preset file %s could not be opened"; 604 with the parser's text for anything else.
    static std::expected<std::shared_ptr<PresetImpl>, Error> read(const std::string& path);
    // Writes beside the target and renames over it (or, for createNew, links it in place only
    // when no file has the name: 400 "... already exists"). 400 "Preset file %s could not be
    // created", or 400 with the failure's text; an existing preset is never damaged.
    static Error write(const std::shared_ptr<PresetImpl>& preset, const std::string& path,
                       WriteMode mode = WriteMode::replace);

    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

// The document a write produces, for the tests and the preset tool.
std::string presetDocument(const PresetImpl& preset);

} // namespace impl

} // namespace lumivant
