/*
 * Counts the live GestureStep objects of each thread, so nested steps keep reporting until the
 * outermost ends.
 */
#include "session/GestureStep.h"

namespace lumivant {

namespace {
thread_local int t_steps = 0;
}

GestureStep::GestureStep() { ++t_steps; }
GestureStep::~GestureStep() { --t_steps; }
bool GestureStep::reporting() { return t_steps > 0; }

} // namespace lumivant
