#pragma once
// Errors return to the caller as one exception type carrying the exit status and the
// whole text of the message. Nothing below the program's entry ends the process: the
// entry (or a binding) catches the error, and the program then writes the text on standard
// error and ends with the status, as a failing run always has.

#include <exception>
#include <string>
#include <utility>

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

// A failure of a run: the exit status it ends the program with and the message as the
// program writes it, line end included.
class Error : public std::exception {
 public:
  Error(int status, std::string text) : status_(status), text_(std::move(text)) {}
  int Status() const { return status_; }
  const std::string& Text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int status_;
  std::string text_;
};

// A value of the input the reader cannot use: the keyword it belongs to (empty before
// the first keyword) and the line of the input it stands on (0 when unknown).
class InputError : public Error {
 public:
  InputError(int status, std::string text, std::string keyword, int line)
      : Error(status, std::move(text)), keyword_(std::move(keyword)), line_(line) {}
  const std::string& Keyword() const { return keyword_; }
  int Line() const { return line_; }

 private:
  std::string keyword_;
  int line_;
};

// Throws the Error of "# Error: <where>, <text>" and a line end, with `status`.
[[noreturn]] void Fail(int status, const std::string& where, const std::string& text);

// Throws the Error of `text` as it stands (the caller supplies any line ends). For the few
// messages that do not follow the "# Error: " pattern.
[[noreturn]] void FailRaw(int status, const std::string& text);

// The end of a failed run in the program: flushes standard output, writes the error's
// text to standard error, tells the failure listener and returns the status to end with.
int ReportError(const Error& error);

// Called by ReportError with the status and the whole text written (a worker passes both
// on to its master). Null removes it.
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
