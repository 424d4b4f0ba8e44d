#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string>

namespace ruvak {

namespace {

std::ostream* logOut = nullptr;
std::ostream* logErr = nullptr;

}  // namespace

std::ostream& LogOut() {
  return logOut != nullptr ? *logOut : std::cout;
}

std::ostream& LogErr() {
  return logErr != nullptr ? *logErr : std::cerr;
}

void RedirectLog(std::ostream* out, std::ostream* err) {
  logOut = out;
  logErr = err;
}

void LogErrorf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list counting;
  va_copy(counting, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, counting);
  va_end(counting);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    LogErr() << text;
  }
  va_end(arguments);
}

}  // namespace ruvak
