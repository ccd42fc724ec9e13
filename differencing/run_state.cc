#include "differencing/run_state.h"

namespace duotext {

RunState runState;

void ResetRunState() { runState = RunState(); }

}  // namespace duotext
