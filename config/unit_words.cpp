#include "config/unit_words.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "core/constants.h"

namespace ruvak {

namespace {

enum class Quantity { kEnergy, kLength, kAngle, kAreaDensity, kVolumeDensity, kTemperature };

struct Unit {
  const char* word;  // as the messages write it
  Quantity quantity;
  double factor;  // value in the quantity's base unit (eV, Angstrom, degree, cm^-2, K)
};

// Spellings a user writes, each with the unit it stands for.
struct Spelling {
  const char* word;
  const char* unit;
};

constexpr Unit kUnits[] = {
    {"eV", Quantity::kEnergy, 1.0},          {"keV", Quantity::kEnergy, 1e3},
    {"MeV", Quantity::kEnergy, 1e6},         {"A", Quantity::kLength, 1.0},
    {"nm", Quantity::kLength, 10.0},         {"um", Quantity::kLength, 1e4},
    {"deg", Quantity::kAngle, 1.0},          {"rad", Quantity::kAngle, 1.0 / kDegree},
    {"cm-2", Quantity::kAreaDensity, 1.0},   {"K", Quantity::kTemperature, 1.0},
    {"cm-3", Quantity::kVolumeDensity, 1.0},
};

// Multi-letter spellings are compared without case ("KeV", "NM"); "A" only as it stands,
// since a lower-case "a" after a number is more often an English word than Angstrom.
constexpr Spelling kSpellings[] = {
    {"ev", "eV"},        {"kev", "keV"},    {"mev", "MeV"},    {"A", "A"},
    {"Å", "A"},          {"Angstrom", "A"}, {"nm", "nm"},      {"um", "um"},
    {"µm", "um"},        {"micron", "um"},  {"deg", "deg"},    {"degree", "deg"},
    {"degrees", "deg"},  {"°", "deg"},      {"rad", "rad"},    {"cm-2", "cm-2"},
    {"cm^-2", "cm-2"},   {"/cm2", "cm-2"},  {"/cm^2", "cm-2"}, {"at/cm2", "cm-2"},
    {"cm-3", "cm-3"},    {"cm^-3", "cm-3"}, {"/cm3", "cm-3"},  {"at/cm3", "cm-3"},
    {"at/cm^2", "cm-2"},
};

// The unit of each keyword that takes a quantity with a unit.
struct KeywordUnitEntry {
  const char* keyword;
  const char* unit;
};

constexpr KeywordUnitEntry kKeywordUnits[] = {
    {"ENERGY", "eV"},
    {"EnergySigma", "eV"},
    {"ThresholdEnergy", "eV"},
    {"DisplacementEnergy", "eV"},
    {"Tha", "deg"},
    {"Phi", "deg"},
    {"Divergence", "deg"},
    {"Cut_Tha", "deg"},
    {"Cut_Phi", "deg"},
    {"Dose", "cm-2"},
    {"XMin", "A"},
    {"XMax", "A"},
    {"Thickness", "nm"},
    {"MaxDepth", "A"},
    {"WinA", "A"},
    {"WinB", "A"},
    {"InteractionRadius", "A"},
    {"GhiLimit", "A"},
    {"SimultaneousDistance", "A"},
    {"SD2", "A"},
    {"AnchoCajas", "A"},
    {"LatticeParameter", "A"},
    {"POS", "A"},
    {"CsvBinWidth", "nm"},
    {"Temperature", "K"},
    {"Background", "cm-3"},
    {"MaskWindow", "A"},
    {"LateralRange", "A"},
    {"DepthBin2D", "A"},
    {"LateralBin2D", "A"},
    {"LateralProfileDepth", "A"},
    {"AmorphizationDensity", "cm-3"},
};

bool SameWithoutCase(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The unit `word` spells, or nullptr.
const Unit* UnitOf(const std::string& word) {
  for (const Spelling& spelling : kSpellings) {
    const std::string written(spelling.word);
    const bool exact = written == "A";
    if (exact ? word != written : !SameWithoutCase(word, spelling.word)) continue;
    for (const Unit& unit : kUnits)
      if (std::string(unit.word) == spelling.unit) return &unit;
  }
  return nullptr;
}

std::string Number(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

}  // namespace

std::string KeywordUnit(const std::string& keyword) {
  for (const KeywordUnitEntry& entry : kKeywordUnits)
    if (keyword == entry.keyword) return entry.unit;
  return "";
}

bool IsUnitWord(const std::string& word) {
  return UnitOf(word) != nullptr;
}

double UnitFactor(const std::string& from, const std::string& to) {
  const Unit* written = UnitOf(from);
  const Unit* own = UnitOf(to);
  if (written == nullptr || own == nullptr || written->quantity != own->quantity) return 0.0;
  return written->factor / own->factor;
}

std::string UnitMistake(const std::string& keyword, const std::string& number,
                        const std::string& next) {
  const Unit* written = UnitOf(next);
  if (written == nullptr) return "";
  const std::string own = KeywordUnit(keyword);
  if (own == written->word) return "";
  const std::string given = number + " " + next;
  if (own.empty()) {
    return keyword + " takes a plain number: " + given + " would be read as " + number +
           "; write the number alone";
  }
  const Unit* ownUnit = UnitOf(own);
  std::string text =
      keyword + " takes " + own + ": " + given + " would be read as " + number + " " + own;
  if (ownUnit != nullptr && ownUnit->quantity == written->quantity) {
    const double value = std::strtod(number.c_str(), nullptr) * written->factor / ownUnit->factor;
    text += "; write " + Number(value);
  }
  return text;
}

}  // namespace ruvak
