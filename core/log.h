#pragma once
// Where the libraries' messages to the user go: the progress of table generation, the
// reports of a run, warnings. The program leaves them on standard output and standard
// error; a binding points them at streams of its own (or discards them). The error that
// ends a run is not a message: it travels as an Error (core/error.h).

#include <ostream>

namespace ruvak {

// The stream of reports (standard output unless redirected).
std::ostream& LogOut();
// The stream of warnings and progress (standard error unless redirected).
std::ostream& LogErr();

// From now on LogOut and LogErr write to `out` and `err`; a null pointer gives back the
// standard stream. The streams must outlive their use.
void RedirectLog(std::ostream* out, std::ostream* err);

// printf-style text to LogErr.
[[gnu::format(printf, 1, 2)]] void LogErrorf(const char* format, ...);

}  // namespace ruvak
