#include "report/process_figures.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/constants.h"

namespace ruvak {

namespace {

// Weighted sums of the lateral coordinates from a fixed origin.
struct LateralSums {
  double w = 0.0, y = 0.0, yy = 0.0, z = 0.0, zz = 0.0;

  void Add(double weight, double dy, double dz, double sign) {
    w += sign * weight;
    y += sign * weight * dy;
    yy += sign * weight * dy * dy;
    z += sign * weight * dz;
    zz += sign * weight * dz * dz;
  }
  double Sigma() const {
    if (!(w > 0.0)) return 0.0;
    const double vy = yy / w - (y / w) * (y / w);
    const double vz = zz / w - (z / w) * (z / w);
    const double v = 0.5 * (vy + vz);
    return v > 0.0 ? std::sqrt(v) : 0.0;
  }
};

}  // namespace

Estimate LateralStraggleOf(const IonList& ions) {
  std::vector<const IonRecord*> implanted;
  double w = 0.0, y = 0.0, z = 0.0;
  for (const IonRecord& ion : ions.Ions) {
    if (ion.X < 0.0) continue;  // in front of the surface: not implanted
    implanted.push_back(&ion);
    w += ion.Weight;
    y += ion.Weight * ion.Y;
    z += ion.Weight * ion.Z;
  }
  Estimate sigma;
  if (!(w > 0.0)) return sigma;
  // Sums from the weighted mean keep the squares free of cancellation.
  const double y0 = y / w, z0 = z / w;
  LateralSums all;
  for (const IonRecord* ion : implanted) all.Add(ion->Weight, ion->Y - y0, ion->Z - z0, 1.0);
  sigma.value = all.Sigma();
  const size_t n = implanted.size();
  if (n < 2) return sigma;
  std::vector<double> leaveOneOut;
  leaveOneOut.reserve(n);
  double mean = 0.0;
  for (const IonRecord* ion : implanted) {
    LateralSums rest = all;
    rest.Add(ion->Weight, ion->Y - y0, ion->Z - z0, -1.0);
    leaveOneOut.push_back(rest.Sigma());
    mean += leaveOneOut.back() / n;
  }
  double variance = 0.0;
  for (double s : leaveOneOut) variance += (s - mean) * (s - mean);
  sigma.error = std::sqrt(variance * (n - 1) / n);
  return sigma;
}

ProfilePeak PeakOf(const ProfileTable& profile) {
  ProfilePeak peak;
  for (const ProfileRow& row : profile.rows) {
    if (row.concentration > peak.concentration) peak = {row.depthNm, row.concentration};
  }
  return peak;
}

double JunctionDepthNm(const ProfileTable& profile, double background) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  if (!(background > 0.0)) return none;
  const std::vector<ProfileRow>& rows = profile.rows;
  for (size_t k = rows.size(); k-- > 0;) {
    if (rows[k].concentration < background) continue;
    if (k + 1 == rows.size()) return rows[k].depthNm + 0.5 * profile.binWidthNm;
    const ProfileRow& above = rows[k];
    const ProfileRow& below = rows[k + 1];
    // An empty bin after the crossing: the profile is taken to fall through the
    // background at the edge between the two bins.
    if (!(below.concentration > 0.0)) return above.depthNm + 0.5 * profile.binWidthNm;
    const double t = std::log(above.concentration / background) /
                     std::log(above.concentration / below.concentration);
    return above.depthNm + t * (below.depthNm - above.depthNm);
  }
  return none;
}

double RetainedDose(const ProfileTable& profile) {
  double sum = 0.0;
  for (const ProfileRow& row : profile.rows) sum += row.concentration;
  return sum * profile.binWidthNm * kNmToCm;
}

}  // namespace ruvak
