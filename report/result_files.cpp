// The 1-D profile files: depth profile, distance-travelled profile, Pearson IV moments,
// and the console report of a histogram.

#include "report/result_files.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "core/error.h"
#include "core/result_file.h"
#include "report/profile_moments.h"
#include "report/text_format.h"

namespace ruvak {

double ConcentrationScale(double dose, double realIons, double range) {
  if (realIons <= 0.0 || range <= 0.0) return 0.0;
  return dose * kHistogramBins / (realIons * kAngstromToCm * range);
}

void SaveHisto(const std::string& outputDir, const Hist& hist, int atom, const std::string& base,
               long ionsSoFar, long implants, bool fullDoseOutput) {
  std::string path = FormatText("%s/.%s_%02d", outputDir.c_str(), base.c_str(), atom);
  std::ostringstream out;
  double c = ConcentrationScale(hist.Dose, hist.RealIons, hist.DepthMax);
  // During the run the profile shows the dose implanted so far.
  if (!fullDoseOutput && implants > 0) c *= static_cast<double>(ionsSoFar) / implants;

  out << "# " << ionsSoFar << " " << hist.RealIons << " " << hist.Points.NumberOfElements() << " "
      << c * hist.FrontWeight << "\n";
  for (int k = 0; k < kHistogramBins; ++k) {
    out << k * hist.DepthMax / kHistogramBins * kAngstromToNm << " " << c * hist.Profile[k] << " "
        << c * (hist.Profile[k] - hist.ProfileError[k]) << " "
        << c * (hist.Profile[k] + hist.ProfileError[k]) << "\n";
  }
  SaveResultFile(path, out.str(), "SaveHisto");
}

void SaveHistoR(const std::string& outputDir, const Hist& hist, int atom, const std::string& base) {
  std::string path = FormatText("%s/.D_%s_%02d", outputDir.c_str(), base.c_str(), atom);
  std::ostringstream out;
  double c = ConcentrationScale(hist.Dose, hist.RealIons, hist.SplitMax);
  out << "#  Real ions = NumberOfImplants*EffectiveWeigth, Virtual ions\n";
  out << "# " << hist.RealIons << " " << hist.Points.NumberOfElements() << "\n";
  out << "#  Distance_travelled(nm), Conc. (at/cm^3\n";
  for (int k = 0; k < kHistogramBins; ++k) {
    out << k * hist.SplitMax / kHistogramBins * kAngstromToNm << " " << c * hist.SplitProfile[k]
        << "\n";
  }
  SaveResultFile(path, out.str(), "SaveHistoR");
}

namespace {

// The moments and the two profiles with them.
void WritePearsonIV(std::ostream& out, const Hist& hist) {
  const BinnedMoments m = BinnedMomentsOf(hist);
  out << "#  Pearson IV moments:\n";
  out << "# Mean range m1 = " << m.mean << "\n";
  out << "# Straggle   m2 = " << m.sigma << "\n";
  out << "# Skewness   m3 = " << m.skewness << "\n";
  out << "# Kurtosis   m4 = " << m.kurtosis << "\n";

  const PearsonIVFit fit = PearsonIVFitOf(m);
  if (!fit.fitted) {
    out << "# Cannot generate a Pearson IV\n";
    return;
  }
  const double b0 = fit.b0, b1 = fit.b1, b2 = fit.b2;
  double q = std::sqrt(4.0 * b0 * b2 - b1 * b1);
  double step = hist.DepthMax / kHistogramBins;
  // Both curves are normalised to carry the dose, so their constant factors do not matter:
  // they are evaluated as logarithms relative to their largest value, which keeps the
  // large exponents of a narrow Pearson IV from overflowing.
  std::vector<double> xs, lnF, lnG;
  for (double x = 0.0; x < hist.DepthMax; x += step) {
    double X = x - m.mean;
    xs.push_back(x);
    lnF.push_back(std::log(std::fabs(b0 + b1 * X + b2 * X * X)) / (2.0 * b2) -
                  (2.0 * b1 + b1 / b2) / q * std::atan2(2.0 * b2 * X + b1, q));
    lnG.push_back(-X * X / (2.0 * m.sigma * m.sigma));
  }
  if (xs.empty()) return;
  auto toDensity = [&](std::vector<double>& ln) {
    double top = *std::max_element(ln.begin(), ln.end());
    double integral = 0.0;
    for (double& value : ln) {
      value = std::exp(value - top);
      integral += value * step * kAngstromToCm;
    }
    for (double& value : ln) value *= hist.Dose / integral;
  };
  toDensity(lnF);
  toDensity(lnG);
  for (size_t i = 0; i < xs.size(); ++i) {
    out << xs[i] * kAngstromToNm << " " << lnG[i] << " " << lnF[i] << "\n";
  }
}

}  // namespace

void SavePearsonIV(const std::string& outputDir, const Hist& hist, int atom) {
  std::string path = FormatText("%s/PearsonIV_%02d.dat", outputDir.c_str(), atom);
  std::ostringstream out;
  WritePearsonIV(out, hist);
  // Skipped, like the other optional files, when it cannot be created.
  SaveResultFile(path, out.str(), "SavePearsonIV", /*skippable=*/true);
}

void ReportHist(const Hist& hist, int atom, std::ostream& out) {
  out << "\n"
      << "Projectile " << FormatText("%02d", atom) << ",\tReal ions = " << hist.RealIons
      << ",\tVirtual ions = " << hist.Points.NumberOfElements() << "\n";
}

}  // namespace ruvak
