#pragma once
// Errors end the process: one line on standard error and a status grouped by cause.
// There is no recovery anywhere in the program, so there are no exceptions either.

#include <string>

namespace ruvak {

// Exit statuses of the whole program, grouped by cause.
enum ExitStatus : int {
  kStatusOk = 0,
  kStatusNoSlave = -1,
  kStatusCannotRead = 300,
  kStatusCannotWrite = 301,
  kStatusNoMemory = 302,
  kStatusOutputInUse = 303,  // another run holds the output directory
  kStatusCrystalLimit = 401,
  kStatusHistogramLevels = 402,
  kStatusNoRealIons = 403,
  kStatusTooManyAtoms = 404,
  kStatusNoLayer = 405,
  kStatusNoLastPiece = 406,
  kStatusBeyondTables = 407,
  kStatusOrientation = 500,
  kStatusDoseDistribution = 501,
  kStatusStoppingModel = 502,
  kStatusIonizationModel = 503,
  kStatusMalformedInput = 600,
  kStatusListTooLong = 601,
  kStatusBadSwitch = 602,
};

// Writes "# Error: <where>, <text>" and a line end to standard error and ends the
// process with `status`.
[[noreturn]] void Fail(int status, const std::string& where, const std::string& text);

// Writes `text` as it stands (the caller supplies any line ends) to standard error and
// ends the process with `status`. For the few messages that do not follow the
// "# Error: " pattern.
[[noreturn]] void FailRaw(int status, const std::string& text);

// Called by Fail and FailRaw just before the process ends, with its status and the whole
// text written (a worker passes both on to its master). Null removes it.
using FailureListener = void (*)(int status, const std::string& text);
void SetFailureListener(FailureListener listener);

// A precondition that only a programming error can break.
[[noreturn]] void AssertionFailed(const char* file, int line, const char* expression);

}  // namespace ruvak

#define RUVAK_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : ::ruvak::AssertionFailed(__FILE__, __LINE__, #expression))

// A precondition of a hot path (a per-collision lookup, a per-step computation) whose
// breach would give a wrong number but not touch memory outside its object: checked in
// Debug and sanitizer builds, compiled out of Release builds (NDEBUG), where the expression
// is not evaluated. A check that keeps an index inside its array stays a RUVAK_ASSERT.
#ifdef NDEBUG
#define RUVAK_EXPECT(expression) static_cast<void>(sizeof(!(expression)))
#else
#define RUVAK_EXPECT(expression) RUVAK_ASSERT(expression)
#endif
