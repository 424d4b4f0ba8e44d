#pragma once
// The materials of a process engineer's stack by name: a small library of crystals (given
// by their cubic cell and basis) and amorphous films (given by their composition and mass
// density), and the expansion of a layer's material keywords into the cell, kind and basis
// the target is built from. The sources of every figure are in docs/materials.md.

#include <string>
#include <vector>

#include "core/atom.h"
#include "core/list.h"
#include "core/vector.h"
#include "target/layer_spec.h"

namespace ruvak {

// One face-centred sub-lattice of a cubic crystal of the library.
struct MaterialSite {
  const char* element;
  Vector position;            // fractional
  double displacementEnergy;  // eV
};

// One element of an amorphous material's formula.
struct MaterialPart {
  const char* element;
  double count;
};

struct MaterialEntry {
  const char* name;         // as the input names it
  const char* alias;        // another name it goes by, or nullptr
  const char* description;  // what it is, for the messages and the reference
  int kind;                 // a LayerKind
  // A crystal: the cubic cell edge (Angstrom) and its face-centred sub-lattices. Zero for
  // a material given by its composition and density.
  double latticeParameter;
  MaterialSite sites[2];
  int siteCount;
  // An amorphous film: its formula and density.
  MaterialPart parts[3];
  int partCount;
  double density;  // g/cm^3 (a crystal's follows from its cell)
};

// The library in the order of the reference.
const std::vector<MaterialEntry>& MaterialLibrary();

// The material named `name` or its alias (case does not matter), or nullptr.
const MaterialEntry* FindMaterial(const std::string& name);

// The names of the library, comma-separated, in its order.
std::string MaterialNames();

// What the keyword "Material" does at the point it is read: the layer takes the material's
// name, kind and (for a crystal) cell; keywords read after it override these. The basis,
// composition and density of the material are the layer's when it is expanded, unless
// the layer gives its own (basis atoms, "Composition", "Density") wherever they stand.
void ApplyMaterial(LayerSpec& layer, const MaterialEntry& material);

// Fills the basis of a layer from its material keywords once the input is read. A layer
// with basis atoms of its own keeps them; otherwise the cell is built from the layer's
// composition and density (its own, or its amorphous material's): a cubic cell of that
// atomic density whose sites hold the elements in their shares, or the basis of its
// crystal is taken. A density the layer gives with a lattice scales the cell edges to it.
// Elements the layer needs and `elements` lacks are appended to it with the program's
// data of them. `which` names the layer in messages ("layer 2 (line 14 of run.in)").
// Throws an input error (status 600) for what cannot be built.
void ExpandLayerMaterial(LayerSpec& layer, List<Atom>& elements, const std::string& which);

// Sets the faces of the layers given by a thickness: each starts at its own XMin when one
// is given, otherwise where the layer above ends, and a layer without thickness right
// below one with a thickness starts where that one ends. Throws an input error for a layer
// that gives both a thickness and a back face.
void PlaceLayersByThickness(List<LayerSpec>& layers);

// A layer of the material `name` from `front` (Angstrom) with `thicknessNm` (0: open to the
// depth limit), expanded, its elements appended to `elements` when missing. Throws an
// input error for an unknown name.
LayerSpec MaterialLayer(const std::string& name, double front, double thicknessNm,
                        List<Atom>& elements);

// Atoms per cubic Angstrom of `density` (g/cm^3) for the mean atomic mass `meanMass` (amu).
double AtomsPerCubicAngstrom(double density, double meanMass);

}  // namespace ruvak
