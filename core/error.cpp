#include "core/error.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/terminal.h"

namespace ruvak {

namespace {

FailureListener failureListener = nullptr;

void TellListener(int status, const std::string& text) {
  FailureListener listener = failureListener;
  failureListener = nullptr;
  if (listener != nullptr) listener(status, text);
}

}  // namespace

void SetFailureListener(FailureListener listener) {
  failureListener = listener;
}

void Fail(int status, const std::string& where, const std::string& text) {
  throw Error(status, "# Error: " + where + ", " + text + "\n");
}

void FailRaw(int status, const std::string& text) {
  throw Error(status, text);
}

int ReportError(const Error& error) {
  std::fflush(stdout);
  std::fputs(MessageLineStart(), stderr);
  std::fputs(error.Text().c_str(), stderr);
  std::fflush(stderr);
  try {
    TellListener(error.Status(), error.Text());
  } catch (const Error& whileTelling) {
    // The listener is gone (TellListener clears it first): this failure only ends the
    // process, with its own text and status.
    std::fflush(stdout);
    std::fputs(whileTelling.Text().c_str(), stderr);
    std::fflush(stderr);
    return whileTelling.Status();
  }
  return error.Status();
}

void AssertionFailed(const char* file, int line, const char* expression) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ruvak
