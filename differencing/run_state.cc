#include "differencing/run_state.h"

namespace duotext {

constinit thread_local RunState runState;
constinit thread_local EngineTuning tuning;

}  // namespace duotext
