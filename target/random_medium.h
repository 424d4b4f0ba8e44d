#pragma once
// An amorphous layer as a random medium (layer kind 3): no lattice, only the layer's
// composition and atomic density N. The moving atom meets its next partner one free path
// L = N^(-1/3) ahead, at an impact parameter drawn uniformly over the disc of radius
// p_max = 1 / sqrt(pi N L) (so that the cylinder of one free path holds one atom on
// average), in a random azimuth; the partner's element is drawn by its share of the
// composition. Nothing is turned and no site is remembered, so a step costs a few random
// numbers instead of a crystal's partner search. The electron gas is uniform at the
// layer's mean valence density.

#include <vector>

#include "core/atom.h"
#include "core/list.h"
#include "core/random.h"
#include "target/crystal.h"
#include "target/layer_spec.h"

namespace ruvak {

// Valence electrons of a free atom of atomic number z (1..102): those outside the last
// closed noble-gas shell, not counting a filled d shell in the p block (Ga 3, As 5) or a
// filled f shell after the lanthanides and actinides; transition metals count their s and
// d electrons, lanthanides and actinides 3.
int ValenceElectrons(int z);

class RandomMedium {
 public:
  RandomMedium() = default;
  // The medium of one layer: its composition from the basis atoms, each weighted by the
  // sites its centring gives a cell, and its atomic density from `crystal` (built from the
  // same description). `elements` gives the atomic numbers of the layer's elements.
  RandomMedium(const LayerSpec& description, const Crystal& crystal, const List<Atom>& elements);

  // Appends to `partners` the next atom the particle meets, one free path ahead of it, and
  // returns 1; `minImpact2` receives its squared impact parameter and the environment's
  // near-site list its absolute position (its repulsion enters the path loss). An atom that
  // would lie outside the layer's faces [front, back] is not there: the particle then flies
  // one free path on (its Ghi becomes L) and the result is 0.
  // Likewise outside the lateral faces [left, right] of a region that does not span the
  // whole surface.
  int FindPartner(List<Particle>& partners, Particle& particle, double& minImpact2,
                  RandomState& random, double front, double back,
                  const SearchEnvironment& environment, double left = -kUnbounded,
                  double right = kUnbounded) const;

  double AtomicDensity() const { return density_; }   // atoms per cubic Angstrom
  double FreePath() const { return freePath_; }       // Angstrom
  double MaxImpact() const { return maxImpact_; }     // Angstrom
  double ValenceDensity() const { return valence_; }  // electrons per cubic Angstrom
  bool Built() const { return !atoms_.empty(); }

 private:
  // One basis atom of the layer, by its cumulative share of the sites.
  struct Kind {
    double upTo;  // cumulative share of the sites, the last one 1
    uint8_t basis, elementA, elementB;
    double fraction;  // probability of elementA
  };
  const Kind& DrawKind(RandomState& random) const;

  std::vector<Kind> atoms_;
  double density_ = 0.0;
  double freePath_ = 0.0;
  double maxImpact_ = 0.0;
  double valence_ = 0.0;
};

// A density table of the uniform electron gas of `medium`, over the cell of edges `cell`:
// the non-local loss reads it as it reads a crystal's.
void FillUniformDensity(EDT& table, const Vector& cell, double density);

}  // namespace ruvak
