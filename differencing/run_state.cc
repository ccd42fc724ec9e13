/*
 * Defines the process-wide switches, flags and tuning, starting at their defaults.
 */
#include "differencing/run_state.h"

namespace duotext {

RunState runState;
EngineTuning tuning;

}  // namespace duotext
