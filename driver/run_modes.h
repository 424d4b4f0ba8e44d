#pragma once
// The program's entry: every process decides whether it is a slave (started by the PVM
// daemon for a master), the master (started by the user) or a display process (the
// master with a non-zero second argument), and runs that mode to its end.

#include <csignal>
#include <ctime>
#include <iosfwd>

namespace ruvak {

struct Parameters;

// Set by the interrupt handler; the master tests it between two collected ions and then
// finishes the current simulation and starts no other.
extern volatile std::sig_atomic_t StopRequested;

// SIGINT, and SIGTERM in the master: says so, sets StopRequested and restores the default
// action of both, so that a second request ends the process at once.
void OnInterrupt(int signal);

// Decides the mode and runs it. Returns the process's exit status.
int RunProgram(int argc, char** argv);

// The three-line banner of the master (an empty line, the name line, an empty line).
void WriteBanner(std::ostream& out);

// True when a second argument is present and its integer value (as atoi reads it) is
// not 0: the master only replays an earlier run's profiles.
bool DisplayRequested(int argc, char** argv);

// Appends " Elapsed time : <seconds> sec.\t\t<input file>" to `path` ("Total_time" in the
// current directory at the end of a run), seconds in a field of 8.
void AppendTotalTime(const char* path, double seconds, const char* inputFile);

}  // namespace ruvak
