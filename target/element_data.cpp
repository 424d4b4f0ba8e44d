#include "target/element_data.h"

namespace ruvak {

namespace {

// Masses: standard atomic weights (IUPAC 2021, abridged), silicon as 28.086 as the
// examples declare it, boron as its implanted isotope 11B. Debye temperatures: those of the
// elemental solids at low temperature (Kittel, Introduction to Solid State Physics, table
// 5.1; boron 1480 K and the gases as the examples declare them). For an element that is a
// gas as an element (H, N, O, F) no solid's value applies; 400 K stands for the stiff
// bonds it makes in a compound. Displacement energies: 15 eV for silicon and germanium
// (the examples'), 20 eV for oxygen and nitrogen, 10 eV for the GaAs sites and hydrogen,
// 28 eV for carbon and 25 eV for the metals, the usual values of binary-collision codes.
constexpr ElementData kElements[] = {
    {"H", 1, 1.008, 400.0, 10.0},     {"B", 5, 11.009, 1480.0, 15.0},
    {"C", 6, 12.011, 2230.0, 28.0},   {"N", 7, 14.007, 400.0, 20.0},
    {"O", 8, 15.999, 400.0, 20.0},    {"F", 9, 18.998, 400.0, 20.0},
    {"Al", 13, 26.982, 428.0, 25.0},  {"Si", 14, 28.086, 645.0, 15.0},
    {"Ti", 22, 47.867, 420.0, 25.0},  {"Ga", 31, 69.723, 320.0, 10.0},
    {"Ge", 32, 72.630, 374.0, 15.0},  {"As", 33, 74.922, 282.0, 10.0},
    {"In", 49, 114.818, 108.0, 10.0}, {"Sb", 51, 121.760, 211.0, 10.0},
    {"Hf", 72, 178.490, 252.0, 25.0}, {"Ta", 73, 180.948, 240.0, 25.0},
    {"W", 74, 183.840, 400.0, 25.0},
};

}  // namespace

const ElementData* FindElementData(const std::string& symbol) {
  for (const ElementData& element : kElements)
    if (symbol == element.symbol) return &element;
  return nullptr;
}

}  // namespace ruvak
