#include "report/dual_pearson.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/constants.h"
#include "core/table_files.h"
#include "report/profile_moments.h"
#include "report/text_format.h"

namespace ruvak {

namespace {

// Fewest ions the fit is made from, and fewest a tail may hold.
constexpr size_t kFewestIons = 20;
constexpr size_t kFewestTailIons = 5;
// Bins compared: above this share of the peak concentration.
constexpr double kComparedShare = 1e-4;
// Points of the grid a Pearson IV density is integrated on, and its reach in sigmas.
constexpr int kDensityGrid = 4001;
constexpr double kDensityReach = 12.0;

struct Ion {
  double depth, weight, y, z;  // Angstrom
};

// The weighted moments and lateral spread of ions[first, last), in nm.
PearsonPart PartOf(const std::vector<Ion>& ions, size_t first, size_t last) {
  double w = 0.0, x = 0.0, y = 0.0, z = 0.0;
  for (size_t i = first; i < last; ++i) {
    w += ions[i].weight;
    x += ions[i].weight * ions[i].depth;
    y += ions[i].weight * ions[i].y;
    z += ions[i].weight * ions[i].z;
  }
  PearsonPart part;
  if (!(w > 0.0)) return part;
  const double mean = x / w, ym = y / w, zm = z / w;
  double m2 = 0.0, m3 = 0.0, m4 = 0.0, lateral = 0.0;
  for (size_t i = first; i < last; ++i) {
    const double d = ions[i].depth - mean;
    const double share = ions[i].weight / w;
    m2 += share * d * d;
    m3 += share * d * d * d;
    m4 += share * d * d * d * d;
    lateral +=
        share * 0.5 * ((ions[i].y - ym) * (ions[i].y - ym) + (ions[i].z - zm) * (ions[i].z - zm));
  }
  part.mu = mean * kAngstromToNm;
  part.sigma = std::sqrt(m2) * kAngstromToNm;
  if (m2 > 0.0) {
    part.gamma = m3 / (m2 * std::sqrt(m2));
    part.beta = m4 / (m2 * m2);
  }
  part.lateralSigma = std::sqrt(lateral) * kAngstromToNm;
  return part;
}

std::vector<double> GaussianDensity(const PearsonPart& part, const std::vector<double>& depths) {
  std::vector<double> density;
  for (double x : depths) {
    const double u = (x - part.mu) / part.sigma;
    density.push_back(std::exp(-0.5 * u * u) / (std::sqrt(2.0 * kPi) * part.sigma));
  }
  return density;
}

// The profile the two parts give, at/cm^3, at the compared bins.
struct Comparison {
  std::vector<double> depths;         // nm
  std::vector<double> concentration;  // at/cm^3
  double dose = 0.0;                  // at/cm^2, the profile's integral
};

double Residual(const Comparison& c, const DualPearson& fit) {
  std::vector<double> model(c.depths.size(), 0.0);
  const std::vector<double> head = PearsonDensity(fit.head, c.depths);
  for (size_t i = 0; i < model.size(); ++i) model[i] = fit.headFraction * head[i];
  if (fit.headFraction < 1.0) {
    const std::vector<double> tail = PearsonDensity(fit.tail, c.depths);
    for (size_t i = 0; i < model.size(); ++i) model[i] += (1.0 - fit.headFraction) * tail[i];
  }
  double sum = 0.0;
  const double tiny = std::numeric_limits<double>::min();
  for (size_t i = 0; i < model.size(); ++i) {
    const double predicted = std::max(c.dose * model[i] / kNmToCm, tiny);
    const double difference = std::log10(predicted / c.concentration[i]);
    sum += difference * difference;
  }
  return model.empty() ? 0.0 : std::sqrt(sum / model.size());
}

Comparison ComparedBins(const ProfileTable& profile) {
  Comparison c;
  double peak = 0.0;
  for (const ProfileRow& row : profile.rows) {
    peak = std::max(peak, row.concentration);
    c.dose += row.concentration * profile.binWidthNm * kNmToCm;
  }
  for (const ProfileRow& row : profile.rows) {
    if (!(row.concentration > kComparedShare * peak)) continue;
    c.depths.push_back(row.depthNm);
    c.concentration.push_back(row.concentration);
  }
  return c;
}

std::string Number(double value) {
  return std::isfinite(value) ? FormatText("%.6g", value) : std::string();
}

std::string PartColumns(const PearsonPart& part) {
  return Number(part.mu) + "," + Number(part.sigma) + "," + Number(part.beta) + "," +
         Number(part.gamma) + "," + Number(part.lateralSigma) + ",constant,0";
}

}  // namespace

std::vector<double> PearsonDensity(const PearsonPart& part, const std::vector<double>& depths) {
  if (!(part.sigma > 0.0)) return std::vector<double>(depths.size(), 0.0);
  const PearsonIVFit fit = PearsonIVFitOf({part.mu, part.sigma, part.gamma, part.beta});
  if (!fit.fitted) return GaussianDensity(part, depths);
  // ln p from Pearson's equation p'/p = (X - b1) / (b0 + b1 X + b2 X^2), X from the mean,
  // integrated outward from the mean on a grid that reaches every asked depth; its
  // denominator has no real root for a Pearson IV.
  double low = part.mu - kDensityReach * part.sigma, high = part.mu + kDensityReach * part.sigma;
  for (double x : depths) {
    low = std::min(low, x);
    high = std::max(high, x);
  }
  const double step = (high - low) / (kDensityGrid - 1);
  auto slope = [&](double X) { return (X - fit.b1) / (fit.b0 + fit.b1 * X + fit.b2 * X * X); };
  std::vector<double> logP(kDensityGrid, 0.0);
  const int centre =
      std::clamp(static_cast<int>(std::lround((part.mu - low) / step)), 0, kDensityGrid - 1);
  for (int i = centre + 1; i < kDensityGrid; ++i) {
    const double a = low + (i - 1) * step - part.mu, b = a + step;
    logP[i] = logP[i - 1] + 0.5 * step * (slope(a) + slope(b));
  }
  for (int i = centre - 1; i >= 0; --i) {
    const double b = low + (i + 1) * step - part.mu, a = b - step;
    logP[i] = logP[i + 1] - 0.5 * step * (slope(a) + slope(b));
  }
  double norm = 0.0;
  for (int i = 0; i < kDensityGrid; ++i) norm += std::exp(logP[i]) * step;
  std::vector<double> density;
  for (double x : depths) {
    const double at = (x - low) / step;
    const int i = std::clamp(static_cast<int>(at), 0, kDensityGrid - 2);
    const double t = at - i;
    density.push_back(std::exp((1.0 - t) * logP[i] + t * logP[i + 1]) / norm);
  }
  return density;
}

DualPearson FitDualPearson(const IonList& ions, const ProfileTable& profile) {
  std::vector<Ion> implanted;
  double total = 0.0;
  for (const IonRecord& ion : ions.Ions) {
    if (ion.X < 0.0 || !(ion.Weight > 0.0)) continue;
    implanted.push_back({ion.X, ion.Weight, ion.Y, ion.Z});
    total += ion.Weight;
  }
  DualPearson best;
  const Comparison compared = ComparedBins(profile);
  if (implanted.size() < kFewestIons || compared.depths.empty()) return best;
  std::sort(implanted.begin(), implanted.end(),
            [](const Ion& a, const Ion& b) { return a.depth < b.depth; });
  best.fitted = true;
  best.head = PartOf(implanted, 0, implanted.size());
  best.residual = Residual(compared, best);
  const double shares[] = {0.5, 0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85,
                           0.9, 0.93, 0.95, 0.97, 0.98, 0.99, 0.995};
  double above = 0.0;
  size_t split = 0;
  for (double share : shares) {
    while (split < implanted.size() && above + implanted[split].weight <= share * total)
      above += implanted[split++].weight;
    if (split == 0 || implanted.size() - split < kFewestTailIons) continue;
    DualPearson candidate;
    candidate.fitted = true;
    candidate.headFraction = above / total;
    candidate.head = PartOf(implanted, 0, split);
    candidate.tail = PartOf(implanted, split, implanted.size());
    candidate.residual = Residual(compared, candidate);
    if (candidate.residual < best.residual) best = candidate;
  }
  return best;
}

bool WriteDualPearsonCsv(const std::string& path, const std::vector<DualPearsonRow>& rows) {
  std::string text =
      "species,material,substrateType,modelType,energyKeV,tiltDeg,rotationDeg,dosePerCm2,"
      "screenThickness,headFraction,headMu,headSigma,headBeta,headGamma,headLateralSigma,"
      "headLateralModel,headLateralDeltaSigma,tailMu,tailSigma,tailBeta,tailGamma,"
      "tailLateralSigma,tailLateralModel,tailLateralDeltaSigma,fitResidualLog10\n";
  for (const DualPearsonRow& row : rows) {
    if (!row.fit.fitted) continue;
    text += row.species + "," + row.material + "," + row.substrateType + ",DualPearsonIV," +
            Number(row.energyKeV) + "," + Number(row.tiltDeg) + "," + Number(row.rotationDeg) +
            "," + Number(row.dose) + "," + Number(row.screenThicknessNm) + "," +
            Number(row.fit.headFraction) + "," + PartColumns(row.fit.head) + "," +
            PartColumns(row.fit.tail) + "," + Number(row.fit.residual) + "\n";
  }
  return WriteFileAtomically(path, [&](std::FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}

}  // namespace ruvak
