#pragma once
// A control reporting a step of a pointer gesture (a slider pressed or dragged) marks the State
// inputs it makes meanwhile, on its own thread: more States follow such a step, so the renderer
// films it reduced at once instead of learning of the drag from the second State only (the first
// State of a drag was filmed at full size, and the drag's first picture waited behind that run).
//
//   { const GestureStep step; emit valueAction(true, false); } // the tool commits its section
//   GestureStep::reporting()                                   // read by Renderer::setState
namespace lumivant {

class GestureStep {
public:
    GestureStep();
    ~GestureStep();
    GestureStep(const GestureStep&) = delete;
    GestureStep& operator=(const GestureStep&) = delete;

    // A gesture step is being reported on this thread.
    static bool reporting();
};

} // namespace lumivant
