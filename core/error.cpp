#include "core/error.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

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
  std::fflush(stdout);
  const std::string line = "# Error: " + where + ", " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  TellListener(status, line);
  std::exit(status);
}

void FailRaw(int status, const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  TellListener(status, text);
  std::exit(status);
}

void AssertionFailed(const char* file, int line, const char* expression) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ruvak
