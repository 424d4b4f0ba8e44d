#include "target/layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <sstream>

#include "core/error.h"
#include "core/log.h"
#include "target/edt1d.h"
#include "target/edt3d.h"
#include "target/exports.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "BuildTarget";

// Without any layer the target is silicon's diamond lattice of element 1: two
// face-centred sub-lattices, the second shifted by a quarter of the cell diagonal.
LayerSpec DefaultLayer() {
  LayerSpec layer;
  ResetLayerSpec(layer);
  BasisAtom atom;
  atom.elementA = atom.elementB = 1;
  atom.fraction = 1.0;
  atom.centring = FACE_CENTERED;
  atom.energyA = atom.energyB = kDefaultLayerDisplacementEnergy;
  atom.position = NullVector;
  layer.basis.Add(atom);
  atom.position = Vector(0.25, 0.25, 0.25);
  layer.basis.Add(atom);
  return layer;
}

// A cell the lattice construction can turn into Cartesian axes: positive edges, and angles
// whose cosines leave the cell a volume (the Gram determinant of the unit axes is the
// squared volume over (abc)^2); three axes in one plane, such as three angles of 120
// degrees, would flatten the lattice.
void CheckCell(const Vector& edges, const Vector& angles, int layer) {
  const std::string which = "Layer " + std::to_string(layer);
  if (!(edges.x > 0.0 && edges.y > 0.0 && edges.z > 0.0)) {
    std::ostringstream text;
    text << which << " has a LatticeParameter that is not positive on every edge: " << edges;
    Fail(kStatusMalformedInput, kWhere, text.str());
  }
  const double ca = std::cos(angles.x * kDegree), cb = std::cos(angles.y * kDegree);
  const double cg = std::cos(angles.z * kDegree);
  const double gram = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  const bool inRange = angles.x > 0.0 && angles.y > 0.0 && angles.z > 0.0 && angles.x < 180.0 &&
                       angles.y < 180.0 && angles.z < 180.0;
  if (!inRange || !(gram > kMinCellVolumeFraction * kMinCellVolumeFraction)) {
    std::ostringstream text;
    text << which << " has Angles that form no cell of positive volume: " << angles;
    Fail(kStatusMalformedInput, kWhere, text.str());
  }
}

// Lattice, neighbourhood and search parameters of one layer, in the order the lattice
// construction requires.
void BuildCrystal(Crystal& crystal, const LayerStack& stack, const LayerSpec& description,
                  int layer, bool verbose, const Rotation& orientation,
                  const List<Atom>& elements) {
  for (const BasisAtom& atom : description.basis) {
    crystal.MakeIt1(atom.position.x, atom.position.y, atom.position.z, atom.centring, atom.elementA,
                    atom.elementB, atom.fraction);
  }
  const Vector& cell = crystal.LatticeParameter();
  CheckCell(cell, description.Angles, layer);
  crystal.SetLattice(cell.x, cell.y, cell.z, description.Angles.x, description.Angles.y,
                     description.Angles.z);
  if (verbose) {
    LogOut() << description << "    Cell volume        = " << crystal.CellVolume() << " A^3\n"
             << "    Mean atomic radius = " << std::sqrt(crystal.MeanRadius2()) << " A\n"
             << "    Theorical density  = " << crystal.AtomicDensity() << " at/cm^3\n\n";
  }
  ExportLayer(crystal, layer, verbose, orientation, elements);
  for (const BasisAtom& atom : description.basis) {
    crystal.MakeNeighbors(atom.position.x, atom.position.y, atom.position.z);
  }
  crystal.SetParameters(stack.BlockHalfSize, stack.InteractionRadius, cell, stack.GhiLimit,
                        stack.SimultaneousDistance);
}

const Atom& ElementAt(const List<Atom>& elements, int element) {
  int position = 0;
  for (const Atom& atom : elements) {
    if (++position == element) return atom;
  }
  RUVAK_ASSERT(element >= 1 && element <= elements.NumberOfElements());
  return *elements.begin();  // not reached
}

// The isolated-atom densities of every element of the layer, each into its own slot.
void ReadRadialTables(const ElementCensus& census, const List<Atom>& elements,
                      const std::string& folder, RadialSlots& slots) {
  for (int e = 1; e <= kMaxLayerElement; ++e) {
    if (census.count[e] == 0) continue;
    const std::string name = RadialTableName(ElementAt(elements, e).Z);
    LogErrorf("# Reading (%s) ", name.c_str());
    slots[e].ReadTable(folder, name);
  }
}

// Rebuilds the table when the input asks for it (in every process, whatever its role);
// otherwise the simulating processes read it, building it only when no cached form exists.
// The build writes its file atomically, so processes building the same table at once
// leave one complete file.
void ReadOrBuildDensityTable(Crystal& crystal, const LayerSpec& description,
                             const std::string& name, int readDensity, const List<Atom>& elements,
                             const std::string& folder, RadialSlots& slots) {
  const ElementCensus census = CountElements(description);
  if (description.EDTCreate) {
    ReadRadialTables(census, elements, folder, slots);
    LogErrorf("# Creating IADS in %s\n", name.c_str());
    CreateIADS(crystal.DensityTable(), crystal, folder, name, slots);
  } else if (readDensity == 1) {
    if (crystal.DensityTable().ReadTable3D(folder, name, true) == 0) return;
    // The "File not found" above is the normal first run of a new layer, not a failure.
    LogErrorf("# Not cached yet: the density table %s is built now and kept for later runs\n",
              name.c_str());
    ReadRadialTables(census, elements, folder, slots);
    LogErrorf("# Creating Isolate Atom Density Superposition in %s\n", name.c_str());
    CreateIADS(crystal.DensityTable(), crystal, folder, name, slots);
  }
}

// The table is then read only through its lookup copy.
void LoadDensityTable(Crystal& crystal, const LayerSpec& description, const std::string& name,
                      int readDensity, const List<Atom>& elements, const std::string& folder,
                      RadialSlots& slots) {
  if (description.kind == RANDOM_MEDIUM) return;  // a uniform gas, no table to keep
  ReadOrBuildDensityTable(crystal, description, name, readDensity, elements, folder, slots);
  if (crystal.DensityTable().Loaded()) crystal.DensityTable().KeepLookupsOnly();
}

// Single precision, as the driver folds positions with it. The rounded value goes through
// a volatile float: GCC 12 at -O2, vectorizing the three edges, dropped the round trip
// double -> float -> double for x and y and kept it for z, so an optimised build folded
// with other half cells than a debug build.
Vector HalfCellOf(const Vector& cell) {
  auto half = [](double edge) {
    volatile float rounded = static_cast<float>(edge * 0.5);
    return static_cast<double>(rounded);
  };
  return {half(cell.x), half(cell.y), half(cell.z)};
}

}  // namespace

ElementCensus CountElements(const LayerSpec& description) {
  ElementCensus census;
  for (const BasisAtom& atom : description.basis) {
    // The input reader admits only elements 1..kMaxLayerElement.
    RUVAK_ASSERT(atom.elementA >= 1 && atom.elementA <= kMaxLayerElement);
    RUVAK_ASSERT(atom.elementB >= 1 && atom.elementB <= kMaxLayerElement);
    ++census.count[atom.elementA];
    ++census.count[atom.elementB];
  }
  for (int e = 1; e <= kMaxLayerElement; ++e) {
    census.divisor = std::gcd(census.divisor, census.count[e]);
  }
  return census;
}

std::string DensityTableName(const LayerSpec& description, const List<Atom>& elements) {
  if (description.EDTFile[0] != '\0') return description.EDTFile;
  const ElementCensus census = CountElements(description);
  std::string name = "EDT_";
  for (int e = 1; e <= kMaxLayerElement; ++e) {
    if (census.count[e] == 0) continue;
    name += ElementAt(elements, e).Name();
    const int ratio = census.count[e] / census.divisor;
    if (ratio >= 2) name += static_cast<char>('0' + ratio);
  }
  return name;
}

void BuildTarget(LayerStack& stack, List<LayerSpec>& descriptions, int readDensity, int verbose,
                 const Rotation& orientation, const List<Atom>& elements,
                 const std::string& densityFolder) {
  if (descriptions.NumberOfElements() == 0) descriptions.Add(DefaultLayer());
  // One RS0 value per layer; the input reader refuses more layers.
  RUVAK_ASSERT(descriptions.NumberOfElements() <= kMaxLayers);
  if (stack.SimultaneousDistance < 0.0) stack.SimultaneousDistance = 0.0;
  stack.Front = kStackDepthLimit;
  stack.Back = -kStackDepthLimit;
  stack.descriptions.clear();
  stack.crystals.clear();
  stack.tableNames.clear();
  stack.media.clear();
  stack.geometry = Geometry();
  stack.crystals.reserve(descriptions.NumberOfElements());

  RadialSlots slots;  // cleared once, filled layer by layer
  int layer = 0;
  for (const LayerSpec& description : descriptions) {
    ++layer;
    stack.Front = std::min(stack.Front, description.XMin);
    stack.Back = std::max(stack.Back, description.XMax);
    Crystal& crystal = stack.crystals.emplace_back(stack.BlockHalfSize, stack.InteractionRadius,
                                                   description.LatticeParameter, stack.GhiLimit,
                                                   stack.SimultaneousDistance, layer);
    BuildCrystal(crystal, stack, description, layer, verbose != 0, orientation, elements);
    const std::string name = DensityTableName(description, elements);
    LoadDensityTable(crystal, description, name, readDensity, elements, densityFolder, slots);
    RandomMedium& medium = stack.media.emplace_back();
    if (description.kind == RANDOM_MEDIUM) {
      medium = RandomMedium(description, crystal, elements);
      if (readDensity == 1) {
        FillUniformDensity(crystal.DensityTable(), crystal.LatticeParameter(),
                           medium.ValenceDensity());
      }
    }
    stack.descriptions.push_back(description);
    stack.tableNames.push_back(name);
    stack.geometry.regions.push_back(
        {description.XMin, description.XMax, -kUnbounded, kUnbounded, layer - 1});
  }
  if (verbose) {
    LogOut() << "    Front surface at " << stack.Front << " A\n"
             << "    Back surface at " << stack.Back << " A\n\n";
  }
}

Vector LatticeRelative(const Vector& point, const Vector& cell, const Vector& halfCell) {
  auto fold = [](double x, double c, double h) {
    const double f = std::fmod(x, c);
    return f - std::trunc(f / h) * c;
  };
  return Vector(fold(point.x, cell.x, halfCell.x), fold(point.y, cell.y, halfCell.y),
                fold(point.z, cell.z, halfCell.z));
}

int EntryLayer(const LayerStack& stack) {
  for (int index = 0; index < stack.Count(); ++index) {
    if (stack.descriptions[index].XMin == stack.Front) return index;
  }
  return 0;
}

void SelectLayer(LayerState& state, const LayerStack& stack, int index) {
  RUVAK_ASSERT(index >= 0 && index < stack.Count());
  state.description = stack.descriptions[index];
  state.crystal = stack.crystals[index];
  state.medium = stack.media[index];
  state.index = index;
  state.halfCell = HalfCellOf(state.crystal.LatticeParameter());
  // A stack assembled by hand, without BuildTarget, has no geometry: its layers are planar.
  const LayerSpec& layer = stack.descriptions[index];
  state.region = index < stack.geometry.Count()
                     ? stack.geometry.regions[index]
                     : Region{layer.XMin, layer.XMax, -kUnbounded, kUnbounded, index};
  state.regionIndex = index;
}

void SelectRegion(LayerState& state, const LayerStack& stack, int region) {
  RUVAK_ASSERT(region >= 0 && region < stack.geometry.Count());
  SelectLayer(state, stack, stack.geometry.regions[region].layer);
  state.region = stack.geometry.regions[region];
  state.regionIndex = region;
}

bool EnterLayerAt(LayerState& state, const LayerStack& stack, double depth, const Vector& position,
                  const double* rs0, double& currentRS0) {
  for (int index = 0; index < stack.Count(); ++index) {
    const LayerSpec& description = stack.descriptions[index];
    if (description.XMin < depth && depth < description.XMax) {
      SelectLayer(state, stack, index);
      RUVAK_ASSERT(index < kMaxLayers);
      currentRS0 = rs0[index];
      return true;
    }
  }
  std::ostringstream text;
  text << "MAIN: No layers found at " << position << '\n';
  FailRaw(kStatusNoLayer, text.str());
}

bool LookUpRegion(LayerState& state, const LayerStack& stack, double depth, double lateral,
                  const double* rs0, double& currentRS0) {
  const int region = stack.geometry.Locate(depth, lateral);
  if (region == kNoRegion || region == state.regionIndex) return false;
  SelectRegion(state, stack, region);
  currentRS0 = rs0[state.index];
  return true;
}

bool OrientForIon(LayerState& state, Particle& particle, RandomState& random) {
  if (state.description.kind != POLYCRYSTALLINE) return false;
  state.crystal.RecentreOnNearestSite(particle);
  state.crystal.Orient(RandomRotation(random));
  return true;
}

void ReorientForStep(Crystal& crystal, Particle& particle, RandomState& random, int lastPartners,
                     uint32_t& rotations) {
  if (lastPartners > 0) {
    crystal.RecentreOnNearestSite(particle);
    crystal.CentreOnBasis(crystal.LastSite().basis);
    TurnAroundNearestSite(crystal, particle, random);
  } else {
    crystal.RecentreOnLastSite(particle);
    crystal.CentreOnBasis(crystal.LastSite().basis);
    crystal.Orient(RandomRotation(random));
  }
  ++rotations;
}

void TurnAroundNearestSite(Crystal& crystal, const Particle& particle, RandomState& random) {
  for (int draw = 1;; ++draw) {
    crystal.Orient(RandomRotation(random));
    if (crystal.NearestIsCentre(particle.R) || draw == kMaxOrientationDraws) return;
  }
}

bool OrientAmorphousStep(LayerState& state, Particle& particle, RandomState& random,
                         double lastMinImpact2, int lastPartners, uint32_t& rotations) {
  if (state.description.kind != AMORPHOUS) return false;
  if (!NearSiteApproach(state.crystal, lastMinImpact2)) return false;
  ReorientForStep(state.crystal, particle, random, lastPartners, rotations);
  return true;
}

}  // namespace ruvak
