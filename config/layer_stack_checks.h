#pragma once
// Checks of the layer stack as a whole, before the target is built: every layer has a
// basis, and the layers follow one another along the depth without a gap (a particle in a
// gap is in no layer, which ends the run with status 405 in the middle of it) and without
// overlapping (a depth held by two layers belongs to the first in input order, which is
// almost always a forgotten "NextLayer"). An input without layers gets the default one.

#include <string>
#include <vector>

#include "config/value_checks.h"

namespace ruvak {

struct Settings;

// The gaps and overlaps of the stack, in the form of the value checks; the run's set-up
// refuses them (SetUpRun) before the target is built.
std::vector<ValueProblem> FindLayerStackProblems(const Settings& p);

// The layers without a basis atom, in the same form; the target assembly refuses them
// ("Layer N has no basis atoms"), so the check names them before it.
std::vector<ValueProblem> FindLayersWithoutBasis(const Settings& p);

// What the run accepts but a reader should know: the deepest layer ends before "MaxDepth"
// (and before an open back), so ions that pass it leave the target and count as
// transmitted. Empty when the stack reaches that far.
std::string LayerStackNote(const Settings& p);

}  // namespace ruvak
