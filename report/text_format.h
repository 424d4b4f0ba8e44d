#pragma once
// printf-style formatting into a std::string, for the file names and fixed-format lines
// of the result files.

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ruvak {

[[gnu::format(printf, 1, 2)]] inline std::string FormatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? length : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace ruvak
