#pragma once

namespace ruvak {

// Decides whether this process is a slave, the master or a display process and runs
// that mode to its end. Returns the process's exit status.
int RunProgram(int argc, char** argv);

}  // namespace ruvak
