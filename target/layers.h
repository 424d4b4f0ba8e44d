#pragma once
// The target as a stack of layers along the depth axis. Every layer, whatever its kind, is
// simulated as a crystal built from its input description: a polycrystalline layer is a
// crystal whose orientation is drawn anew for each ion, an amorphous layer one whose
// orientation is drawn again and again along the path. While a particle moves, the layer
// holding its depth supplies the working copy of its crystal to the transport.

#include <cstdint>
#include <string>
#include <vector>

#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"
#include "core/random.h"
#include "core/vector.h"
#include "target/crystal.h"
#include "target/geometry.h"
#include "target/layer_spec.h"
#include "target/random_medium.h"

namespace ruvak {

// The assembled target: one built crystal per layer description, in input order. The run
// set-up fills the four search parameters before BuildTarget; nothing changes afterwards.
struct LayerStack {
  double BlockHalfSize = kLayerBlockHalfSize;  // cells of each crystal's generated block
  double InteractionRadius = 0.0;              // Angstrom
  double GhiLimit = 0.0;                       // Angstrom, tolerance already added
  double SimultaneousDistance = 0.0;           // Angstrom, never negative
  double Back = -kStackDepthLimit;             // largest XMax of all layers, Angstrom
  double Front = kStackDepthLimit;             // smallest XMin of all layers, Angstrom
  // The layer descriptions as built.
  std::vector<LayerSpec> descriptions;
  // The crystals in their unrotated state. Copies share the read-only density table.
  std::vector<Crystal> crystals;
  // Name of each layer's density table, relative to the table directory.
  std::vector<std::string> tableNames;
  // The random medium of each layer of that kind (an empty one for the others).
  std::vector<RandomMedium> media;
  // Where each layer's material lies: planar (region i is layer i) unless a mask was added.
  Geometry geometry;

  int Count() const { return static_cast<int>(crystals.size()); }
};

// Builds the stack from the layer descriptions; an empty list first receives one default
// layer, a diamond lattice of element 1 with silicon's cell. For each layer: the crystal,
// its neighbourhood, and its 3-D electron density table, which is rebuilt when EDTCreate is
// set, otherwise read (or built when missing) where `readDensity` is set (the processes that
// simulate), and left out otherwise. With `verbose` each layer is reported on standard
// output and exported to "Layer_%02d.xyz" in the current directory, in the target frame
// `orientation`. Element numbers are positions in `elements`. The density tables are in
// `densityFolder` (TableFolders::densities).
void BuildTarget(LayerStack& stack, List<LayerSpec>& descriptions, int readDensity, int verbose,
                 const Rotation& orientation, const List<Atom>& elements,
                 const std::string& densityFolder);

// How often each element 1..kMaxLayerElement is named by a layer's basis (elementA and
// elementB each count, so a single-element atom counts twice) and the greatest common
// divisor of the non-zero counts: count/divisor is the element's share of the formula.
struct ElementCensus {
  int count[kMaxLayerElement + 1] = {};  // index 0 unused
  int divisor = 0;
};
ElementCensus CountElements(const LayerSpec& description);

// The layer's density-table name: the input's EDTFile, or, when none is given, "EDT_" and the
// layer's formula (symbol, then the count ratio as one character when it is 2 or more), e.g.
// EDT_Si, EDT_GaAs, EDT_SiO2.
std::string DensityTableName(const LayerSpec& description, const List<Atom>& elements);

// The layer the moving particle is in: a working copy of that layer's crystal, which the
// transport may rotate, and what the driver needs of it. The electronic-stopping parameter
// of the layer (RS0) is kept with the run's parameters and set by the lookup.
struct LayerState {
  LayerSpec description;                                            // copy
  Crystal crystal{kLayerBlockHalfSize, 0.0, NullVector, 0.0, 0.0};  // working copy
  RandomMedium medium;  // the layer's random medium, when it is one
  int index = 0;        // 0-based position in the stack
  Region region;        // the part of the target the particle is in, of this layer's material
  int regionIndex = 0;  // its position in the stack's geometry
  // Half of the crystal's lattice parameters, rounded to single precision: the driver folds
  // a new particle's position into the lattice with it.
  Vector halfCell;
};

// The lattice-relative position of a point p in a lattice of cell c and half cell h: the
// point folded into the cell around the nearest lattice origin, componentwise
// f = fmod(p, c), f - trunc(f / h) c.
Vector LatticeRelative(const Vector& point, const Vector& cell, const Vector& halfCell);

// Every layer's lattice has its origin at the absolute origin, where its electron density
// table has basis atom 0: a particle's place in the current layer's lattice follows from its
// absolute position alone.
inline void PlaceInLattice(const LayerState& state, Particle& particle) {
  particle.R = LatticeRelative(particle.Abs, state.crystal.LatticeParameter(), state.halfCell);
}

// The layer an ion enters first: the one whose top face is the stack's front (the first
// of them in input order).
int EntryLayer(const LayerStack& stack);

// Makes layer `index` of the stack the current one: its description, an unrotated copy of
// its crystal (sharing its density table), its index and half cell, and the layer's own
// region (region `index`). RS0 is the caller's.
void SelectLayer(LayerState& state, const LayerStack& stack, int index);
// The same for region `region` of the stack's geometry and the layer that fills it.
void SelectRegion(LayerState& state, const LayerStack& stack, int region);

// Moves the particle into the layer holding its depth when it has left the current one and
// returns true; `rs0` holds the per-layer values and `currentRS0` receives the new layer's.
// A particle in front of Front or behind Back keeps its layer. Both the test for leaving a
// layer and the one for entering a layer are strict: a depth on a face is still inside the
// current layer but enters no other one, so a particle exactly on the face between two
// other layers is in no layer, which ends the run with status 405.
// The common case (still in the current layer) is two comparisons, inline.
bool EnterLayerAt(LayerState& state, const LayerStack& stack, double depth, const Vector& position,
                  const double* rs0, double& currentRS0);
inline bool LookUpLayer(LayerState& state, const LayerStack& stack, double depth,
                        const Vector& position, const double* rs0, double& currentRS0) {
  if (!(stack.Front < depth && depth < stack.Back)) return false;
  if (!(depth < state.description.XMin || depth > state.description.XMax)) return false;
  return EnterLayerAt(state, stack, depth, position, rs0, currentRS0);
}

// The lookup of a geometry that is not planar: moves the particle at (depth, lateral) into
// the region holding it when that is not the current one and returns true, with the
// region's layer and its RS0 as EnterLayerAt gives them. A point no region holds (the gas
// in front of the wafer, or a face) changes nothing and returns false: the caller asks the
// geometry where the path goes next.
bool LookUpRegion(LayerState& state, const LayerStack& stack, double depth, double lateral,
                  const double* rs0, double& currentRS0);

// The partner search of the current layer: the sites of its crystal (thermally displaced)
// that lie within the layer's own faces, or the next atom of its random medium. A layer's
// atoms stand for nothing beyond its faces, where another layer or nothing begins, so a
// particle near an interface meets only the atoms of the layer it is in (the next layer's
// atoms once it has crossed).
inline int FindLayerPartners(LayerState& state, List<Particle>& partners, Particle& particle,
                             double& minImpact2, RandomState& random,
                             const SearchEnvironment& environment) {
  const Region& region = state.region;
  if (state.description.kind == RANDOM_MEDIUM) {
    return state.medium.FindPartner(partners, particle, minImpact2, random, region.front,
                                    region.back, environment, region.left, region.right);
  }
  return state.crystal.FindPartners(partners, particle, minImpact2, random, region.front,
                                    region.back, environment, region.left, region.right);
}

// --- Orientation by kind ---------------------------------------------------------------
// To re-orient is to move the particle's lattice-relative origin onto a lattice site and
// give the working sites a fresh random rotation (the particle's absolute position and
// direction do not change, the lattice around it turns). A crystalline layer keeps the
// orientation of its lattice and the target frame.

// Start of an ion: a polycrystalline current layer takes a new orientation for this ion,
// centred on the site nearest to the particle. Not counted as a rotation. Returns whether
// it re-oriented (no random number is drawn otherwise).
bool OrientForIon(LayerState& state, Particle& particle, RandomState& random);

// True when the last partner search (smallest squared impact parameter lastMinImpact2)
// passed closer to a site than the crystal's mean atomic radius: only then can a new
// orientation change what the particle meets.
inline bool NearSiteApproach(const Crystal& crystal, double lastMinImpact2) {
  return crystal.MeanRadius2() > lastMinImpact2;
}

// Re-orients the crystal for the coming step and counts one rotation. The particle is
// centred on the nearest site when the last search found partners (lastPartners > 0),
// otherwise on the crystal's LastSite (the closest site it passed); the working
// neighbourhood becomes that site's basis atom's own, and the lattice turns around it
// (TurnAroundNearestSite when it is the nearest site).
void ReorientForStep(Crystal& crystal, Particle& particle, RandomState& random, int lastPartners,
                     uint32_t& rotations);

// Turns the crystal about the site at the particle's lattice-relative origin, its nearest
// site, to a random orientation in which that site is still the nearest. All that is known
// of the particle's surroundings is that this atom is its closest: an orientation that
// brings a neighbour of it closer (the neighbours of an oxygen in silica stand 1.55 A from
// it, no farther than the particle may be) would put an atom where the particle has just
// been free to fly, and the ion would meet atoms out of nothing at small impact parameters.
// Orientations are drawn until one keeps the site nearest, at most kMaxOrientationDraws
// (the last one drawn is kept then).
void TurnAroundNearestSite(Crystal& crystal, const Particle& particle, RandomState& random);

// Every step: in an amorphous current layer, after a close approach, the crystal is
// re-oriented (ReorientForStep) and stays so. Returns whether it re-oriented.
bool OrientAmorphousStep(LayerState& state, Particle& particle, RandomState& random,
                         double lastMinImpact2, int lastPartners, uint32_t& rotations);

}  // namespace ruvak
