#pragma once
// The description of one target layer as the input gives it: cell, kind, depth range,
// electron-density table and the basis atoms of the unit cell. The target assembly turns
// each description into a crystal.

#include <iosfwd>

#include "core/constants.h"
#include "core/list.h"
#include "core/vector.h"

namespace ruvak {

// How a layer's lattice is oriented during the run: fixed (crystalline), drawn once per
// ion (polycrystalline) or drawn again and again along the path (amorphous). A random
// medium has no lattice at all: only the composition and density of the layer's cell
// count (target/random_medium.h). Any other value is reported as "UNKNOWN layer" and keeps
// its orientation like a crystalline layer.
enum LayerKind : int { CRYSTALLINE = 0, POLYCRYSTALLINE = 1, AMORPHOUS = 2, RANDOM_MEDIUM = 3 };

// Capacity of a layer's density-table name, terminating zero included.
inline constexpr int kLayerTextSize = 256;

// One atom of the unit-cell basis. The site holds elementA with probability `fraction`,
// otherwise elementB; elements are 1-based positions in the atom list.
struct BasisAtom {
  Vector position;        // fractional coordinates in the cell
  int elementA = 1;       // 1..9
  int elementB = 1;       // 1..9
  double fraction = 1.0;  // probability of elementA
  int centring = 1;       // centring of the sub-lattice this atom generates, 1..6
  double energyA = 0.0;   // displacement energy of elementA, eV
  double energyB = 0.0;   // displacement energy of elementB, eV
};

// Report names of the centrings 1..6.
const char* CentringName(int centring);

// One layer as read from the input.
struct LayerSpec {
  Vector LatticeParameter{kSiliconLatticeParameter, kSiliconLatticeParameter,
                          kSiliconLatticeParameter};
  Vector Angles{90.0, 90.0, 90.0};  // degrees
  int kind = CRYSTALLINE;           // a LayerKind
  double XMin = 0.0;                // depth of the front face, Angstrom
  double XMax = kOpenLayerBack;     // depth of the back face, Angstrom
  char EDTFile[kLayerTextSize] = {};
  int EDTCreate = 0;
  List<BasisAtom> basis;
};

// Gives `description` the values every new layer starts from, an empty basis included.
void ResetLayerSpec(LayerSpec& description);

// Report name of a layer kind ("CRISTALLINE layer", ... "UNKNOWN layer").
const char* LayerKindName(int kind);

// One basis-atom line of the layer report, line end included.
std::ostream& operator<<(std::ostream& out, const BasisAtom& atom);
// The description of a layer as the reports show it: kind and depth range, cell, density
// table, then the basis lines between two line ends.
std::ostream& operator<<(std::ostream& out, const LayerSpec& description);

}  // namespace ruvak
