// The session's queries, publishers and the road of one change (see also
// EditorSessionDocuments.cpp for opening, switching and the renderer's calls).
#include "session/EditorSession.h"

#include "app/UIStateStore.h"
#include "imaging/FileKinds.h"
#include "session/EditHistory.h"
#include "session/EditSections.h"
#include "session/Renderer.h"

#include <algorithm>

namespace lumivant {

namespace {

void endCropEditing() { UIStateStore::instance().setCropEditing(false, true); }

// The request flags and change kind live for one publication.
void clearRequestFlags(EditSettings& edit) {
    edit.clearRequestFlags();
    edit.change_kind = change_kind::none;
    edit.crop.from_editor = false;
}

constexpr std::uint32_t inputBit(std::int32_t kind) { return 1u << kind; }

// The renderer input of a change kind, as a bit; none for no change.
constexpr std::uint32_t kindInput(std::int32_t kind) {
    // The range check keeps none, and a value past film_state, from turning into a bit. Kind 5
    // gives 32; none gives 0, which feeds the renderer nothing.
    return kind > change_kind::none && kind <= change_kind::film_state ? inputBit(kind) : 0;
}

} // namespace

EditorSession& EditorSession::instance() {
    // Built at the first call. The inbox made with the session belongs to the GUI thread, so that
    // first call has to come from there.
    static EditorSession session;
    return session;
}

// --- Queries -------------------------------------------------------------------------------

bool EditorSession::hasDocument() const {
    // The range is tested before the element is read, which covers the starting index of -1 and an
    // empty list. A document can also stay in the list without a renderer (see retireRenderers)
    // and then does not count.
    return currentIndex_ >= 0 && currentIndex_ < documentCount() && documents_[currentIndex_].renderer != nullptr;
}

Document* EditorSession::currentDocument() { return hasDocument() ? &documents_[currentIndex_] : nullptr; }

const Document* EditorSession::currentDocument() const {
    return hasDocument() ? &documents_[currentIndex_] : nullptr;
}

std::optional<EditSettings> EditorSession::editSettings() const {
    const Document* document = currentDocument();
    return document ? std::optional<EditSettings>(document->editSettings) : std::nullopt;
}

bool EditorSession::isRawDocument() const {
    const Document* document = currentDocument();
    return document && isRawFile(document->path);
}

const std::string& EditorSession::openFailure() const {
    // The function returns a reference, so the empty answer needs storage that outlives the call.
    // The other answer lives inside the document and lasts only as long as the list is unchanged.
    static const std::string none;
    const Document* document = currentDocument();
    return document ? document->openFailure : none;
}

bool EditorSession::isAppleRawDocument() const {
    const Document* document = currentDocument();
    // The renderer needs no null check: currentDocument returns a document only when it has one.
    return document && document->renderer->decoderMode() == decoder_mode::platform_raw;
}

const Document* EditorSession::findDocument(const std::string& path) const {
    const auto found =
        std::find_if(documents_.begin(), documents_.end(), [&](const Document& d) { return d.path == path; });
    // Points into documents_, so the result must not be kept across a change of the list.
    return found != documents_.end() ? &*found : nullptr;
}

bool EditorSession::hasModifiedDocuments() const {
    // Looks at the whole list, including documents that have no renderer at the moment.
    return std::any_of(documents_.begin(), documents_.end(), [](const Document& d) { return d.modified; });
}

// --- Publishers ----------------------------------------------------------------------------

void EditorSession::publishDocuments() { documentsSubject_.onNext(currentIndex_); }

void EditorSession::publishEachDocument() {
    // Copies: an observer may change the list.
    std::vector<std::string> paths;
    for (const Document& document : documents_) paths.push_back(document.path);
    // The paths are those of the moment of the call: one whose document an observer removes
    // meanwhile is still sent.
    for (const std::string& path : paths) documentPathSubject_.onNext(path);
}

void EditorSession::publishCurrentIndex() { currentIndexSubject_.onNext(currentIndex_); }
void EditorSession::publishDocumentReleased() { releasedSubject_.onNext(currentIndex_); }
void EditorSession::notifyFilmstripEdited() { filmstripEditedSubject_.onNext(0); }

// --- Changes -------------------------------------------------------------------------------

template <class Store> void EditorSession::storeState(Store store, bool apply, bool suppressRefresh) {
    // Without a current document the section is dropped, but the commit below still runs and ends
    // crop editing.
    if (Document* document = currentDocument()) {
        store(document->editSettings.state);
    }
    commitStateChange(apply, suppressRefresh);
}

void EditorSession::setInput(const states::Input& input, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.input = input; }, apply, suppressRefresh);
}
void EditorSession::setDeveloper(const states::Developer& developer, bool apply, bool suppressRefresh) {
    // The developer lives inside the input section, so a later setInput replaces it with the one
    // its argument carries.
    storeState([&](State& state) { state.input.developer = developer; }, apply, suppressRefresh);
}
void EditorSession::setFilmProfile(const states::FilmProfile& filmProfile, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.film = filmProfile; }, apply, suppressRefresh);
}
void EditorSession::setFilmCompression(const states::FilmCompression& compression, bool apply,
                                       bool suppressRefresh) {
    storeState([&](State& state) { state.film_compression = compression; }, apply, suppressRefresh);
}
void EditorSession::setExpand(const states::Expand& expand, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.expand = expand; }, apply, suppressRefresh);
}
void EditorSession::setPrint(const states::Print& print, bool apply, bool suppressRefresh) {
    // This replaces the colour head and the toning as well, since both are stored inside
    // print_options. setColorHead changes those two and leaves the other print options alone.
    storeState([&](State& state) { state.print_options = print; }, apply, suppressRefresh);
}
void EditorSession::setColorHead(const states::ColorHead& colorHead, const states::SplitToning& toning, bool apply,
                                 bool suppressRefresh) {
    storeState(
        [&](State& state) {
            state.print_options.color_head = colorHead;
            state.print_options.toning = toning;
        },
        apply, suppressRefresh);
}
void EditorSession::setGrain(const states::Grain& grain, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.grain_options = grain; }, apply, suppressRefresh);
}
void EditorSession::setHalation(const states::Halation& halation, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.halation_options = halation; }, apply, suppressRefresh);
}
void EditorSession::setBloom(const states::Bloom& bloom, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.bloom_options = bloom; }, apply, suppressRefresh);
}
void EditorSession::setVignette(const states::Vignette& vignette, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.vignette_options = vignette; }, apply, suppressRefresh);
}
void EditorSession::setFilmDamage(const states::FilmDamage& filmDamage, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.film_damage.copyFrom(filmDamage); }, apply, suppressRefresh);
}
void EditorSession::setOverscan(const states::Overscan& overscan, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.overscan.copyFrom(overscan); }, apply, suppressRefresh);
}
void EditorSession::setOutput(const states::Output& output, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state.output = output; }, apply, suppressRefresh);
}
void EditorSession::setState(const State& newState, bool apply, bool suppressRefresh) {
    storeState([&](State& state) { state = newState; }, apply, suppressRefresh);
}

void EditorSession::commitStateChange(bool apply, bool suppressRefresh) {
    // A store that is no change still ends crop editing and leaves its flags and kind for the
    // next applied change (making the document current again clears the refresh flag).
    endCropEditing();
    if (Document* document = currentDocument()) {
        document->editSettings.suppress_refresh = suppressRefresh;
        document->editSettings.change_kind = change_kind::film_state;
    }
    // Both arguments follow `apply`: a section that is only stored leaves the modified flag as it
    // was.
    applyChange(apply, apply);
}

void EditorSession::commitInputChange(std::int32_t kind, bool apply, bool suppressRefresh) {
    endCropEditing();
    if (Document* document = currentDocument()) {
        document->editSettings.suppress_refresh = suppressRefresh;
        document->editSettings.change_kind = kind;
    }
    // Unlike commitStateChange, this marks the document modified even when `apply` is false, so
    // hasModifiedDocuments reports a change that has not been rendered yet.
    applyChange(true, apply);
}

void EditorSession::setAppleRawSettings(const AppleRawSettings& raw, bool apply, bool suppressRefresh) {
    if (Document* document = currentDocument()) document->editSettings.apple_raw = raw;
    // Both decoders' settings share this kind. feedRenderer passes the whole edit for it, so the
    // renderer receives both records whichever one was changed.
    commitInputChange(change_kind::raw_settings, apply, suppressRefresh);
}

void EditorSession::setLumRawSettings(const LumRawSettings& raw, bool apply, bool suppressRefresh) {
    if (Document* document = currentDocument()) document->editSettings.lum_raw = raw;
    commitInputChange(change_kind::raw_settings, apply, suppressRefresh);
}

void EditorSession::setRawTone(const ToneSettings& tone, bool apply, bool suppressRefresh) {
    // The tone is kept once per decoder, and the conditional picks the record to assign to. The
    // choice follows the decoder of the current renderer, so the other decoder's tone keeps its
    // value.
    if (Document* document = currentDocument()) {
        (isAppleRawDocument() ? document->editSettings.apple_raw.tone : document->editSettings.lum_raw.tone) = tone;
    }
    commitInputChange(change_kind::raw_tone, apply, suppressRefresh);
}

void EditorSession::setSourceSettings(const SourceSettings& source, bool apply, bool suppressRefresh) {
    if (Document* document = currentDocument()) document->editSettings.source = source;
    commitInputChange(change_kind::source, apply, suppressRefresh);
}

void EditorSession::setCropSettings(const CropSettings& crop, CropSetFlags flags) {
    // This setter does not end crop editing as the others do, because the crop editor's own
    // commits arrive here while it is on.
    if (!hasDocument()) return;
    UIStateStore& store = UIStateStore::instance();
    // Compared before the new crop is stored; afterwards the two would be equal and the switch
    // would go unnoticed.
    if (crop.enabled != currentDocument()->editSettings.crop.enabled) {
        // The view resets when cropping is switched on or off.
        store.state().editor.clearView = true;
        store.publish();
    }
    Document* document = currentDocument(); // again: an observer of the publication may have acted
    if (!document) return;
    EditSettings& edit = document->editSettings;
    edit.crop = crop;
    // The flag inside the `crop` argument is ignored; the caller's flags decide.
    edit.crop.from_editor = flags.fromEditor;
    edit.suppress_refresh = flags.suppressRefresh;
    edit.change_kind = change_kind::crop;
    // Read after the publication above, whose observers may have acted, and held in a local so
    // that the choice not to apply and the crop publication below agree even if the mode changes
    // in between.
    const bool editing = store.isCropEditing();
    // Against the renderer's crop: the crop editor's commits reach the document only meanwhile.
    const bool sameImage = !editing && document->renderer &&
                           edit_sections::sameCroppedImage(document->renderer->editSettings().crop, crop);
    // An explicit 0 is not the same as leaving `inputs` unset, which would fall back to the bit of
    // the change kind. A crop whose proportions alone changed is thus still recorded if asked and
    // published as a crop change, while the renderer is left alone. While editing, applyChange
    // stops after the modified flag.
    applyChange(flags.markModified, !editing,
                ChangeOptions{.record = flags.record, .inputs = sameImage ? 0u : inputBit(change_kind::crop)});
    if (editing) {
        if (const Document* stored = currentDocument()) {
            // A copy, since an observer may change the document list and so move or destroy the
            // stored crop.
            const CropSettings published = stored->editSettings.crop;
            cropSettingsSubject_.onNext(published);
        }
    }
}

void EditorSession::applyEditSettings(const EditSettings& editSettings, bool apply, bool suppressRefresh) {
    Document* document = currentDocument();
    if (!document) return;
    // Every section in which the record differs restarts the renderer, and no other (an undo over
    // a look films the State only); the change kind names the earliest.
    const std::uint32_t differing = edit_sections::differingInputs(document->editSettings, editSettings);
    // The differences were taken against the record overwritten here, so they have to be computed
    // first.
    document->editSettings = editSettings;
    document->editSettings.suppress_refresh = suppressRefresh;
    // If crop and film state differ, the mask is 4 + 32 = 36: kind 2 is published, yet the
    // renderer gets both sections. Equal records give a mask of 0 and the kind none; when applied
    // they are still handed to the history and published, but nothing restarts.
    document->editSettings.change_kind = edit_sections::earliestInput(differing);
    applyChange(true, apply, ChangeOptions{.record = true, .inputs = differing});
}

void EditorSession::refreshProfileReferences() {
    Document* document = currentDocument();
    if (!document) return;
    document->editSettings.suppress_refresh = false;
    // A section stored earlier without being applied may have left its kind in the record. Its
    // input is added so that it reaches the renderer now, before applyChange clears the kind: a
    // waiting kind 1 gives 2 + 32 = 34, and none gives 32 alone.
    applyChange(false, true,
                ChangeOptions{.record = false,
                              .inputs = inputBit(change_kind::film_state) | kindInput(document->editSettings.change_kind)});
}

void EditorSession::applyChange(bool markModified, bool apply) { applyChange(markModified, apply, ChangeOptions{}); }

void EditorSession::applyChange(bool markModified, bool apply, ChangeOptions options) {
    Document* document = currentDocument();
    if (!document) return;
    if (markModified) document->modified = true;
    // Leaving here keeps the request flags and the change kind in the stored record, where the
    // next applied change can find them.
    if (!apply) return;
    if (options.record) EditHistory::instance().recordChange(document->editSettings);
    const std::int32_t kind = document->editSettings.change_kind;
    // By default one kind restarts one input: a bloom change has kind 5, hence mask 32, and only
    // setState is called. Callers that know better pass their own mask, which may hold several
    // bits or none.
    const std::uint32_t inputs = options.inputs.value_or(kindInput(kind));
    feedRenderer(*document->renderer, document->editSettings, inputs);
    // Cleared before the publication: an observer may change the document list.
    EditSettings published = document->editSettings;
    // A change of no kind that the renderer was handed (a profile refresh) is published as the
    // first input it restarts: a publication of no kind has the editor view ask for the State
    // again, which would film it twice.
    if (kind == change_kind::none) published.change_kind = edit_sections::earliestInput(inputs);
    // The published copy is taken before this, so observers still see the flags and the kind while
    // the stored record is already free of them. Otherwise a later change could inherit them.
    clearRequestFlags(document->editSettings);
    // Nothing may use `document` after this call, because an observer can invalidate the pointer.
    editSettingsSubject_.onNext(published);
}

// In the order the renderer works, so that each restart sees the inputs before it.
void EditorSession::feedRenderer(Renderer& renderer, const EditSettings& edit, std::uint32_t inputs) const {
    // Separate tests, not alternatives, since a mask can hold several inputs: 36 calls setCrop and
    // then setState, and 0 calls nothing. The raw settings and the raw tone take the whole edit
    // because each decoder has its own record in it.
    if (inputs & inputBit(change_kind::raw_settings)) renderer.setRawSettings(edit);
    if (inputs & inputBit(change_kind::crop)) renderer.setCrop(edit.crop);
    if (inputs & inputBit(change_kind::raw_tone)) renderer.setRawTone(edit);
    if (inputs & inputBit(change_kind::source)) renderer.setSource(edit.source);
    if (inputs & inputBit(change_kind::film_state)) renderer.setState(edit.state);
}

} // namespace lumivant
