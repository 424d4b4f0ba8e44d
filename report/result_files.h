#pragma once
// What the histograms hold, written to the output directory: depth and distance-travelled
// profiles, their Pearson IV fit, the splitting depths, the final ion positions and the
// 3-D histogram; and the gnuplot commands that show the profiles while the run goes on.
//
// `atom` is the element number (written "%02d" into the file names). A gnuplot pipe may be
// null: then nothing is plotted.

#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "core/log.h"
#include "simulation/histograms.h"

namespace ruvak {

// Concentration (at/cm^3) that one unit of weight in one of the 100 bins spanning `range`
// Angstrom stands for, with `dose` at/cm^2 carried by `realIons`. 0 when there is no weight
// or no range, so an empty profile is written as zeros.
double ConcentrationScale(double dose, double realIons, double range);

// Depth profile "<outputDir>/.<base>_NN": a header line, then 100 lines of depth (nm),
// concentration and concentration minus/plus the bin's error. Without fullDoseOutput the
// profile shows the dose implanted so far (ionsSoFar of implants). Status 301 when the
// file cannot be written.
void SaveHisto(const std::string& outputDir, const Hist& hist, int atom, const std::string& base,
               long ionsSoFar, long implants, bool fullDoseOutput);

// Splitting-variable (distance travelled) profile "<outputDir>/.D_<base>_NN". Status 301
// when the file cannot be written.
void SaveHistoR(const std::string& outputDir, const Hist& hist, int atom, const std::string& base);

// First four moments of the depth profile, and the Pearson IV and Gaussian profiles with
// these moments, in "<outputDir>/PearsonIV_NN.dat" (skipped when it cannot be created).
void SavePearsonIV(const std::string& outputDir, const Hist& hist, int atom);

// Appends the ion number and the splitting depths (nm) to "<outputDir>/RE_Depths.NN" and
// plots every depth column against the ion number. Status 301 when it cannot be written.
void SaveSplitDepths(const std::string& outputDir, const Hist& hist, int atom, long ionNumber,
                     std::FILE* pipe);

// The final position, weight and path of every ion in "<outputDir>/Ion.NN.coordinates.dat"
// (skipped when it cannot be created).
void SaveIonCoordinates(const std::string& outputDir, const IonList& ions, int atom, double dose);

// 3-D concentration histogram of the final positions, kGrid3D cells per axis, binned in
// the frame the coordinates are stored in. Always written as "<outputDir>/Ion.NN.histo3D.bin"
// (little-endian), also as text "<outputDir>/Ion.NN.histo3D.dat" when ascii is set; either
// is skipped when it cannot be created. `area` is the entry window (A^2). Status 403 when
// the ions carry no weight. Leaves the concentrations in ions.Grid.
void SaveHisto3D(const std::string& outputDir, IonList& ions, int atom, double dose, double area,
                 bool ascii);

// Plots the depth profiles "<outputDir>/.<base>_NN" of the projectile elements (up to the
// first 0) in one plot and saves a PostScript copy. Status 300 when a profile is missing.
void ShowFinalState1D(std::FILE* pipe, const std::string& outputDir, const std::string& base,
                      std::span<const int> projectiles, const std::string& gpInit,
                      const std::string& gpPlot);

// Makes gnuplot write the current plot to "<outputDir>/<base>.ps" and return to the
// terminal it started with.
void SavePostScript(std::FILE* pipe, const std::string& outputDir, const std::string& base);

// One console line with the real and virtual ions of a histogram, in the number format
// currently set on `out`.
void ReportHist(const Hist& hist, int atom, std::ostream& out = LogOut());

}  // namespace ruvak
