/*
 * Turns a PresetImpl into a JSON document and back with cereal. Reading is a chain in which each
 * step guards the next: file type, size and nesting, slider ranges, then the parse, whose layout
 * depends on the stored class version. Writing goes the other way: it builds the whole document in
 * memory from a cleaned copy and only then hands it to writeWholeFile, whose outcome becomes the
 * Error.
 */
#include "state/Json.h"
#include "state/presets/PresetImpl.h"

#include "app/JsonGuard.h"
#include "state/StateRanges.h"
#include "app/WholeFileWrite.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// cereal stores this number with the object and passes it to load. A changed layout needs a higher
// number here and its own branch in load, or older files stop reading.
CEREAL_CLASS_VERSION(lumivant::impl::PresetImpl, 3)
CEREAL_CLASS_VERSION(lumivant::Preset::Profile, 1)

namespace lumivant {

using cereal::make_nvp;

// A version 0 profile carries no caption, so the field keeps its empty string.
template <class Archive> void Preset::Profile::serialize(Archive& ar, std::uint32_t version) {
    if (version >= 1) ar(make_nvp("caption", caption));
}

namespace impl {

template <class Archive> void PresetImpl::save(Archive& ar, std::uint32_t) const {
    ar(make_nvp("caption", caption), make_nvp("creator", creator), make_nvp("time", time),
       make_nvp("state", state), make_nvp("image", image), make_nvp("film", film),
       make_nvp("print", print));
}

// The first four fields are common to all versions, and version 0 has nothing more. Version 1 adds
// the two captions as flat strings, version 2 adds the image to those, and version 3 moves the
// captions into film and print objects. A number above 3 is read with the version 3 layout.
template <class Archive> void PresetImpl::load(Archive& ar, std::uint32_t version) {
    ar(make_nvp("caption", caption), make_nvp("creator", creator), make_nvp("time", time),
       make_nvp("state", state));
    if (version == 1 || version == 2) {
        ar(make_nvp("film profile caption", film.caption), make_nvp("print profile caption", print.caption));
        if (version == 2) ar(make_nvp("image", image));
    } else if (version >= 3) {
        ar(make_nvp("image", image), make_nvp("film", film), make_nvp("print", print));
    }
}

std::expected<std::shared_ptr<PresetImpl>, Error> PresetImpl::read(const std::string& path) {
    // Only regular files: opening a pipe would wait for a writer, a device may never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0)
        return std::unexpected(
            Error(error_code::io_failed, format_error_message("Preset file %s could not be opened", path.c_str())));
    auto text = json_guard::readFile(path, {maxFileSize, maxNestingDepth});
    if (!text) return std::unexpected(Error(error_code::parse_failed, "Preset file refused: " + text.error()));
    // Slider values are brought into their ranges before the state is read.
    if (states::clampDocumentState(*text, nullptr) == states::RangeCheck::notFinite)
        return std::unexpected(Error(error_code::parse_failed, "Preset file holds a number that is not finite"));
    // cereal reports malformed JSON and missing fields by throwing. The half-filled preset is then
    // released and only the error leaves this function.
    try {
        auto preset = std::make_shared<PresetImpl>();
        std::istringstream in(*text);
        cereal::JSONInputArchive archive(in);
        archive(*preset); // the root's first member, whatever its key
        return preset;
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::parse_failed, e.what()));
    }
}

std::string presetDocument(const PresetImpl& preset) {
    std::ostringstream out;
    {
        // The archive writes the closing brace in its destructor, so it must go out of scope
        // before the text is taken from the stream.
        cereal::JSONOutputArchive archive(out);
        archive(make_nvp("preset", preset));
    }
    return out.str();
}

Error PresetImpl::write(const std::shared_ptr<PresetImpl>& preset, const std::string& path, WriteMode mode) {
    std::string document;
    try {
        // Clearing the profile paths changes the state, so it is done on a copy and the caller's
        // preset keeps its paths.
        PresetImpl copy = *preset;
        State::clearProfilePaths(copy.state);
        document = presetDocument(copy);
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
    const FileWriteResult result =
        writeWholeFile(path, document, mode == WriteMode::createNew ? ExistingFile::keep : ExistingFile::replace);
    switch (result.outcome) {
    case FileWriteOutcome::written:
        return {};
    case FileWriteOutcome::notCreated:
        return Error(error_code::io_failed, format_error_message("Preset file %s could not be created", path.c_str()));
    case FileWriteOutcome::exists:
        return Error(error_code::io_failed, format_error_message("Preset file %s already exists", path.c_str()));
    // Leaves the switch for the return below, which adds the reason given by the file writer.
    case FileWriteOutcome::failed:
        break;
    }
    return Error(error_code::io_failed,
                 format_error_message("Preset file %s could not be written: %s", path.c_str(), result.reason.c_str()));
}

} // namespace impl

} // namespace lumivant
