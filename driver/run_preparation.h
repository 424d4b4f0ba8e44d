#pragma once
// The master's preparation of the tables before it starts the workers of the first
// simulation.

namespace ruvak {

struct Parameters;

// Builds or reads every table the workers will need (PrepareTables), unless "load" makes
// it certain that no worker will start: the run then ends without them, and building
// tables for nobody would only delay that.
void PrepareTablesForWorkers(Parameters& p, bool overPvm);

// Whether "load" (in the working directory) can start a worker: over PVM, a pair with a
// process count; locally, a pair of this machine with a count, or no "load" at all (one
// worker per processor).
bool WorkersMayStart(bool overPvm);

}  // namespace ruvak
