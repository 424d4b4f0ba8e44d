#include "simulation/plot_format.h"

#include <cctype>

namespace ruvak {

PlotFormat PlotFormatOf(const std::string& word) {
  std::string lower;
  for (char c : word) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (lower == "png") return PlotFormat::kPng;
  if (lower == "svg") return PlotFormat::kSvg;
  if (lower == "off" || lower.empty()) return PlotFormat::kOff;
  return PlotFormat::kUnknown;
}

}  // namespace ruvak
