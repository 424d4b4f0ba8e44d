#pragma once
// Ground state of a neutral free atom in the local-density approximation: a
// self-consistent, spherically averaged, non-relativistic, spin-unpolarised Kohn-Sham
// calculation. Its density is the isolated-atom radial density the electron density
// tables are superposed from ("N%02i.den").
//
// Inside the solver everything is in Hartree atomic units (lengths in bohr, energies in
// hartree, densities in electrons per bohr^3); the conversion to Angstrom happens once,
// in RadialDensityTable.

#include <string>
#include <vector>

namespace ruvak {

// Largest atomic number the solver has a ground-state configuration for.
inline constexpr int kMaxAtomZ = 92;

// One subshell (n, l) and its number of electrons; a partly filled subshell is
// spherically averaged (each of its 2l+1 orbitals holds occupation/(2l+1) electrons).
struct Subshell {
  int n = 1;
  int l = 0;
  double occupation = 0.0;
};

// Aufbau configuration of the neutral atom, with the experimental ground-state exceptions
// (3d/4s, 4d/5s, 4f/5d/6s, 5f/6d/7s); z in 1..kMaxAtomZ. Subshells in order of n, then l.
std::vector<Subshell> GroundStateConfiguration(int z);

// Chemical symbol of element z (1..kMaxAtomZ), for messages.
const char* ElementSymbol(int z);

// Logarithmic radial grid r_i = r_min exp(i h): uniform in x = ln r, so the mesh is fine
// at the nucleus and coarse in the tail, both in proportion to the length scale there.
struct LogGrid {
  double h = 0.0;
  std::vector<double> r;
  int size() const { return static_cast<int>(r.size()); }
};

LogGrid MakeLogGrid(double r_min, double r_max, double h);

// Integral of f(x) dx over the whole grid (f sampled at every point), fourth order.
double IntegrateOnGrid(const std::vector<double>& f, double h);

// Integral from x_0 to x_i of f dx for every i, fourth order.
std::vector<double> CumulativeIntegral(const std::vector<double>& f, double h);

// Bound state (n, l) of the radial Schrodinger equation in the spherical potential
// `potential` (hartree, sampled on `grid`). `u` is r times the radial function,
// normalised to 1 (integral of u^2 dr).
struct RadialState {
  bool found = false;
  double energy = 0.0;
  std::vector<double> u;
};

// `guess` (0: none) speeds up the search when the energy is roughly known.
RadialState SolveRadialEquation(const LogGrid& grid, const std::vector<double>& potential, int n,
                                int l, double guess = 0.0);

// Exchange-correlation energy per electron and potential of the homogeneous electron gas
// (Slater exchange, Vosko-Wilk-Nusair correlation fitted to Ceperley-Alder), hartree.
struct ExchangeCorrelation {
  double energy = 0.0;
  double potential = 0.0;
};

ExchangeCorrelation LdaExchangeCorrelation(double density);

// Electrostatic potential of a spherical electron density (hartree, positive).
std::vector<double> HartreePotential(const LogGrid& grid, const std::vector<double>& density);

struct AtomOptions {
  double h;              // step in ln r
  double r_min_times_z;  // first grid point, bohr, times Z
  double r_max;          // last grid point, bohr
  double tolerance;      // converged when the density residual (electrons) is below this
  int max_iterations;
};

// Options of the tables: fine enough for total energies to about 1e-6 hartree.
AtomOptions DefaultAtomOptions();

struct OrbitalLevel {
  Subshell shell;
  double energy = 0.0;
};

struct AtomEnergies {
  double total = 0.0;
  double kinetic = 0.0;
  double electron_nucleus = 0.0;
  double hartree = 0.0;
  double exchange_correlation = 0.0;
};

struct AtomResult {
  int z = 0;
  bool converged = false;
  int iterations = 0;
  LogGrid grid;
  std::vector<double> density;  // electrons per bohr^3 at grid.r
  std::vector<OrbitalLevel> levels;
  AtomEnergies energies;
};

// Self-consistent ground state of the neutral atom z (1..kMaxAtomZ).
AtomResult SolveAtom(int z, const AtomOptions& options);

// One pair of a radial density table: radius in Angstrom, density in electrons per
// Angstrom^3.
struct DensityPair {
  double r = 0.0;
  double density = 0.0;
};

// The atom's density as the reader of "N%02i.den" expects it: r increasing, at most
// kRadialMaxPairs pairs, every density strictly positive, ending in the tail before the
// density becomes too small to be meaningful.
std::vector<DensityPair> RadialDensityTable(const AtomResult& atom);

// Writes `pairs` as text, one "r density" pair per line, atomically. False when the file
// cannot be written.
bool WriteRadialDensity(const std::string& path, const std::vector<DensityPair>& pairs);

}  // namespace ruvak
