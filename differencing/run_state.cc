/*
 * Holds each thread's own run state and tuning, and presets the switches for patch or whole-line
 * output.
 */
#include "differencing/run_state.h"

namespace duotext {

constinit thread_local RunState runState;
constinit thread_local EngineTuning tuning;

void KeepLinesForPatch(RunState* state, int contextLines) {
  state->keptText = KeptText::WithLineEnd;
  state->lfLineEndsOnly = true;
  state->contextLines = contextLines;
  // Reads switches the caller must have set already; the default width of 140 leaves both flags
  // untouched.
  if (!state->stripTrailingBlanks && state->comparedWidth == 0) {
    state->compareLineEnds = true;
    state->everyByteText = true;
  }
}

void KeepWholeLines(RunState* state, int contextLines) {
  // Clears no patch switch: a state already through KeepLinesForPatch would keep lfLineEndsOnly
  // set.
  state->keptText = KeptText::WholeText;
  state->contextLines = contextLines;
}

}  // namespace duotext
