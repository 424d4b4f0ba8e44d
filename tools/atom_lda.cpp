#include "tools/atom_lda.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/constants.h"
#include "core/error.h"
#include "core/table_files.h"

namespace ruvak {
namespace {

// Subshells in the order the aufbau (Madelung) rule fills them.
constexpr int kAufbauOrder[][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {3, 2},
                                   {4, 1}, {5, 0}, {4, 2}, {5, 1}, {6, 0}, {4, 3}, {5, 2},
                                   {6, 1}, {7, 0}, {5, 3}, {6, 2}, {7, 1}};

// Neutral atoms whose measured ground state departs from the aufbau filling: the listed
// subshells hold these numbers of electrons instead (an s electron moved into d, or an
// f electron into d).
struct ConfigurationException {
  int z;
  int n1, l1, occupation1;
  int n2, l2, occupation2;
};
constexpr ConfigurationException kExceptions[] = {
    {24, 3, 2, 5, 4, 0, 1},  {29, 3, 2, 10, 4, 0, 1}, {41, 4, 2, 4, 5, 0, 1},
    {42, 4, 2, 5, 5, 0, 1},  {44, 4, 2, 7, 5, 0, 1},  {45, 4, 2, 8, 5, 0, 1},
    {46, 4, 2, 10, 5, 0, 0}, {47, 4, 2, 10, 5, 0, 1}, {57, 4, 3, 0, 5, 2, 1},
    {58, 4, 3, 1, 5, 2, 1},  {64, 4, 3, 7, 5, 2, 1},  {78, 5, 2, 9, 6, 0, 1},
    {79, 5, 2, 10, 6, 0, 1}, {89, 5, 3, 0, 6, 2, 1},  {90, 5, 3, 0, 6, 2, 2},
    {91, 5, 3, 2, 6, 2, 1},  {92, 5, 3, 3, 6, 2, 1},
};

constexpr const char* kSymbols[kMaxAtomZ + 1] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga",
    "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag",
    "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu",
    "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au",
    "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U"};

void SetOccupation(std::vector<Subshell>& shells, int n, int l, int occupation) {
  for (Subshell& shell : shells) {
    if (shell.n == n && shell.l == l) {
      shell.occupation = occupation;
      return;
    }
  }
  shells.push_back({n, l, static_cast<double>(occupation)});
}

}  // namespace

std::vector<Subshell> GroundStateConfiguration(int z) {
  RUVAK_ASSERT(z >= 1 && z <= kMaxAtomZ);
  std::vector<Subshell> shells;
  int left = z;
  for (const auto& [n, l] : kAufbauOrder) {
    if (left == 0) break;
    const int occupation = std::min(left, 2 * (2 * l + 1));
    shells.push_back({n, l, static_cast<double>(occupation)});
    left -= occupation;
  }
  for (const ConfigurationException& e : kExceptions) {
    if (e.z != z) continue;
    SetOccupation(shells, e.n1, e.l1, e.occupation1);
    SetOccupation(shells, e.n2, e.l2, e.occupation2);
  }
  std::erase_if(shells, [](const Subshell& s) { return s.occupation == 0.0; });
  std::sort(shells.begin(), shells.end(), [](const Subshell& a, const Subshell& b) {
    return a.n != b.n ? a.n < b.n : a.l < b.l;
  });
  return shells;
}

const char* ElementSymbol(int z) {
  RUVAK_ASSERT(z >= 1 && z <= kMaxAtomZ);
  return kSymbols[z];
}

LogGrid MakeLogGrid(double r_min, double r_max, double h) {
  RUVAK_ASSERT(r_min > 0.0 && r_max > r_min && h > 0.0);
  LogGrid grid;
  grid.h = h;
  const int size = static_cast<int>(std::ceil(std::log(r_max / r_min) / h)) + 1;
  grid.r.resize(size);
  for (int i = 0; i < size; ++i) grid.r[i] = r_min * std::exp(i * h);
  return grid;
}

// Each interval is integrated over the cubic through its four nearest points, so the
// running integral is as accurate as Simpson's rule at every point, not only at every
// second one.
std::vector<double> CumulativeIntegral(const std::vector<double>& f, double h) {
  const int n = static_cast<int>(f.size());
  RUVAK_ASSERT(n >= 4);
  std::vector<double> sum(n, 0.0);
  const double w = h / 24.0;
  for (int i = 0; i + 1 < n; ++i) {
    double piece;
    if (i == 0) {
      piece = w * (9.0 * f[0] + 19.0 * f[1] - 5.0 * f[2] + f[3]);
    } else if (i == n - 2) {
      piece = w * (f[i - 2] - 5.0 * f[i - 1] + 19.0 * f[i] + 9.0 * f[i + 1]);
    } else {
      piece = w * (-f[i - 1] + 13.0 * f[i] + 13.0 * f[i + 1] - f[i + 2]);
    }
    sum[i + 1] = sum[i] + piece;
  }
  return sum;
}

double IntegrateOnGrid(const std::vector<double>& f, double h) {
  return CumulativeIntegral(f, h).back();
}

ExchangeCorrelation LdaExchangeCorrelation(double density) {
  if (density <= 0.0) return {};
  // Slater exchange of the homogeneous gas.
  const double kf_over_pi = std::cbrt(3.0 * density / kPi);
  const double ex = -0.75 * kf_over_pi;
  const double vx = -kf_over_pi;
  // Vosko-Wilk-Nusair correlation in x = sqrt(r_s).
  const double rs = std::cbrt(3.0 / (4.0 * kPi * density));
  const double x = std::sqrt(rs);
  const double b = kVwnB, c = kVwnC, x0 = kVwnX0;
  const double big_x = x * x + b * x + c;
  const double big_x0 = x0 * x0 + b * x0 + c;
  const double q = std::sqrt(4.0 * c - b * b);
  const double y = 2.0 * x + b;
  const double angle = std::atan(q / y);
  const double shift = b * x0 / big_x0;
  const double ec =
      kVwnA * (std::log(x * x / big_x) + 2.0 * b / q * angle -
               shift * (std::log((x - x0) * (x - x0) / big_x) + 2.0 * (b + 2.0 * x0) / q * angle));
  const double dec_dx =
      kVwnA * (2.0 / x - y / big_x - 4.0 * b / (q * q + y * y) -
               shift * (2.0 / (x - x0) - y / big_x - 4.0 * (b + 2.0 * x0) / (q * q + y * y)));
  // v_c = e_c - (r_s / 3) de_c/dr_s, and r_s d/dr_s = (x / 2) d/dx.
  const double vc = ec - x / 6.0 * dec_dx;
  return {ex + ec, vx + vc};
}

// v_H(r) = Q(r)/r + integral beyond r of 4 pi r' n dr', with Q the charge inside r. The
// charge inside the first grid point is that of the (flat) density there.
std::vector<double> HartreePotential(const LogGrid& grid, const std::vector<double>& density) {
  const int n = grid.size();
  std::vector<double> inner(n), outer(n);
  for (int i = 0; i < n; ++i) {
    const double r = grid.r[i];
    inner[i] = 4.0 * kPi * density[i] * r * r * r;
    outer[i] = 4.0 * kPi * density[i] * r * r;
  }
  const double r0 = grid.r[0];
  const double charge0 = 4.0 * kPi * density[0] * r0 * r0 * r0 / 3.0;
  const std::vector<double> charge = CumulativeIntegral(inner, grid.h);
  const std::vector<double> outside = CumulativeIntegral(outer, grid.h);
  std::vector<double> potential(n);
  for (int i = 0; i < n; ++i) {
    potential[i] = (charge0 + charge[i]) / grid.r[i] + (outside.back() - outside[i]);
  }
  return potential;
}

AtomOptions DefaultAtomOptions() {
  return {kAtomGridStep, kAtomGridStartTimesZ, kAtomGridEnd, kAtomDensityTolerance,
          kAtomMaxIterations};
}

std::vector<DensityPair> RadialDensityTable(const AtomResult& atom) {
  const double bohr = kBohrRadiusMetres / kAngstrom;
  const double per_cubic_angstrom = 1.0 / (bohr * bohr * bohr);
  const int n = atom.grid.size();
  int first = 0;
  while (first < n && atom.grid.r[first] * bohr < kRadialTableStart) ++first;
  int last = first;
  while (last + 1 < n && atom.density[last + 1] * per_cubic_angstrom > kRadialTableFloor) ++last;
  const int stride = (last - first) / kRadialMaxPairs + 1;
  std::vector<DensityPair> pairs;
  for (int i = first; i <= last; i += stride) {
    pairs.push_back({atom.grid.r[i] * bohr, atom.density[i] * per_cubic_angstrom});
  }
  RUVAK_ASSERT(static_cast<int>(pairs.size()) <= kRadialMaxPairs);
  return pairs;
}

bool WriteRadialDensity(const std::string& path, const std::vector<DensityPair>& pairs) {
  return WriteCacheFile(path, [&pairs](std::FILE* file) {
    for (const DensityPair& pair : pairs) {
      if (std::fprintf(file, "%.8e %.8e\n", pair.r, pair.density) < 0) return false;
    }
    return true;
  });
}

}  // namespace ruvak
