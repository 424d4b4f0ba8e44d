#include "driver/run_modes.h"

namespace ruvak {

int RunProgram(int, char**) { return 0; }

}  // namespace ruvak
