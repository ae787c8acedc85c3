#include "session/RenderSchedule.h"

namespace lumivant::render_schedule {

StateInputs withStateInput(const StateInputs& before, Clock::time_point at, bool gestureStep) {
    StateInputs after = before;
    ++after.last;
    after.lastAt = at;
    after.gestureStep = gestureStep;
    // The second State of one commit keeps the time of the commit before.
    if (at - before.lastAt >= kOneCommit) {
        after.previousAt = before.lastAt;
    }
    return after;
}

// A gesture's first step streams already: more follow it, and a full-size run of it would hold
// the drag's first picture back. Each State sets the step anew: a click's release, one commit with
// its press's step, is no step, and the click is filmed at full size.
bool streaming(const Inputs& inputs) {
    const bool stream = inputs.states.gestureStep || inputs.states.lastAt - inputs.states.previousAt < kSettle;
    return stream && inputs.now - inputs.states.lastAt < kSettle;
}

bool atRest(const Inputs& inputs) { return inputs.now - inputs.states.lastAt >= kSettle; }

namespace {

Decision waitForRest(const Inputs& inputs) { return {Step::waitUntil, inputs.states.lastAt + kSettle}; }

// The view has asked for another viewport since this run's (a new prepared image, a new geometry):
// it takes no picture of an older request, so the run would only hold a job and the device from
// the one it waits for.
bool superseded(const Inputs& inputs, const JobAt& at) { return at.run.request < inputs.viewportGeneration; }

// A full-size picture of that viewport and State.
bool fullSizeOf(const PictureRank& picture, std::uint64_t request, std::uint64_t state) {
    return picture.request != 0 && picture.request == request && picture.state == state && picture.full;
}

Decision starting(const Inputs& inputs, const JobAt& at) {
    switch (at.job) {
    case Job::viewport: {
        if (superseded(inputs, at)) return {Step::giveWay};
        if (streaming(inputs)) {
            // The other run's end tells this job, which then films the newest State.
            if (inputs.filmingReduced) return {Step::waitUntil, inputs.now + kCanvasFirst};
            return {Step::filmReduced};
        }
        // A full-size run that another job is making already, or made of the image held, would only
        // repeat its picture.
        if (fullSizeOf(inputs.filming, at.run.request, inputs.states.last)) return {Step::giveWay};
        if (inputs.keptOfPreparedImage && fullSizeOf(inputs.kept, at.run.request, inputs.states.last)) {
            return {Step::giveWay};
        }
        return {Step::filmFull};
    }
    case Job::runAfterDrag: {
        // Any newer request runs first and, when reduced, asks for its own run after it.
        if (inputs.requestWaits) return {Step::giveWay};
        if (!atRest(inputs)) return waitForRest(inputs);
        const std::uint64_t generation = at.run.request;
        if (generation != inputs.viewportGeneration) return {Step::giveWay}; // the newer viewport's own run films it
        // Being full-size is not enough: the picture may be of a State before the last.
        if (inputs.kept.full && inputs.kept.state == inputs.states.last && inputs.kept.request == generation) {
            return {Step::giveWay};
        }
        // Both jobs of a drag may each have asked for it: the first to come films it; and a job that
        // waited for the drag's last reduced run may be filming it already.
        if (inputs.claimed == ClaimedRun{inputs.states.last, generation}) return {Step::giveWay};
        if (fullSizeOf(inputs.filming, generation, inputs.states.last)) return {Step::giveWay};
        return {Step::claimRunAfterDrag};
    }
    case Job::wholeFrame:
        if (inputs.requestWaits) return {Step::giveWay};
        if (!atRest(inputs)) return waitForRest(inputs);
        // It would give way at its first turn (below); the run's end asks for it again.
        if (inputs.canvasFilming) return {Step::waitUntil, inputs.now + kCanvasFirst};
        // The canvas's own run first: the whole frame's kernels would be queued ahead of it.
        if (inputs.canvasOwed && inputs.now < at.asked + kCanvasFirst) return {Step::waitUntil, at.asked + kCanvasFirst};
        return {Step::filmFull};
    case Job::fullDecode:
        // Any film picture will do: the canvas shows the image, and what follows is its full size.
        if (inputs.kept.request != 0) return {Step::goOn};
        // A run on the device ends with a picture (or gives way to a newer one).
        if (inputs.canvasOnDevice) return {Step::waitUntil, inputs.now + kCanvasFirst};
        if (inputs.now < at.asked + kCanvasFirst) return {Step::waitUntil, at.asked + kCanvasFirst};
        return {Step::goOn};
    }
    return {Step::giveWay};
}

Decision filming(const Inputs& inputs, const JobAt& at) {
    switch (at.job) {
    case Job::viewport:
    case Job::runAfterDrag:
        if (superseded(inputs, at)) return {Step::giveWay};
        // A full-size run gives way once a drag has begun behind it: the reduced run of the waiting
        // State shows sooner than this one would, and the run owed after the drag brings the full
        // size back. A reduced run of the last viewport always ends and shows its picture.
        if (at.run.full && streaming(inputs) && inputs.requestWaits) return {Step::giveWay};
        return {Step::goOn};
    case Job::wholeFrame:
        // A newer request runs it again; a newer State's viewport run asks for it again, and so
        // does any viewport film run once it ends: the frame gives way at once rather than wait
        // beside the canvas's runs with its source and intermediates held.
        if (inputs.requestWaits || inputs.states.last > at.run.state || inputs.canvasFilming) return {Step::giveWay};
        return {Step::goOn};
    case Job::fullDecode: return {Step::goOn};
    }
    return {Step::goOn};
}

Decision filmed(const Inputs& inputs, const JobAt& at) {
    if (at.job == Job::wholeFrame || at.job == Job::fullDecode) return {Step::keep};
    if (!replaces(at.run, inputs.kept)) return {Step::drop};
    return {at.run.full ? Step::keep : Step::keepAndAskRunAfterDrag};
}

} // namespace

Decision decide(const Inputs& inputs, const JobAt& job) {
    if (inputs.stopped && job.moment != Moment::filmed) return {Step::giveWay};
    switch (job.moment) {
    case Moment::starting: return starting(inputs, job);
    case Moment::filming: return filming(inputs, job);
    case Moment::filmed: return filmed(inputs, job);
    }
    return {Step::giveWay};
}

} // namespace lumivant::render_schedule
