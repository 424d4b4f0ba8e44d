// The radial Kohn-Sham equations and their self-consistent solution.
//
// With x = ln r and u(r) = sqrt(r) phi(x) the radial equation
//   u'' = [2 (V - E) + l (l + 1) / r^2] u
// becomes phi'' = g(x) phi with g = 2 r^2 (V - E) + (l + 1/2)^2, which Numerov's method
// integrates on the uniform x mesh to fourth order.

#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "core/error.h"
#include "tools/atom_lda.h"

namespace ruvak {
namespace {

// Numerov coefficients f_i = 1 - h^2 g_i / 12 at energy e; the recursion is
// f_{i+1} phi_{i+1} = (12 - 10 f_i) phi_i - f_{i-1} phi_{i-1}.
void NumerovCoefficients(const LogGrid& grid, const std::vector<double>& potential, int l, double e,
                         std::vector<double>& f) {
  const double h12 = grid.h * grid.h / 12.0;
  const double centrifugal = (l + 0.5) * (l + 0.5);
  for (int i = 0; i < grid.size(); ++i) {
    const double r = grid.r[i];
    f[i] = 1.0 - h12 * (2.0 * r * r * (potential[i] - e) + centrifugal);
  }
}

// Outermost point of the classically allowed region (g < 0, i.e. f > 1), -1 if none.
int TurningPoint(const std::vector<double>& f) {
  for (int i = static_cast<int>(f.size()) - 1; i >= 0; --i) {
    if (f[i] > 1.0) return i;
  }
  return -1;
}

// End of the orbital: the point where its WKB decay exponent beyond the turning point
// `turn` exceeds kOrbitalDecayExponent, or the grid's end. The orbital is zero beyond.
int DecayPoint(const LogGrid& grid, const std::vector<double>& f, int turn) {
  const double h12 = grid.h * grid.h / 12.0;
  double exponent = 0.0;
  int end = turn + 2;
  while (end < grid.size() - 1 && exponent < kOrbitalDecayExponent) {
    exponent += std::sqrt(std::max(0.0, (1.0 - f[end]) / h12)) * grid.h;
    ++end;
  }
  return end;
}

// Nodes of the solution regular at the nucleus: inside the classically allowed region
// (up to the turning point) and in all of [0, end].
struct NodeCount {
  int inside = 0;
  int total = 0;
};

// Integrates outward from the nucleus, where u ~ r^(l+1) (1 - Z r / (l + 1)), up to `end`.
NodeCount IntegrateOutward(const LogGrid& grid, const std::vector<double>& potential, int l,
                           const std::vector<double>& f, int turn, int end,
                           std::vector<double>& phi) {
  const double z = -potential[0] * grid.r[0];
  for (int i = 0; i < 2; ++i) {
    const double r = grid.r[i];
    phi[i] = std::pow(r, l + 0.5) * (1.0 - z * r / (l + 1.0));
  }
  NodeCount nodes;
  for (int i = 1; i < end; ++i) {
    phi[i + 1] = ((12.0 - 10.0 * f[i]) * phi[i] - f[i - 1] * phi[i - 1]) / f[i + 1];
    if ((phi[i + 1] < 0.0) != (phi[i] < 0.0)) {
      ++nodes.total;
      if (i < turn) ++nodes.inside;
    }
  }
  return nodes;
}

// Integrates inward from `end` (the orbital vanishing beyond) down to the turning point
// and scales the result to meet the outward value phi_out there.
void IntegrateInward(const LogGrid& grid, const std::vector<double>& f, int turn, int end,
                     double phi_out, std::vector<double>& phi) {
  std::fill(phi.begin() + end + 1, phi.end(), 0.0);
  phi[end] = grid.h;
  phi[end - 1] = (12.0 - 10.0 * f[end]) * phi[end] / f[end - 1];
  for (int i = end - 1; i > turn; --i) {
    phi[i - 1] = ((12.0 - 10.0 * f[i]) * phi[i] - f[i + 1] * phi[i + 1]) / f[i - 1];
  }
  const double scale = phi_out / phi[turn];
  for (int i = turn; i <= end; ++i) phi[i] *= scale;
}

double OrbitalNorm(const LogGrid& grid, const std::vector<double>& phi) {
  std::vector<double> integrand(grid.size());
  for (int i = 0; i < grid.size(); ++i) integrand[i] = grid.r[i] * grid.r[i] * phi[i] * phi[i];
  return IntegrateOnGrid(integrand, grid.h);
}

}  // namespace

// Shooting with node counting. By the oscillation theorem the solution regular at the
// nucleus has as many nodes in [0, end] as there are levels below the trial energy, which
// brackets the wanted level safely. With the right number of nodes inside the classically
// allowed region the outward and inward solutions are joined at the turning point; the
// kink left there is a point perturbation of g, and first-order perturbation theory turns
// it into the energy correction dE = 6 df phi_c^2 / (h norm), which converges
// quadratically inside the bracket.
RadialState SolveRadialEquation(const LogGrid& grid, const std::vector<double>& potential, int n,
                                int l, double guess) {
  const int size = grid.size();
  const int nodes_wanted = n - l - 1;
  double e_low = potential[0], e_up = potential[size - 1];
  for (int i = 0; i < size; ++i) {
    const double r = grid.r[i];
    e_low = std::min(e_low, potential[i] + l * (l + 1) / (2.0 * r * r));
  }
  e_up += l * (l + 1) / (2.0 * grid.r[size - 1] * grid.r[size - 1]);
  double e = (guess > e_low && guess < e_up) ? guess : 0.5 * (e_low + e_up);
  std::vector<double> f(size), phi(size);
  RadialState state;
  for (int iteration = 0; iteration < 500 && e_up - e_low > 1e-14 * std::abs(e); ++iteration) {
    NumerovCoefficients(grid, potential, l, e, f);
    const int turn = TurningPoint(f);
    if (turn < 1 || turn > size - 4) {
      (turn < 1 ? e_low : e_up) = e;
      e = 0.5 * (e_low + e_up);
      continue;
    }
    const int end = DecayPoint(grid, f, turn);
    const NodeCount nodes = IntegrateOutward(grid, potential, l, f, turn, end, phi);
    (nodes.total > nodes_wanted ? e_up : e_low) = e;
    if (nodes.inside != nodes_wanted) {
      e = 0.5 * (e_low + e_up);
      continue;
    }
    IntegrateInward(grid, f, turn, end, phi[turn], phi);
    const double norm = OrbitalNorm(grid, phi);
    const double joined =
        (f[turn - 1] * phi[turn - 1] + f[turn + 1] * phi[turn + 1] + 10.0 * f[turn] * phi[turn]) /
        12.0;
    const double df = f[turn] * (phi[turn] / joined - 1.0);
    const double de = 6.0 * df * joined * joined / (grid.h * norm);
    if (std::abs(de) < kAtomEigenvalueTolerance * std::max(1.0, std::abs(e))) {
      state.found = true;
      state.energy = e;
      state.u.resize(size);
      const double scale = 1.0 / std::sqrt(norm);
      for (int i = 0; i < size; ++i) state.u[i] = std::sqrt(grid.r[i]) * phi[i] * scale;
      return state;
    }
    e += de;
    if (e <= e_low || e >= e_up) e = 0.5 * (e_low + e_up);
  }
  return state;
}

namespace {

// Pulay (DIIS) mixing of densities: the next input is the combination of the stored
// inputs whose linearly extrapolated residual is smallest, plus a fraction of that
// residual. Inner products weigh the radial shells by r^3 dx = r^2 dr.
class DensityMixer {
 public:
  explicit DensityMixer(const LogGrid& grid) : grid_(grid) {}

  std::vector<double> Next(const std::vector<double>& input, const std::vector<double>& residual,
                           double step) {
    inputs_.push_back(input);
    residuals_.push_back(residual);
    if (static_cast<int>(inputs_.size()) > kAtomMixingHistory) {
      inputs_.erase(inputs_.begin());
      residuals_.erase(residuals_.begin());
    }
    std::vector<double> c = Coefficients();
    std::vector<double> next(input.size(), 0.0);
    for (size_t k = 0; k < c.size(); ++k) {
      for (size_t i = 0; i < next.size(); ++i) {
        next[i] += c[k] * (inputs_[k][i] + step * residuals_[k][i]);
      }
    }
    for (double& value : next) value = std::max(value, 0.0);
    return next;
  }

  void Reset() {
    inputs_.clear();
    residuals_.clear();
  }

 private:
  double Dot(const std::vector<double>& a, const std::vector<double>& b) const {
    double sum = 0.0;
    for (int i = 0; i < grid_.size(); ++i) {
      sum += a[i] * b[i] * grid_.r[i] * grid_.r[i] * grid_.r[i];
    }
    return sum * grid_.h;
  }

  // Minimises |sum c_k R_k| with sum c_k = 1: the bordered normal equations, solved by
  // Gaussian elimination with partial pivoting. A nearly singular system (residuals that
  // have become linearly dependent) drops the oldest entries.
  std::vector<double> Coefficients() {
    while (true) {
      const int m = static_cast<int>(residuals_.size());
      std::vector<std::vector<double>> a(m + 1, std::vector<double>(m + 2, 0.0));
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) a[i][j] = Dot(residuals_[i], residuals_[j]);
        a[i][m] = a[m][i] = 1.0;
      }
      a[m][m + 1] = 1.0;
      std::vector<double> c;
      if (m == 1) return {1.0};
      if (Solve(a, c)) return c;
      inputs_.erase(inputs_.begin());
      residuals_.erase(residuals_.begin());
    }
  }

  static bool Solve(std::vector<std::vector<double>>& a, std::vector<double>& c) {
    const int size = static_cast<int>(a.size());
    double scale = 0.0;
    for (int i = 0; i + 1 < size; ++i) scale = std::max(scale, std::abs(a[i][i]));
    for (int col = 0; col < size; ++col) {
      int pivot = col;
      for (int row = col + 1; row < size; ++row) {
        if (std::abs(a[row][col]) > std::abs(a[pivot][col])) pivot = row;
      }
      if (std::abs(a[pivot][col]) < 1e-14 * scale) return false;
      std::swap(a[pivot], a[col]);
      for (int row = 0; row < size; ++row) {
        if (row == col) continue;
        const double factor = a[row][col] / a[col][col];
        for (int k = col; k <= size; ++k) a[row][k] -= factor * a[col][k];
      }
    }
    c.resize(size - 1);
    for (int i = 0; i + 1 < size; ++i) c[i] = a[i][size] / a[i][i];
    return true;
  }

  const LogGrid& grid_;
  std::vector<std::vector<double>> inputs_, residuals_;
};

// Starting potential: the nucleus screened by a Thomas-Fermi atom, but never by more than
// Z - 1 electrons (Latter's tail), so that every occupied level is bound from the start.
std::vector<double> ThomasFermiPotential(const LogGrid& grid, int z) {
  std::vector<double> potential(grid.size());
  for (int i = 0; i < grid.size(); ++i) {
    const double x = grid.r[i] * std::cbrt(static_cast<double>(z)) / kThomasFermiLength;
    const double s = std::sqrt(x);
    const double screen =
        1.0 + kThomasFermiFitA * s + kThomasFermiFitB * x * std::exp(-kThomasFermiFitC * s);
    const double charge = z * screen * screen * std::exp(-2.0 * kThomasFermiFitA * s);
    potential[i] = -std::max(charge, 1.0) / grid.r[i];
  }
  return potential;
}

// The potential seen by an electron far outside a singly charged ion: never above -1/r.
std::vector<double> WithIonTail(const LogGrid& grid, std::vector<double> potential) {
  for (int i = 0; i < grid.size(); ++i) potential[i] = std::min(potential[i], -1.0 / grid.r[i]);
  return potential;
}

std::vector<double> KohnShamPotential(const LogGrid& grid, int z,
                                      const std::vector<double>& density) {
  std::vector<double> potential = HartreePotential(grid, density);
  for (int i = 0; i < grid.size(); ++i) {
    potential[i] += -z / grid.r[i] + LdaExchangeCorrelation(density[i]).potential;
  }
  return potential;
}

// Occupies every subshell in `potential`; false when a level is not bound.
bool FillLevels(const LogGrid& grid, const std::vector<double>& potential,
                std::vector<OrbitalLevel>& levels, std::vector<double>& density) {
  std::fill(density.begin(), density.end(), 0.0);
  for (OrbitalLevel& level : levels) {
    const RadialState state =
        SolveRadialEquation(grid, potential, level.shell.n, level.shell.l, level.energy);
    if (!state.found) return false;
    level.energy = state.energy;
    for (int i = 0; i < grid.size(); ++i) {
      const double r = grid.r[i];
      density[i] += level.shell.occupation * state.u[i] * state.u[i] / (4.0 * kPi * r * r);
    }
  }
  return true;
}

// Total energy from the levels of `potential` and the output density they make:
// kinetic = sum of occupied eigenvalues - integral of n V. Stationary in the density, so
// its error is second order in the self-consistency error.
AtomEnergies TotalEnergy(const LogGrid& grid, int z, const std::vector<OrbitalLevel>& levels,
                         const std::vector<double>& potential, const std::vector<double>& density) {
  const std::vector<double> hartree = HartreePotential(grid, density);
  const int size = grid.size();
  std::vector<double> nv(size), nucleus(size), coulomb(size), xc(size);
  for (int i = 0; i < size; ++i) {
    const double shell = 4.0 * kPi * density[i] * grid.r[i] * grid.r[i] * grid.r[i];
    nv[i] = shell * potential[i];
    nucleus[i] = -shell * z / grid.r[i];
    coulomb[i] = 0.5 * shell * hartree[i];
    xc[i] = shell * LdaExchangeCorrelation(density[i]).energy;
  }
  AtomEnergies energies;
  double band = 0.0;
  for (const OrbitalLevel& level : levels) band += level.shell.occupation * level.energy;
  energies.kinetic = band - IntegrateOnGrid(nv, grid.h);
  energies.electron_nucleus = IntegrateOnGrid(nucleus, grid.h);
  energies.hartree = IntegrateOnGrid(coulomb, grid.h);
  energies.exchange_correlation = IntegrateOnGrid(xc, grid.h);
  energies.total = energies.kinetic + energies.electron_nucleus + energies.hartree +
                   energies.exchange_correlation;
  return energies;
}

double ResidualCharge(const LogGrid& grid, const std::vector<double>& residual) {
  double sum = 0.0;
  for (int i = 0; i < grid.size(); ++i) {
    sum += std::abs(residual[i]) * grid.r[i] * grid.r[i] * grid.r[i];
  }
  return 4.0 * kPi * grid.h * sum;
}

}  // namespace

AtomResult SolveAtom(int z, const AtomOptions& options) {
  RUVAK_ASSERT(z >= 1 && z <= kMaxAtomZ);
  AtomResult atom;
  atom.z = z;
  atom.grid = MakeLogGrid(options.r_min_times_z / z, options.r_max, options.h);
  for (const Subshell& shell : GroundStateConfiguration(z)) atom.levels.push_back({shell, 0.0});
  const LogGrid& grid = atom.grid;
  std::vector<double> output(grid.size());
  if (!FillLevels(grid, ThomasFermiPotential(grid, z), atom.levels, output)) return atom;
  std::vector<double> input = output, residual(grid.size());
  DensityMixer mixer(grid);
  for (atom.iterations = 1; atom.iterations <= options.max_iterations; ++atom.iterations) {
    const std::vector<double> potential = KohnShamPotential(grid, z, input);
    if (!FillLevels(grid, potential, atom.levels, output)) {
      // Far from self-consistency a level can be pushed out of the atom (a compact 4f
      // shell repels itself). Bind it by the -1/r tail of the ion it leaves, and
      // restart the extrapolation, whose history no longer fits.
      if (!FillLevels(grid, WithIonTail(grid, potential), atom.levels, output)) return atom;
      for (int i = 0; i < grid.size(); ++i) residual[i] = output[i] - input[i];
      mixer.Reset();
      input = mixer.Next(input, residual, kAtomMixing);
      mixer.Reset();
      continue;
    }
    for (int i = 0; i < grid.size(); ++i) residual[i] = output[i] - input[i];
    if (ResidualCharge(grid, residual) < options.tolerance) {
      atom.converged = true;
      atom.energies = TotalEnergy(grid, z, atom.levels, potential, output);
      atom.density = output;
      return atom;
    }
    input = mixer.Next(input, residual, kAtomMixing);
  }
  return atom;
}

}  // namespace ruvak
