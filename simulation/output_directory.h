#pragma once
// The output directory of a run: made, locked and given the parameter echo before the run
// writes any result into it.

#include "config/settings.h"

namespace ruvak {

// Makes p.OutputDir (a warning when it cannot be made: the writes of the run report it
// then). The master also locks it (status 303 when another run holds it) and writes
// p.ParameterEcho to "Parameters.out" in it; a worker writes nothing there.
void OpenOutputDirectory(const Settings& p);

}  // namespace ruvak
