#include "target/random_stopping.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"

namespace ruvak {
namespace {

// The sample points of a cell for the electron-gas average: a regular grid, offset by half a
// step so that no point sits on an atom.
constexpr int kCellSamples = 12;
// The velocity grid of S_r (atomic units).
constexpr double kSharedVelocityStep = 0.005;
constexpr int kSharedVelocityPoints = 801;
// The energy exponent of the path fraction f(E) = share E^0.11.
constexpr double kPathFractionExponent = 0.11;

double OneElectronRadius(double density) {
  return std::cbrt(kThreeOverFourPi / density) * kAngstrom / kBohrRadiusMetres;
}

// Firsov's screening length of the pair, Angstrom.
double FirsovScreeningLength(double z1, double z2) {
  return kFirsovScreeningLength * std::pow(std::sqrt(z1) + std::sqrt(z2), -2.0 / 3.0);
}

double VelocityOf(double energy, double m1) {
  return energy > 0.0 ? std::sqrt(kVelocitySquaredPerEnergy * energy / m1) : 0.0;
}

// Atoms per cubic Angstrom of each element number in a layer's crystal, from its sites (the
// total is what the collision law is normalised with).
std::vector<double> ElementDensities(const Crystal& crystal, int elements) {
  std::vector<double> count(static_cast<size_t>(elements) + 1, 0.0);
  double sites = 0.0;
  for (const Site& site : crystal.Sites()) {
    count[site.elementA] += site.fraction;
    count[site.elementB] += 1.0 - site.fraction;
    sites += 1.0;
  }
  const double atoms = crystal.AtomicDensity() * 1e-24;  // at/cm^3 -> at/A^3
  for (double& c : count) c = sites > 0.0 ? c / sites * atoms : 0.0;
  return count;
}

}  // namespace

SharedStopping::SharedStopping(const LayerStack& stack, const List<Atom>& elements, Inel& local,
                               const StoppingSelection& selection, const double* rs0,
                               double searchRadius, double share)
    : stack_(&stack),
      local_(&local),
      selection_(selection),
      rs0_(rs0),
      searchRadius_(searchRadius),
      share_(share),
      radii_(stack.Count()),
      tables_(static_cast<size_t>(kInelMaxAtomicNumber + 1) * stack.Count()) {
  for (const Atom& atom : elements) atomicNumbers_.push_back(atom.Z);
  for (int layer = 0; layer < stack.Count(); ++layer) {
    // A random medium's gas is uniform at its valence density.
    if (stack.media[layer].Built()) {
      radii_[layer].push_back(OneElectronRadius(stack.media[layer].ValenceDensity()));
      continue;
    }
    const Crystal& crystal = stack.crystals[layer];
    const Vector& cell = crystal.LatticeParameter();
    const EDT& density = crystal.DensityTable();
    if (!density.Loaded()) continue;
    for (int i = 0; i < kCellSamples; ++i) {
      for (int j = 0; j < kCellSamples; ++j) {
        for (int k = 0; k < kCellSamples; ++k) {
          const Vector point(cell.x * (i + 0.5) / kCellSamples, cell.y * (j + 0.5) / kCellSamples,
                             cell.z * (k + 0.5) / kCellSamples);
          radii_[layer].push_back(OneElectronRadius(density.DensityAt(point)));
        }
      }
    }
  }
}

double SharedStopping::PathFraction(double energy) const {
  if (!(energy > 0.0)) return std::clamp(share_, 0.0, 1.0);
  return std::clamp(share_ * std::pow(energy, kPathFractionExponent), 0.0, 1.0);
}

double SharedStopping::GasStopping(int z1, double v, int layer) const {
  const std::vector<double>& radii = radii_[layer];
  if (radii.empty()) return 0.0;
  StoppingSelection selection = selection_;
  selection.rs0 = rs0_[layer];
  double sum = 0.0;
  for (double rs : radii) sum += ModelStopping(v, z1, rs, selection);
  return sum / static_cast<double>(radii.size());
}

void SharedStopping::Make(LayerTable& table, int z1, double m1, int layer) {
  table.m1 = m1;
  table.rs0 = rs0_[layer];
  table.stopping.resize(kSharedVelocityPoints);
  for (int k = 0; k < kSharedVelocityPoints; ++k) {
    table.stopping[k] = GasStopping(z1, k * kSharedVelocityStep, layer);
  }
  const std::vector<double> densities =
      ElementDensities(stack_->crystals[layer], static_cast<int>(atomicNumbers_.size()));
  double total = 0.0;
  for (double n : densities) total += n;
  table.partners.clear();
  for (size_t e = 1; e < densities.size(); ++e) {
    if (densities[e] == 0.0) continue;
    const int z2 = atomicNumbers_[e - 1];
    const double lambda = FirsovScreeningLength(z1, z2);
    const double x = searchRadius_ / lambda;
    const double inside = 1.0 - (1.0 + x) * std::exp(-x);
    table.partners.push_back({z2, lambda, 1.0 / (2.0 * kPi * total * lambda * lambda * inside)});
  }
  table.made = true;
}

SharedStopping::LayerTable& SharedStopping::Table(int z1, double m1, int layer) {
  RUVAK_ASSERT(z1 >= 1 && z1 <= kInelMaxAtomicNumber && layer >= 0 && layer < stack_->Count());
  std::unique_ptr<LayerTable>& table = tables_[static_cast<size_t>(z1) * stack_->Count() + layer];
  if (!table) table = std::make_unique<LayerTable>();
  if (!table->made || table->m1 != m1 || table->rs0 != rs0_[layer]) Make(*table, z1, m1, layer);
  return *table;
}

double SharedStopping::RandomStopping(int z1, double m1, double energy, int layer) {
  const LayerTable& table = Table(z1, m1, layer);
  const double u = VelocityOf(energy, m1) / kSharedVelocityStep;
  if (!(u < kSharedVelocityPoints - 1)) {
    return GasStopping(z1, VelocityOf(energy, m1), layer);
  }
  const int j = static_cast<int>(u);
  return table.stopping[j] + (table.stopping[j + 1] - table.stopping[j]) * (u - j);
}

double SharedStopping::Path(int z1, double m1, double energy, double length, int layer) {
  return PathFraction(energy) * RandomStopping(z1, m1, energy, layer) * length;
}

double SharedStopping::Collision(int z1, double m1, int z2, double p, double energy, int layer) {
  const LayerTable& table = Table(z1, m1, layer);
  for (const Partner& partner : table.partners) {
    if (partner.z != z2) continue;
    return (1.0 - PathFraction(energy)) * RandomStopping(z1, m1, energy, layer) *
           std::exp(-p / partner.lambda) * partner.normaliser;
  }
  return 0.0;
}

}  // namespace ruvak
