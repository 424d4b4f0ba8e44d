#pragma once
// The one record of a process: the settings read from the input (config/settings.h) and
// the state of the run built from them (simulation/run_state.h). The program's entry owns
// its record; tests build their own. The input reader and its checks see only the settings.

#include "config/settings.h"
#include "simulation/run_state.h"

namespace ruvak {

// The run state is destroyed before the settings, whose layer descriptions the built
// target was made from.
struct Parameters : Settings, RunState {};

}  // namespace ruvak
