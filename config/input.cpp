#include "config/input.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "config/material_keywords.h"
#include "config/simulation.h"
#include "config/unit_words.h"
#include "config/value_reader.h"
#include "core/error.h"
#include "target/layer_spec.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "Input::ReadParameters";

// Stores the value of one keyword from the reader; false when the reading has to stop.
bool ReadAtom(ValueReader& in, List<Atom>& atoms) {
  std::string symbol;
  int Z = 0;
  double W = 0.0, TDebye = 0.0;
  if (!in.Word(symbol) || !in.Int(Z) || !in.Number(W) || !in.Number(TDebye)) return false;
  if (symbol[0] < 'A' || symbol[0] > 'Z') {
    in.Reject("symbol " + symbol + " does not begin with an upper-case letter");
  }
  if (Z < 1 || Z > 102) {
    in.Reject("element " + symbol + " has Z = " + std::to_string(Z) + ", outside 1..102");
  }
  if (!(W > 0.0)) in.Reject("element " + symbol + " has a mass that is not positive");
  atoms.Add(Atom(symbol.c_str(), W, Z, TDebye));
  return true;
}

bool ReadBasisAtomShort(ValueReader& in, List<BasisAtom>& basis) {
  BasisAtom atom;
  double energy = 0.0;
  if (!in.Int(atom.elementA) || !in.Int(atom.centring) || !in.Vec(atom.position) ||
      !in.Number(energy)) {
    return false;
  }
  atom.elementB = atom.elementA;
  atom.fraction = 1.0;
  atom.energyA = atom.energyB = energy;
  basis.Add(atom);
  return true;
}

bool ReadBasisAtomFull(ValueReader& in, List<BasisAtom>& basis) {
  BasisAtom atom;
  if (!in.Int(atom.elementA) || !in.Int(atom.elementB) || !in.Number(atom.fraction) ||
      !in.Int(atom.centring) || !in.Vec(atom.position) || !in.Number(atom.energyA) ||
      !in.Number(atom.energyB)) {
    return false;
  }
  basis.Add(atom);
  return true;
}

bool ReadPairType(ValueReader& in, PairTypeTable& table) {
  int z1 = 0, z2 = 0, type = 0;
  if (!in.Int(z1) || !in.Int(z2) || !in.Int(type)) return false;
  if (z1 < 0 || z1 >= kPairTableSize || z2 < 0 || z2 >= kPairTableSize) {
    in.Reject("atomic numbers " + std::to_string(z1) + " " + std::to_string(z2) +
              " are outside 0..99");
  }
  if (type < INT16_MIN || type > INT16_MAX) {
    in.Reject("screening function " + std::to_string(type) + " is not a 16-bit code");
  }
  table.type[z1][z2] = static_cast<int16_t>(type);
  return true;
}

// Text words up to one that begins with "]", each followed by one blank.
void ReadText(ValueReader& in, char* destination, int capacity) {
  std::string text;
  std::string word;
  while (true) {
    if (!in.WordOrEnd(word)) {
      in.Reject(kStatusMalformedInput, std::string("# Error: ") + kWhere +
                                           ", Incomplete string in " + in.FileName() + "\n");
    }
    if (word[0] == ']') break;
    text += word;
    text += ' ';
    if (static_cast<int>(text.size()) > capacity - 1) {
      in.Reject("the text is longer than " + std::to_string(capacity - 1) + " characters");
    }
  }
  // Every word was followed by a blank; the value is stored without the last one, so that
  // file and model names are used as they are.
  if (!text.empty()) text.pop_back();
  std::memcpy(destination, text.c_str(), text.size() + 1);
}

// Up to five numbers closed by 0.0. `repeatLast`: the last number fills the remaining
// slots (per-layer values); otherwise they become 0.0 (dose pieces).
bool ReadFiveValues(ValueReader& in, double* slots, bool repeatLast) {
  int stored = 0;
  while (true) {
    double value = 0.0;
    if (!in.Number(value)) return false;
    if (value == 0.0) break;
    if (stored == kListValues) in.ListTooLong("MAXLAYER = ", kListValues);
    slots[stored++] = value;
  }
  if (repeatLast) {
    // A list that is only the closing 0.0 has no value to repeat: the slots keep theirs.
    for (int i = stored; stored > 0 && i < kListValues; ++i) slots[i] = slots[stored - 1];
  } else {
    for (int i = stored; i < kListValues; ++i) slots[i] = 0.0;
  }
  return true;
}

bool ReadProjectiles(ValueReader& in, int32_t* slots) {
  int stored = 0;
  while (true) {
    double value = 0.0;
    if (!in.Number(value)) return false;
    if (value == 0.0) return true;
    if (stored == kProjectileSlots) in.ListTooLong("N_ATOMS = ", kProjectileSlots);
    slots[stored++] = in.Truncated(value);
  }
}

bool ReadSwitch(ValueReader& in, int32_t& destination) {
  std::string word;
  if (!in.Word(word)) return false;
  if (word == "On" || word == "Yes" || word == "1") {
    destination = 1;
  } else if (word == "Off" || word == "No" || word == "0") {
    destination = 0;
  } else {
    in.Reject(kStatusBadSwitch,
              "# Boolean error (" + in.Keyword() + ") in: " + in.FileName() + "\n");
  }
  return true;
}

bool ReadWord(ValueReader& in, char* destination, int capacity) {
  std::string word;
  if (!in.Word(word)) return false;
  if (static_cast<int>(word.size()) > capacity - 1) {
    in.Reject("the word is longer than " + std::to_string(capacity - 1) + " characters");
  }
  std::memcpy(destination, word.c_str(), word.size() + 1);
  return true;
}

void CloseLayer(const KeyEntry& entry, bool reset) {
  auto* current = static_cast<LayerSpec*>(entry.extra);
  static_cast<List<LayerSpec>*>(entry.destination)->Add(*current);
  if (reset) ResetLayerSpec(*current);
}

void CloseSimulation(const KeyEntry& entry) {
  static_cast<List<Simulation>*>(entry.destination)->Add(*static_cast<Simulation*>(entry.extra));
}

// The keywords whose value is one quantity: a unit word may follow it.
bool TakesOneQuantity(const KeyEntry& entry) {
  return entry.type == kInteger || entry.type == kReal || entry.type == kCount ||
         entry.type == kVectorValue;
}

// A number followed by a unit word that is not the keyword's own: the run would silently
// use the number in the keyword's unit.
void CheckUnitAfter(ValueReader& in) {
  const std::string number = in.LastWord();
  const int line = in.Line();
  std::string next;
  if (!in.PeekWord(next)) return;
  const std::string mistake = UnitMistake(in.Keyword(), number, next);
  if (mistake.empty()) return;
  Fail(kStatusMalformedInput, kWhere,
       mistake + " (line " + std::to_string(line) + " of " + in.FileName() + ")");
}

bool ReadValue(ValueReader& in, KeyEntry& entry) {
  void* to = entry.destination;
  double number = 0.0;
  switch (entry.type) {
    case kInteger:
    case kCount:
      if (!in.Number(number)) return false;
      *static_cast<int32_t*>(to) = in.Truncated(number);
      return true;
    case kReal:
      return in.Number(*static_cast<double*>(to));
    case kWord:
      return ReadWord(in, static_cast<char*>(to), entry.capacity);
    case kVectorValue:
      return in.Vec(*static_cast<Vector*>(to));
    case kAtomRecord:
      return ReadAtom(in, *static_cast<List<Atom>*>(to));
    case kBasisAtomShort:
      return ReadBasisAtomShort(in, *static_cast<List<BasisAtom>*>(to));
    case kLayerSeparator:
      CloseLayer(entry, true);
      return true;
    case kText:
      ReadText(in, static_cast<char*>(to), entry.capacity);
      entry.blankAfter = true;
      return true;
    case kPairType:
      return ReadPairType(in, *static_cast<PairTypeTable*>(to));
    case kSimulationSeparator:
      CloseSimulation(entry);
      return true;
    case kLayerValues:
      return ReadFiveValues(in, static_cast<double*>(to), true);
    case kBasisAtomFull:
      return ReadBasisAtomFull(in, *static_cast<List<BasisAtom>*>(to));
    case kProjectileList:
      return ReadProjectiles(in, static_cast<int32_t*>(to));
    case kSwitch:
      return ReadSwitch(in, *static_cast<int32_t*>(to));
    case kDoseValues:
      return ReadFiveValues(in, static_cast<double*>(to), false);
    case kMaterialName:
      return ReadMaterialName(in, *static_cast<LayerSpec*>(to));
    case kComposition:
      return ReadComposition(in, *static_cast<LayerSpec*>(to));
    case kLength:
      return ReadLength(in, *static_cast<double*>(to));
  }
  RUVAK_ASSERT(!"unknown value kind");
  return false;
}

}  // namespace

Input::Input(const std::string& name) : fileName(name) {}

const KeyEntry* Input::Find(const std::string& name) const {
  for (const KeyEntry& entry : keys)
    if (name == entry.name) return &entry;
  return nullptr;
}

void Input::ReadAssignment(const std::string& name, const std::string& value,
                           const std::string& origin) {
  KeyEntry* entry = nullptr;
  for (KeyEntry& candidate : keys)
    if (name == candidate.name) entry = &candidate;
  RUVAK_ASSERT(entry != nullptr);
  const bool text = entry->type == kText;
  std::istringstream words(text && value.find(']') == std::string::npos ? value + " ]" : value);
  ValueReader in(words, origin);
  in.SetKeyword(entry->name);
  if (!ReadValue(in, *entry)) {
    Fail(kStatusMalformedInput, kWhere, origin + ": the value of " + name + " " + in.StopReason());
  }
  std::string extra;
  if (!in.PeekWord(extra)) return;
  const std::string unit = UnitMistake(name, in.LastWord(), extra);
  Fail(kStatusMalformedInput, kWhere,
       origin + ": " +
           (unit.empty() ? "\"" + extra + "\" is more than the value of " + name : unit));
}

// The reading stopped at a value it cannot read. In trailing text (no keyword after the
// value) that is a warning, as it always was; with keywords after it, every one of them
// would silently keep its default, so it is an input error naming what was left unread.
void Input::EndEarly(ValueReader& in) const {
  std::vector<std::string> unread;
  std::string word;
  while (!lenient && in.WordOrEnd(word)) {
    if (Find(word) != nullptr) unread.push_back(word + " (line " + std::to_string(in.Line()) + ")");
  }
  if (unread.empty()) {
    in.WarnStop();
    return;
  }
  std::string names;
  constexpr size_t kNamed = 5;
  for (size_t i = 0; i < unread.size() && i < kNamed; ++i) names += (i ? ", " : "") + unread[i];
  if (unread.size() > kNamed) names += " and " + std::to_string(unread.size() - kNamed) + " more";
  const bool comma = in.StopWord().find(',') != std::string::npos;
  Fail(kStatusMalformedInput, kWhere,
       "reading stopped at line " + std::to_string(in.StopLine()) + " of " + fileName +
           ": the value of " + in.Keyword() + " " + in.StopReason() +
           (comma ? " (a decimal comma? write it with a point)" : "") +
           "; the keywords after it would keep their defaults: " + names +
           " (--lenient reads as before)");
}

Input::~Input() = default;

void Input::Add(const char* name, ValueKind type, void* destination, void* extra, int capacity) {
  RUVAK_ASSERT(std::strlen(name) <= kKeywordLength);
  RUVAK_ASSERT(destination != NULL);
  KeyEntry entry;
  std::strcpy(entry.name, name);
  entry.type = type;
  entry.destination = destination;
  entry.extra = extra;
  entry.capacity = capacity;
  keys.Add(entry);
}

void Input::AddInteger(const char* name, int32_t* to) {
  Add(name, kInteger, to);
}
void Input::AddOptional(const char* name, ValueKind type, void* to, double unsetValue) {
  Add(name, type, to);
  KeyEntry& entry = *keys.Last();
  entry.echoOnlyWhenSet = true;
  entry.unsetValue = unsetValue;
}
void Input::AddOptionalInteger(const char* name, int32_t* to, int32_t unsetValue) {
  AddOptional(name, kInteger, to, unsetValue);
}
void Input::AddOptionalSwitch(const char* name, int32_t* to, int32_t unsetValue) {
  AddOptional(name, kSwitch, to, unsetValue);
}
void Input::AddOptionalReal(const char* name, double* to, double unsetValue) {
  AddOptional(name, kReal, to, unsetValue);
}
void Input::AddMaterialName(const char* name, LayerSpec* to) {
  AddOptional(name, kMaterialName, to, 0.0);
}
void Input::AddComposition(const char* name, LayerSpec* to) {
  AddOptional(name, kComposition, to, 0.0);
}
void Input::AddLength(const char* name, double* to) {
  AddOptional(name, kLength, to, 0.0);
}
void Input::AddReal(const char* name, double* to) {
  Add(name, kReal, to);
}
void Input::AddWord(const char* name, char* to, int capacity) {
  Add(name, kWord, to, nullptr, capacity);
}
void Input::AddVector(const char* name, Vector* to) {
  Add(name, kVectorValue, to);
}
void Input::AddCount(const char* name, int32_t* to) {
  Add(name, kCount, to);
}
void Input::AddAtom(const char* name, List<Atom>* to) {
  Add(name, kAtomRecord, to);
}
void Input::AddBasisAtom(const char* name, List<BasisAtom>* to) {
  Add(name, kBasisAtomShort, to);
}
void Input::AddLayerSeparator(const char* name, List<LayerSpec>* layers, LayerSpec* current) {
  Add(name, kLayerSeparator, layers, current);
}
void Input::AddText(const char* name, char* to, int capacity) {
  // A default written in the reader's form ("Histo1D. ") is stored as a read value would be.
  const size_t length = std::strlen(to);
  const bool blankAfter = length > 0 && to[length - 1] == ' ';
  if (blankAfter) to[length - 1] = '\0';
  Add(name, kText, to, nullptr, capacity);
  keys.Last()->blankAfter = blankAfter;
}
void Input::AddPairType(const char* name, PairTypeTable* to) {
  Add(name, kPairType, to);
}
void Input::AddSimulationSeparator(const char* name, List<Simulation>* simulations,
                                   Simulation* current) {
  Add(name, kSimulationSeparator, simulations, current);
}
void Input::AddLayerValues(const char* name, double (*to)[kListValues]) {
  Add(name, kLayerValues, *to);
}
void Input::AddBasisAtomFull(const char* name, List<BasisAtom>* to) {
  Add(name, kBasisAtomFull, to);
}
void Input::AddProjectiles(const char* name, int32_t (*to)[kProjectileSlots]) {
  Add(name, kProjectileList, *to);
}
void Input::AddSwitch(const char* name, int32_t* to) {
  Add(name, kSwitch, to);
}
void Input::AddDoseValues(const char* name, double* to) {
  Add(name, kDoseValues, to);
}

int Input::ReadParameters() {
  std::ifstream file(fileName);
  if (!file) Fail(kStatusCannotRead, kWhere, "Can't open " + fileName);
  ValueReader in(file, fileName);
  int recognised = 0;
  std::string word;
  bool reading = true;
  while (reading && in.WordOrEnd(word)) {
    if (static_cast<int>(word.size()) > kKeywordLength) continue;
    for (KeyEntry& entry : keys) {
      if (word != entry.name) continue;
      ++recognised;
      in.SetKeyword(entry.name);
      if (!ReadValue(in, entry)) {
        reading = false;
        break;
      }
      if (!lenient && TakesOneQuantity(entry)) CheckUnitAfter(in);
    }
  }
  if (!reading) EndEarly(in);
  file.close();
  // The last layer and the last simulation need no closing separator.
  for (KeyEntry& entry : keys) {
    if (entry.type == kLayerSeparator) {
      CloseLayer(entry, false);
      break;
    }
  }
  for (KeyEntry& entry : keys) {
    if (entry.type == kSimulationSeparator) {
      CloseSimulation(entry);
      break;
    }
  }
  return recognised;
}

}  // namespace ruvak
