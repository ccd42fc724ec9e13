#include "differencing/run_state.h"

namespace duotext {

RunState runState;
EngineTuning tuning;

void KeepLinesForPatch(RunState* state, int contextLines) {
  state->keptText = KeptText::WithLineEnd;
  state->lfLineEndsOnly = true;
  state->contextLines = contextLines;
  if (!state->stripTrailingBlanks && state->comparedWidth == 0) {
    state->compareLineEnds = true;
    state->everyByteText = true;
  }
}

void KeepWholeLines(RunState* state, int contextLines) {
  state->keptText = KeptText::WholeText;
  state->contextLines = contextLines;
}

}  // namespace duotext
