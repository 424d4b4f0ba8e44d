#include "report/plots_png.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <limits>

#include "core/constants.h"
#include "core/log.h"
#include "report/text_format.h"

namespace ruvak {

namespace {

// Colours of the successive elements of a plot.
constexpr const char* kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad", "#d68910"};
// How far below the peak a logarithmic profile plot reaches at most.
constexpr double kDecadesShown = 1e-9;

const char* Extension(PlotFormat format) {
  return format == PlotFormat::kSvg ? "svg" : "png";
}

// A file name as a gnuplot string: single quotes take everything literally but a quote,
// which is doubled.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::string TerminalOf(PlotFormat format) {
  if (format == PlotFormat::kSvg) {
    return FormatText("set terminal svg size %d,%d enhanced font 'sans,11' background '#ffffff'\n",
                      kPlotWidth, kPlotHeight);
  }
  return FormatText("set terminal pngcairo size %d,%d enhanced font 'sans,10'\n", kPlotWidth,
                    kPlotHeight);
}

// Runs gnuplot on `script`, which draws into `temporary`; renames that to `path` when
// gnuplot succeeds. Reports a failure on standard error.
bool RunGnuplot(const std::string& script, const std::string& temporary, const std::string& path) {
  std::fflush(nullptr);
  std::FILE* pipe = ::popen("gnuplot", "w");
  bool ok = pipe != nullptr;
  if (ok) {
    ok = std::fwrite(script.data(), 1, script.size(), pipe) == script.size();
    const int status = ::pclose(pipe);
    ok = ok && status == 0;
  }
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(temporary.c_str());
    LogErr() << "# Plot: gnuplot could not draw " << path << "\n";
  }
  return ok;
}

// "F" for an atomic ion's element, "F (2 per ion)" for the fluorine of BF2.
std::string ElementLabel(const ElementResult& element) {
  if (element.atomsPerMolecule == 1) return element.symbol;
  return FormatText("%s (%d per ion)", element.symbol.c_str(), element.atomsPerMolecule);
}

// The ion's formula: "B", "BF_2" (gnuplot's enhanced text makes the subscript).
std::string IonFormula(const SimulationResult& s) {
  std::string ions;
  for (const ElementResult& element : s.elements) {
    ions += element.symbol;
    if (element.atomsPerMolecule > 1) ions += FormatText("_%d", element.atomsPerMolecule);
  }
  return ions;
}

std::string SimulationTitle(const SimulationResult& s) {
  const std::string ions = IonFormula(s);
  return FormatText("Simulation %02d: %s %g keV, tilt %g°, rotation %g°, dose %g cm^{-2}", s.number,
                    ions.c_str(), s.energy / 1000.0, s.tilt, s.rotation, s.dose);
}

// Lowest concentration the logarithmic axis shows: half the smallest non-zero value, but
// not more than kDecadesShown below the peak. 0 when there is nothing to show.
double AxisFloor(const SimulationResult& s) {
  double peak = 0.0, smallest = std::numeric_limits<double>::max();
  for (const ElementResult& element : s.elements) {
    for (const ProfileRow& row : element.profile.rows) {
      peak = std::max(peak, row.upper);
      if (row.concentration > 0.0) smallest = std::min(smallest, row.concentration);
      if (row.lower > 0.0) smallest = std::min(smallest, row.lower);
    }
  }
  if (!(peak > 0.0)) return 0.0;
  return std::max(0.5 * smallest, peak * kDecadesShown);
}

const char* ColourOf(size_t element) {
  return kColours[element % (sizeof kColours / sizeof kColours[0])];
}

// Dashed grey lines at the faces between layers, and a dotted line in each element's
// colour at its projected range.
std::string DepthMarks(const SimulationResult& s) {
  std::string marks;
  for (double depth : s.layerBoundariesNm) {
    marks += FormatText(
        "set arrow from %.6g, graph 0 to %.6g, graph 1 nohead dt 2 lw 1 lc rgb '#707070'\n"
        "set label 'layer face' at %.6g, graph 0.03 rotate by 90 offset -0.6,0 font ',8' "
        "tc rgb '#707070'\n",
        depth, depth, depth);
  }
  for (size_t i = 0; i < s.elements.size(); ++i) {
    const double rp = s.elements[i].range.Rp.value * kAngstromToNm;
    if (!(rp > 0.0)) continue;
    marks += FormatText(
        "set arrow from %.6g, graph 0 to %.6g, graph 1 nohead dt 3 lw 1.5 lc rgb '%s'\n"
        "set label 'R_p %s' at %.6g, graph 0.97 rotate by 90 right offset -0.6,0 font ',8' "
        "tc rgb '%s'\n",
        rp, rp, ColourOf(i), s.elements[i].symbol.c_str(), rp, ColourOf(i));
  }
  return marks;
}

}  // namespace

std::string ProfilePlotScript(const std::string& outputDir, const SimulationResult& s,
                              PlotFormat format, const std::string& output) {
  const double floor = AxisFloor(s);
  std::string script = "set encoding utf8\n" + TerminalOf(format);
  script += "set output " + Quoted(output) + "\n";
  script += "set datafile separator ','\nset logscale y\nset format y '10^{%T}'\n";
  script += "set xlabel 'Depth (nm)'\nset ylabel 'Concentration (cm^{-3})'\n";
  script += "set grid\nset key top right\nset xrange [0:*]\n";
  script += FormatText("set yrange [%.6g:*]\n", floor);
  script += "set title " + Quoted(SimulationTitle(s)) + "\n";
  script += DepthMarks(s);
  script += "plot ";
  for (size_t i = 0; i < s.elements.size(); ++i) {
    const ElementResult& element = s.elements[i];
    const char* colour = ColourOf(i);
    const std::string file = Quoted(outputDir + "/" + element.profileFile);
    if (i > 0) script += ", ";
    // Bounds below the axis are drawn down to it, so the band of a thin tail stays visible.
    script += FormatText(
        "%s skip 1 using 1:($3>%.6g?$3:%.6g):4 with filledcurves fc rgb '%s' "
        "fs transparent solid 0.25 noborder title '%s ±1σ', ",
        file.c_str(), floor, floor, colour, ElementLabel(element).c_str());
    script += FormatText("%s skip 1 using 1:($2>0?$2:1/0) with lines lw 2 lc rgb '%s' title '%s'",
                         file.c_str(), colour, ElementLabel(element).c_str());
  }
  script += "\nset output\n";
  return script;
}

std::string PlotProfiles(const std::string& outputDir, const SimulationResult& s,
                         PlotFormat format) {
  if (format != PlotFormat::kPng && format != PlotFormat::kSvg) return "";
  const std::string name = FormatText("profile_%02d.%s", s.number, Extension(format));
  const std::string path = outputDir + "/" + name;
  if (!(AxisFloor(s) > 0.0)) {
    LogErr() << "# Plot: no concentration to draw in " << path << "\n";
    return "";
  }
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  return RunGnuplot(ProfilePlotScript(outputDir, s, format, temporary), temporary, path) ? name
                                                                                         : "";
}

namespace {

// The mask's cross-section as outlined boxes over the map: over y < 0 and, with a window,
// beyond it, from the mask's top to the wafer surface.
std::string MaskOutline(const SimulationResult& s) {
  const double top = s.maskTopNm, range = s.lateralRangeNm, window = s.maskWindowNm;
  std::string boxes = FormatText(
      "set object 1 rectangle from %.6g,%.6g to 0,0 front fs empty border lc rgb '#202020' "
      "lw 2\n",
      -range, top);
  if (window > 0.0) {
    boxes += FormatText(
        "set object 2 rectangle from %.6g,%.6g to %.6g,0 front fs empty border lc rgb "
        "'#202020' lw 2\n",
        window, top, window + range);
  }
  boxes += FormatText("set label 'mask' at %.6g,%.6g center front font ',10'\n", -0.5 * range,
                      0.5 * top);
  return boxes;
}

}  // namespace

std::string Profile2DPlotScript(const std::string& outputDir, const SimulationResult& s,
                                const ElementResult& element, PlotFormat format,
                                const std::string& output) {
  std::string script = "set encoding utf8\n" + TerminalOf(format);
  script += "set output " + Quoted(output) + "\n";
  script += "set datafile separator ','\nset logscale cb\nset format cb '10^{%T}'\n";
  script += "set xlabel 'Lateral position (nm)'\nset ylabel 'Depth (nm)'\n";
  script += "set cblabel 'Concentration (cm^{-3})'\nset yrange [*:*] reverse\n";
  script += "set palette rgbformulae 33,13,10\nset tics out\n";
  script += "set title " + Quoted(SimulationTitle(s) + ", " + ElementLabel(element)) + "\n";
  script += MaskOutline(s);
  script += FormatText("plot %s skip 1 using 2:1:($3>0?$3:1/0) with image notitle\n",
                       Quoted(outputDir + "/" + element.profile2dFile).c_str());
  script += "set output\n";
  return script;
}

std::string PlotProfile2D(const std::string& outputDir, const SimulationResult& s,
                          const ElementResult& element, PlotFormat format) {
  if (format != PlotFormat::kPng && format != PlotFormat::kSvg) return "";
  const std::string name =
      FormatText("profile2d_%02d_%02d.%s", s.number, element.atom, Extension(format));
  const std::string path = outputDir + "/" + name;
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  return RunGnuplot(Profile2DPlotScript(outputDir, s, element, format, temporary), temporary, path)
             ? name
             : "";
}

std::string PlotDamageProfile(const std::string& outputDir, const SimulationResult& s,
                              double amorphizationDensity, PlotFormat format) {
  if (format != PlotFormat::kPng && format != PlotFormat::kSvg) return "";
  const std::string name = FormatText("damage.%s", Extension(format));
  const std::string path = outputDir + "/" + name;
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  std::string script = "set encoding utf8\n" + TerminalOf(format);
  script += "set output " + Quoted(temporary) + "\n";
  script += "set datafile separator ','\nset grid\nset key top right\nset xrange [0:*]\n";
  script += "set xlabel 'Depth (nm)'\nset ylabel 'Surviving defects (cm^{-3})'\n";
  // The right axis reads the same curve as the percentage of the amorphization density.
  script +=
      "set y2label 'Amorphization (%)'\nset ytics nomirror\nset y2tics\nset format y2 '%.3g'\n";
  script += FormatText("set link y2 via 100*y/%.8g inverse y*%.8g/100\n", amorphizationDensity,
                       amorphizationDensity);
  // A profile without damage (the default annealing constants leave almost none) is drawn
  // as a line on an axis of its own rather than on an empty range.
  if (!(s.peakAmorphization > 0.0)) script += "set yrange [0:1]\n";
  script += "set title " + Quoted(FormatText("Damage after simulation %02d", s.number)) + "\n";
  script += FormatText("plot %s skip 1 using 1:2 with lines lw 2 lc rgb '%s' title 'defects'\n",
                       Quoted(outputDir + "/" + s.damageFile).c_str(), kColours[1]);
  script += "set output\n";
  return RunGnuplot(script, temporary, path) ? name : "";
}

}  // namespace ruvak
