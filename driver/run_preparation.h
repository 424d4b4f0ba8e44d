#pragma once
// The master's preparation of the tables before it starts the workers of the first
// simulation.

#include "driver/backend.h"

namespace ruvak {

struct Parameters;

// Builds or reads every table the workers will need (PrepareTables), unless "load" makes
// it certain that no worker will start: the run then ends without them, and building
// tables for nobody would only delay that.
void PrepareTablesForWorkers(Parameters& p, Backend backend);

// Whether a worker can start: the ranks of an MPI job always are there; over PVM "load"
// needs a pair with a process count; locally, a pair of this machine with a count, or no
// "load" at all (one worker per processor).
bool WorkersMayStart(Backend backend);

}  // namespace ruvak
