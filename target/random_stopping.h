#pragma once
// The electron-gas stopping shared between the path and the collisions ("ChannelStopping 1").
//
// The density model charges the electron gas along every path at the local one-electron
// radius. In silicon that gas is nearly uniform where ions fly: the superposed atomic
// densities give r_s about 2.1 on the axis of a <100> channel, and 2.1 is also the median r_s
// over the cell, so a channelled ion pays almost the random rate along its path (0.97 of it
// along <100> for boron) and only the collisions tell a channel from random material. Lattice
// codes that reproduce aligned profiles charge only a fraction f of the gas's random stopping
// G along the path, wherever the ion is, and the rest in the collisions, with a steep
// impact-parameter law normalised so that random material gets G back:
//
//   along the path:      f(E) G(E) per Angstrom,
//   per collision at p:  (1 - f(E)) G(E) exp(-p / a) / (2 pi N a^2 c),
//
// with N the layer's atomic density, a Firsov's screening length of the pair, and
// c = 1 - (1 + p_max / a) exp(-p_max / a) for the search radius p_max. Random material meets
// N 2 pi p dp atoms per Angstrom at impact parameters p .. p + dp, which sums the collision
// part back to (1 - f) G. G(E) is the density model's stopping averaged over the points of
// the cell (in a random medium, at its uniform valence density), so random targets keep the
// stopping the density model gives them; Firsov's loss
// of each collision is charged as before. f(E) = share (E / 1 eV)^0.11, the energy
// dependence of the fraction fitted to aligned boron profiles by codes that use this form.

#include <memory>
#include <vector>

#include "physics/inel_local.h"
#include "physics/stopping_models.h"
#include "target/layers.h"

namespace ruvak {

class SharedStopping {
 public:
  // `share` is the coefficient of f(E); rs0 holds each layer's r_s0; `selection` the
  // stopping and ionization models. The tables of an element and a layer are made on first use.
  // Element numbers are positions in `elements`.
  SharedStopping(const LayerStack& stack, const List<Atom>& elements, Inel& local,
                 const StoppingSelection& selection, const double* rs0, double searchRadius,
                 double share);

  // f(E), between 0 and 1.
  double PathFraction(double energy) const;
  // G (eV/Angstrom) of the element (z1, m1) at `energy` (eV) in layer `layer`.
  double RandomStopping(int z1, double m1, double energy, int layer);
  // eV lost along `length` Angstrom at `energy`.
  double Path(int z1, double m1, double energy, double length, int layer);
  // eV lost in a collision with an atom of atomic number z2 at impact parameter p.
  double Collision(int z1, double m1, int z2, double p, double energy, int layer);

 private:
  struct Partner {
    int z;
    double lambda;      // Angstrom, decay length of the impact-parameter law
    double normaliser;  // 1 / (2 pi N lambda^2 c), Angstrom
  };
  struct LayerTable {
    bool made = false;
    double m1 = 0.0;
    double rs0 = 0.0;              // the layer's r_s0 the table was made with
    std::vector<double> stopping;  // G on the velocity grid, eV/Angstrom
    std::vector<Partner> partners;
  };
  LayerTable& Table(int z1, double m1, int layer);
  void Make(LayerTable& table, int z1, double m1, int layer);
  double GasStopping(int z1, double v, int layer) const;

  const LayerStack* stack_;
  std::vector<int> atomicNumbers_;  // of element 1, 2, ... at 0, 1, ...
  Inel* local_;
  StoppingSelection selection_;
  const double* rs0_;
  double searchRadius_;
  double share_;
  std::vector<std::vector<double>> radii_;  // per layer: r_s at the sample points of its cell
  std::vector<std::unique_ptr<LayerTable>> tables_;  // [z1 * layers + layer]
};

}  // namespace ruvak
