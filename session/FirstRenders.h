#pragma once
// What the first renders after a start launch on the device, run once on a small picture so that
// a driver that compiles each kernel at its first launch (PoCL) compiles them while the device
// manager's "Please wait" window is up, not while a picture waits: the editor's viewport and
// full-frame film runs, the histogram inspector's count (session/InspectorCount.h), the presets
// list's thumbnails (the look toned down for a cell, RenderState::scaleStateForThumbnail) and the
// batch export's road (decoded 8- and 16-bit pixels in, 8-bit BGR out), for the look an image
// without an edit opens with and for that look with the film and the effects of the branded
// presets switched on, film damage with each of its patch kernels included (the presets'
// thumbnails are among the first renders). Kernels are compiled for the work-group size of their
// launch, which does not depend on the picture's size; which kernels a blur takes does depend on
// its radii, so each road runs at the size it meets.
#include "state/State.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumivant {

// The name of what launchFirstRenders launches, kept in the record of the kernels they compiled. A
// new name whenever the launches change (another look, another road, another picture size): a
// device prepared by the former launches is then prepared again, since they may have left out
// kernels these launch.
inline constexpr std::string_view kFirstRendersName = "first renders 2";

// Runs on the device manager's own thread while it prepares the device, or in a helper process
// (session/KernelChildren.h): asks nothing of the processing status or the manager. The editor's
// runs of the look an image opens with (its first picture) come first; `firstPictureLaunched` is
// called once they have run. Throws std::runtime_error when a run fails.
void launchFirstRenders(const void* commandQueue, const std::function<void()>& firstPictureLaunched = {});

// For a program that films one look and nothing else (the export program): the batch export's road
// for that look, with 8-bit decoded pixels (its first picture, after which `firstPictureLaunched`
// is called) and with 16-bit ones. A fraction of the first renders' kernels for most looks, every
// one of its film's. Throws std::runtime_error when a run fails.
void launchLookRenders(const void* commandQueue, const State& look,
                       const std::function<void()>& firstPictureLaunched = {});
// The name of those launches in the record of the kernels they compiled: one for each look, and a new
// one, as kFirstRendersName, whenever the roads change.
std::string lookRendersName(const State& look);
// The look as a helper process reads it (session/KernelChildren.h), and back; `fromLookDocument`
// throws std::runtime_error on a document it cannot read, and resolves the profiles it names
// again in the user's stores.
std::string lookDocument(const State& look);
State fromLookDocument(const std::string& document);

} // namespace lumivant
