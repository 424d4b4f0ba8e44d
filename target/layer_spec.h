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

// Capacity of a layer's material name, terminating zero included, and the most elements a
// composition may name (a layer's basis names at most nine).
inline constexpr int kMaterialNameSize = 24;
inline constexpr int kMaxComponents = 9;

// One element of a layer's composition: its chemical symbol and its share of the formula
// ("Si 3 N 4": Si with 3, N with 4).
struct Component {
  char symbol[4] = {};
  double count = 0.0;
};

// What a layer's material keywords gave, kept until the layer is expanded after reading
// (when every element of the input is known): the material of the library, the
// composition and density an amorphous cell is built from, the thickness the layer's
// faces follow from. Once expanded, the composition and density are those the cell was
// built from, the material's own where the input gave none.
struct LayerMaterial {
  char name[kMaterialNameSize] = {};  // "Material"; "" for none
  Component composition[kMaxComponents];
  int components = 0;      // "Composition"; 0 for none
  double density = 0.0;    // "Density", g/cm^3; 0 for none
  double thickness = 0.0;  // "Thickness", nm; 0: the faces are XMin and XMax
  int line = 0;            // line of the input the material or composition stands on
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
  LayerMaterial material;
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
