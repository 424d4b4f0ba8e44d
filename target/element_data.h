#pragma once
// The program's own data of the elements a material of the library or a composition may
// name: symbol, atomic number, mass and Debye temperature, the four values an "Atom" line
// gives, and a displacement energy for the basis atoms built from a composition. An
// element the input declares itself is always taken as declared.

#include <string>

namespace ruvak {

struct ElementData {
  const char* symbol;
  int Z;
  double mass;                // amu: standard atomic weight (boron: 11B, the implanted isotope)
  double debyeTemperature;    // K
  double displacementEnergy;  // eV
};

// The element of the program's table with this symbol (case matters: "Co" is not "CO"),
// or nullptr.
const ElementData* FindElementData(const std::string& symbol);

}  // namespace ruvak
