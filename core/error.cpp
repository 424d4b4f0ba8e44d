#include "core/error.h"

#include <cstdio>
#include <cstdlib>

namespace ruvak {

void Fail(int status, const std::string& where, const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "# Error: %s, %s\n", where.c_str(), text.c_str());
  std::fflush(stderr);
  std::exit(status);
}

void FailRaw(int status, const std::string& text) {
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::exit(status);
}

void AssertionFailed(const char* file, int line, const char* expression) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ruvak
