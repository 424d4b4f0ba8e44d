#pragma once
// The formats of the plot files a simulation can ask for with "Plot"; the set-up refuses
// any other before the first ion.

#include <string>

namespace ruvak {

enum class PlotFormat { kOff, kPng, kSvg, kUnknown };

// "png", "svg" or "off" in any letter case; kUnknown for anything else.
PlotFormat PlotFormatOf(const std::string& word);

}  // namespace ruvak
