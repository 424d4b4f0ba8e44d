#include "target/layer_spec.h"

#include <ostream>

namespace ruvak {

namespace {

// The stream's own character output pads to a pending field width; line ends of the
// reports never take the width meant for the next value.
void LineEnd(std::ostream& out) {
  out.put('\n');
}

// The material keywords of a layer, only when given, so that the record of a layer
// described by its lattice alone stays as it always was.
void WriteMaterial(std::ostream& out, const LayerMaterial& material) {
  if (material.name[0] != '\0') {
    out << "    Material         " << material.name;
    LineEnd(out);
  }
  if (material.components > 0) {
    out << "    Composition     ";
    for (int i = 0; i < material.components; ++i)
      out << " " << material.composition[i].symbol << " " << material.composition[i].count;
    if (material.density > 0.0) out << ", " << material.density << " g/cm^3";
    LineEnd(out);
  } else if (material.density > 0.0) {
    out << "    Density          " << material.density << " g/cm^3";
    LineEnd(out);
  }
  if (material.thickness > 0.0) {
    out << "    Thickness        " << material.thickness << " nm";
    LineEnd(out);
  }
}

}  // namespace

const char* CentringName(int centring) {
  static const char* const kNames[] = {"PRIMITIVE",      "BODY CENTERED",  "A END CENTERED",
                                       "B END CENTERED", "C END CENTERED", "FACE CENTERED"};
  // Tested before the lookup because codes start at 1: centring 6 reads kNames[5], the last entry,
  // while 0 or 7 would index outside the array.
  if (centring < 1 || centring > 6) return "UNKNOWN CENTRING";
  return kNames[centring - 1];
}

const char* LayerKindName(int kind) {
  switch (kind) {
    case CRYSTALLINE:
      return "CRISTALLINE layer";
    case POLYCRYSTALLINE:
      return "POLYCRISTALLINE layer";
    case AMORPHOUS:
      return "AMORPHOUS layer";
    case RANDOM_MEDIUM:
      return "AMORPHOUS (RANDOM MEDIUM) layer";
    default:
      return "UNKNOWN layer";
  }
}

void ResetLayerSpec(LayerSpec& description) {
  description.LatticeParameter =
      Vector(kSiliconLatticeParameter, kSiliconLatticeParameter, kSiliconLatticeParameter);
  description.Angles = Vector(90.0, 90.0, 90.0);
  description.kind = CRYSTALLINE;
  description.XMin = 0.0;
  description.XMax = kOpenLayerBack;
  description.EDTFile[0] = '\0';
  description.EDTCreate = 0;
  description.basis = List<BasisAtom>();
  description.material = LayerMaterial();
}

std::ostream& operator<<(std::ostream& out, const BasisAtom& atom) {
  // An exact comparison: a fraction of 0.75 prints 75% and 25% with both elements and energies,
  // while exactly 1.0 leaves elementB and energyB out.
  const bool mixed = atom.fraction != 1.0;
  out << "    Atom " << atom.elementA;
  if (mixed) {
    out << " (" << 100.0 * atom.fraction << "%)/" << atom.elementB << " ("
        << 100.0 * (1.0 - atom.fraction) << "%) : ";
  } else {
    out << " : ";
  }
  out << CentringName(atom.centring) << atom.position << " " << atom.energyA;
  if (mixed) out << "/" << atom.energyB;
  out << " eV";
  LineEnd(out);
  return out;
}

std::ostream& operator<<(std::ostream& out, const LayerSpec& description) {
  out << "\n==> " << LayerKindName(description.kind) << " ( " << description.XMin << " to "
      << description.XMax << " ) A";
  LineEnd(out);
  out << "    LatticeParameter " << description.LatticeParameter << " A";
  LineEnd(out);
  out << "    Angles           " << description.Angles;
  LineEnd(out);
  // The name as the reader met it: a blank after its last word.
  out << "    EDTFile          ' " << description.EDTFile
      << (description.EDTFile[0] != '\0' ? " '" : "'")
      << (description.EDTCreate ? " (new)\n" : " (old)\n");
  WriteMaterial(out, description.material);
  LineEnd(out);
  for (const BasisAtom& atom : description.basis) out << atom;
  LineEnd(out);
  return out;
}

}  // namespace ruvak
