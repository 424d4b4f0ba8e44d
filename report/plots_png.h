#pragma once
// Plot files of a simulation drawn by gnuplot without any display (its pngcairo and svg
// terminals): the depth profiles of the implanted elements on a logarithmic scale with
// their statistical bands, and the damage profile. They are drawn from the CSV files the
// simulation has just written.

#include <string>

#include "report/run_summary.h"
#include "simulation/plot_format.h"

namespace ruvak {

// Size of every plot, pixels.
inline constexpr int kPlotWidth = 800;
inline constexpr int kPlotHeight = 600;

// "profile_NN.png" (or .svg) in `outputDir`: one curve per implanted element with the band
// between its lower and upper bounds. Returns the file name, or empty text (after a line
// on standard error) when the plot could not be made.
std::string PlotProfiles(const std::string& outputDir, const SimulationResult& simulation,
                         PlotFormat format);

// The gnuplot script of the profile plot, drawing into `output`: the profiles with their
// bands, the faces between layers (dashed) and each element's projected range (dotted).
std::string ProfilePlotScript(const std::string& outputDir, const SimulationResult& simulation,
                              PlotFormat format, const std::string& output);

// "damage.png" (or .svg): the damage profile of the simulation, defect density against
// depth with the amorphized percentage on the right axis. `amorphizationDensity` in
// at/cm^3. Returns the file name, or empty text when the plot could not be made.
std::string PlotDamageProfile(const std::string& outputDir, const SimulationResult& simulation,
                              double amorphizationDensity, PlotFormat format);

// "profile2d_NN_AA.png" (or .svg) of a target with a mask: the 2-D profile of `element` as
// a map of depth (downwards, negative in the mask) against the lateral coordinate, its
// concentration on a logarithmic colour scale, and the mask outlined. Returns the file name,
// or empty text when the plot could not be made.
std::string PlotProfile2D(const std::string& outputDir, const SimulationResult& simulation,
                          const ElementResult& element, PlotFormat format);
std::string Profile2DPlotScript(const std::string& outputDir, const SimulationResult& simulation,
                                const ElementResult& element, PlotFormat format,
                                const std::string& output);

}  // namespace ruvak
