#include "core/error.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ruvak {

namespace {

FailureObserver failure_observer = nullptr;

}  // namespace

void SetFailureObserver(FailureObserver observer) {
  failure_observer = observer;
}

void Fail(int status, const std::string& where, const std::string& text) {
  FailRaw(status, "# Error: " + where + ", " + text + "\n");
}

void FailRaw(int status, const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  // Taken first, so that a failure inside the observer ends the process plainly.
  if (const FailureObserver observer = std::exchange(failure_observer, nullptr))
    observer(status, text);
  std::exit(status);
}

void AssertionFailed(const char* file, int line, const char* expression) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ruvak
