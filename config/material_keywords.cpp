#include "config/material_keywords.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "config/input_check.h"
#include "config/unit_words.h"
#include "config/value_reader.h"
#include "core/error.h"
#include "target/materials.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "Input::ReadParameters";

std::string Where(const ValueReader& in) {
  return " (line " + std::to_string(in.Line()) + " of " + in.FileName() + ")";
}

[[noreturn]] void RejectValue(const ValueReader& in, const std::string& text) {
  in.Reject(kStatusMalformedInput, std::string("# Error: ") + kWhere + ", " + in.Keyword() +
                                       Where(in) + ": " + text + "\n");
}

// Words a process engineer writes for a material of the library.
std::string MaterialOfWord(const std::string& word) {
  struct Word {
    const char* word;
    const char* material;
  };
  static constexpr Word kWords[] = {
      {"silicon", "Si"},     {"crystal", "Si"},          {"oxide", "SiO2"},
      {"silica", "SiO2"},    {"nitride", "Si3N4"},       {"alumina", "Al2O3"},
      {"germanium", "Ge"},   {"polysilicon", "poly-Si"}, {"poly", "poly-Si"},
      {"amorphous", "a-Si"}, {"resist", "Photoresist"},  {"hafnia", "HfO2"},
  };
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Word& entry : kWords)
    if (lower == entry.word) return entry.material;
  return "";
}

}  // namespace

bool HasSymbolShape(const std::string& word) {
  if (word.empty() || word.size() > 2 || !std::isupper(static_cast<unsigned char>(word[0])))
    return false;
  return word.size() == 1 || std::islower(static_cast<unsigned char>(word[1]));
}

std::string MaterialSuggestion(const std::string& name) {
  // A word for a material, or the names at the smallest distance when it is at most two
  // edits.
  std::string close = MaterialOfWord(name);
  int best = close.empty() ? 3 : -1;
  for (const MaterialEntry& entry : MaterialLibrary()) {
    int distance = KeywordDistance(name, entry.name);
    if (entry.alias != nullptr) distance = std::min(distance, KeywordDistance(name, entry.alias));
    if (distance > best) continue;
    if (distance < best) close.clear();
    best = distance;
    if (!close.empty()) close += " or ";
    close += entry.name;
  }
  std::string text = close.empty() ? "" : "did you mean " + close + "? ";
  text += "The library holds ";
  text += MaterialNames();
  text += " (docs/materials.md)";
  return text;
}

bool ReadMaterialName(ValueReader& in, LayerSpec& layer) {
  std::string name;
  if (!in.Word(name)) return false;
  const MaterialEntry* material = FindMaterial(name);
  if (material == nullptr) {
    RejectValue(in, name + " is not a material of the library; " + MaterialSuggestion(name));
  }
  ApplyMaterial(layer, *material);
  layer.material.line = in.Line();
  return true;
}

bool ReadComposition(ValueReader& in, LayerSpec& layer) {
  LayerMaterial& m = layer.material;
  m.components = 0;
  m.line = in.Line();
  std::string word;
  while (in.PeekWord(word) && HasSymbolShape(word)) {
    in.WordOrEnd(word);
    for (int i = 0; i < m.components; ++i)
      if (word == m.composition[i].symbol) RejectValue(in, word + " is named twice");
    if (m.components == kMaxComponents) {
      RejectValue(in, "more than " + std::to_string(kMaxComponents) + " elements");
    }
    double count = 0.0;
    if (!in.Number(count)) return false;
    if (!(count > 0.0)) RejectValue(in, "the count of " + word + " is not positive");
    Component& part = m.composition[m.components++];
    std::strcpy(part.symbol, word.c_str());
    part.count = count;
  }
  if (m.components == 0) {
    RejectValue(in,
                "no element symbol follows; write the symbols with their counts, as in "
                "Composition Si 3 N 4");
  }
  if (layer.kind == CRYSTALLINE) layer.kind = RANDOM_MEDIUM;
  return true;
}

bool ReadLength(ValueReader& in, double& value) {
  double number = 0.0;
  if (!in.Number(number)) return false;
  value = number;
  const std::string written = in.LastWord();
  std::string next;
  if (!in.PeekWord(next) || !IsUnitWord(next)) return true;
  const double factor = UnitFactor(next, KeywordUnit(in.Keyword()));
  if (factor == 0.0) RejectValue(in, UnitMistake(in.Keyword(), written, next));
  in.WordOrEnd(next);
  value = number * factor;
  return true;
}

bool UsesMaterialKeywords(const LayerSpec& layer) {
  const LayerMaterial& m = layer.material;
  return m.name[0] != '\0' || m.components > 0 || m.density > 0.0 || m.thickness > 0.0;
}

void ExpandMaterials(List<LayerSpec>& layers, List<Atom>& elements, const std::string& inputFile) {
  int number = 0;
  for (LayerSpec& layer : layers) {
    ++number;
    if (!UsesMaterialKeywords(layer)) continue;
    std::string which = "layer " + std::to_string(number);
    if (layer.material.line > 0) {
      which += " (line " + std::to_string(layer.material.line) + " of " + inputFile + ")";
    }
    ExpandLayerMaterial(layer, elements, which);
  }
  PlaceLayersByThickness(layers);
}

}  // namespace ruvak
