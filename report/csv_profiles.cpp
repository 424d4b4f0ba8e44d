#include "report/csv_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/table_files.h"
#include "report/result_files.h"
#include "report/text_format.h"

namespace ruvak {

namespace {

constexpr double kNmToCm = 1e-7;

// A bin holding `weight` from `points` ions, at `scale` at/cm^3 per unit weight.
ProfileRow RowOf(double centreNm, double weight, long points, double scale) {
  ProfileRow row;
  row.depthNm = centreNm;
  if (points <= 0) return row;
  const double error = weight / std::sqrt(static_cast<double>(points));
  row.concentration = scale * weight;
  row.lower = scale * std::max(0.0, weight - error);
  row.upper = scale * (weight + error);
  return row;
}

// The program's own 100 bins up to the deepest ion.
ProfileTable HundredBins(const Hist& hist) {
  ProfileTable table;
  table.binWidthNm = hist.DepthMax / kHistogramBins * kAngstromToNm;
  const double scale = ConcentrationScale(hist.Dose, hist.RealIons, hist.DepthMax);
  for (int k = 0; k < kHistogramBins; ++k) {
    // The error field holds weight / sqrt(points), so the number of points is recovered.
    const double weight = hist.Profile[k];
    long points = 0;
    if (weight > 0.0 && hist.ProfileError[k] > 0.0) {
      points = std::lround((weight / hist.ProfileError[k]) * (weight / hist.ProfileError[k]));
    }
    table.rows.push_back(RowOf((k + 0.5) * table.binWidthNm, weight, points, scale));
  }
  return table;
}

ProfileTable FixedBins(const Hist& hist, double binWidthNm) {
  double deepestNm = 0.0;
  for (const Vector& point : hist.Points) deepestNm = std::max(deepestNm, point.x * kAngstromToNm);
  ProfileTable table;
  table.binWidthNm = std::max(binWidthNm, deepestNm / (kMaxCsvBins - 1));
  const long bins = static_cast<long>(std::floor(deepestNm / table.binWidthNm)) + 1;
  std::vector<double> weight(bins, 0.0);
  std::vector<long> points(bins, 0);
  for (const Vector& point : hist.Points) {
    if (point.x < 0.0) continue;
    const long k =
        std::min(bins - 1, static_cast<long>(point.x * kAngstromToNm / table.binWidthNm));
    weight[k] += point.y;
    ++points[k];
  }
  const double scale =
      hist.RealIons > 0.0 ? hist.Dose / (hist.RealIons * table.binWidthNm * kNmToCm) : 0.0;
  for (long k = 0; k < bins; ++k) {
    table.rows.push_back(RowOf((k + 0.5) * table.binWidthNm, weight[k], points[k], scale));
  }
  return table;
}

// `piece` re-binned onto bins of `width` (nm) from the surface: each new bin gets the
// concentration averaged over its extent; the error of an old bin is shared out the same
// way and the shares of independent bins add in quadrature.
void AddRebinned(const ProfileTable& piece, double width, std::vector<double>& sum,
                 std::vector<double>& variance) {
  const double oldWidth = piece.binWidthNm;
  for (size_t i = 0; i < piece.rows.size(); ++i) {
    const ProfileRow& row = piece.rows[i];
    const double from = i * oldWidth, to = (i + 1) * oldWidth;
    const double error = row.upper - row.concentration;
    for (size_t j = static_cast<size_t>(from / width); j < sum.size() && j * width < to; ++j) {
      const double overlap = std::min(to, (j + 1) * width) - std::max(from, j * width);
      if (overlap <= 0.0) continue;
      const double share = overlap / width;
      sum[j] += row.concentration * share;
      variance[j] += error * share * error * share;
    }
  }
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFileAtomically(path, [&](std::FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}

}  // namespace

ProfileTable ProfileTableOf(const Hist& hist, double binWidthNm) {
  return binWidthNm > 0.0 ? FixedBins(hist, binWidthNm) : HundredBins(hist);
}

ProfileTable JoinProfileTables(const std::vector<ProfileTable>& pieces) {
  ProfileTable joined;
  double deepest = 0.0;
  for (const ProfileTable& piece : pieces) {
    joined.binWidthNm = std::max(joined.binWidthNm, piece.binWidthNm);
    deepest = std::max(deepest, piece.binWidthNm * piece.rows.size());
  }
  if (!(joined.binWidthNm > 0.0)) return joined;
  // A hair below the exact ratio, so that rounding does not add an empty last bin.
  const size_t bins = static_cast<size_t>(std::ceil(deepest / joined.binWidthNm * (1 - 1e-12)));
  std::vector<double> sum(bins, 0.0), variance(bins, 0.0);
  for (const ProfileTable& piece : pieces) AddRebinned(piece, joined.binWidthNm, sum, variance);
  for (size_t j = 0; j < bins; ++j) {
    ProfileRow row;
    row.depthNm = (j + 0.5) * joined.binWidthNm;
    row.concentration = sum[j];
    const double error = std::sqrt(variance[j]);
    row.lower = std::max(0.0, sum[j] - error);
    row.upper = sum[j] + error;
    joined.rows.push_back(row);
  }
  return joined;
}

bool WriteProfileCsv(const std::string& path, const ProfileTable& table) {
  std::string text = "depth_nm,concentration_cm-3,lower_cm-3,upper_cm-3\n";
  for (const ProfileRow& row : table.rows) {
    text +=
        FormatText("%.8g,%.8g,%.8g,%.8g\n", row.depthNm, row.concentration, row.lower, row.upper);
  }
  return WriteText(path, text);
}

bool WriteDamageCsv(const std::string& path, const DamageProfile& damage) {
  const VarHist& histogram = damage.accumulated;
  std::string text = "depth_nm,defects_cm-3,amorphization_percent\n";
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    const double value = histogram.values[bin];
    const double centreNm = (histogram.min + (bin + 0.5) * double{histogram.width}) * kAngstromToNm;
    text += FormatText("%.8g,%.8g,%.8g\n", centreNm, value * kPerCubicAngstromToPerCm3,
                       100.0 * value / damage.AmorphizationDensity);
  }
  return WriteText(path, text);
}

std::string ProfileCsvName(int simulation, int atom) {
  return FormatText("profile_%02d_%02d.csv", simulation, atom);
}

std::string JoinedProfileCsvName(int group, int atom) {
  return FormatText("profile_joined_%02d_%02d.csv", group, atom);
}

std::string DamageCsvName(int simulation) {
  return FormatText("damage_%02d.csv", simulation);
}

}  // namespace ruvak
