#pragma once
// The reader of the input file. The file is a free-form sequence of words read against a
// table of keywords; every entry of the table names a keyword, the kind of value that
// follows it and where the value goes. The same table writes the parameter echo
// ("Parameters.out"), so every run leaves a record of every parameter it used. The reader
// knows nothing about physics: the table, its destinations and the checks after reading
// belong to the keyword table (config/keyword_table.cpp).

#include <cstdint>
#include <istream>
#include <string>

#include "core/atom.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "core/vector.h"

namespace ruvak {

struct LayerSpec;
struct BasisAtom;
struct Simulation;
class ValueReader;

// The kinds of value that can follow a keyword. The numbers are the codes of the table.
enum ValueKind : uint8_t {
  kInteger = 0,               // one number, truncated toward zero into an int32
  kReal = 1,                  // one number, double
  kWord = 2,                  // one word, as NUL-terminated text
  kVectorValue = 3,           // three numbers x, y, z
  kCount = 4,                 // one number, truncated toward zero into an int32 (as kInteger)
  kAtomRecord = 5,            // symbol, Z, mass, Debye temperature: appended to an atom list
  kBasisAtomShort = 6,        // element, centring, position, energy: appended to a basis list
  kLayerSeparator = 7,        // no value: closes the layer being read and resets it
  kText = 8,                  // words up to a word beginning with "]"
  kPairType = 9,              // Z1 Z2 t: pair table entry [Z1][Z2] = t
  kSimulationSeparator = 10,  // no value: closes the simulation being read
  kLayerValues = 11,          // up to 5 numbers then 0.0; the last one fills the rest
  kBasisAtomFull = 12,        // elements A and B, fraction, centring, position, two energies
  kProjectileList = 13,       // up to 10 numbers then 0.0, as int32; the rest stays
  kSwitch = 14,               // On/Off, Yes/No, 1/0
  kDoseValues = 15,           // up to 5 numbers then 0.0; the rest of the five become 0.0
  kMaterialName = 16,         // a name of the material library: the layer's kind and cell
  kComposition = 17,          // element symbols, each followed by its count
  kLength = 18,               // one number; a length unit word after it converts it
};

// Longest keyword name.
inline constexpr int kKeywordLength = 24;
// Longest word the reader accepts, and the capacity of most text values (terminating
// zero included).
inline constexpr int kMaxWordLength = 255;
inline constexpr int kTextSize = 256;
// Length of the projectile list and of the explicit lists of five values.
inline constexpr int kProjectileSlots = 10;
inline constexpr int kListValues = 5;

// One keyword of the table.
struct KeyEntry {
  char name[kKeywordLength + 1] = {};
  uint8_t type = kInteger;      // a ValueKind
  void* destination = nullptr;  // where the value goes; its type follows from `type`
  void* extra = nullptr;        // kinds 7 and 10: the record appended to *destination
  int capacity = 0;             // kinds 2 and 8: size of the character buffer
  // A keyword (integer, switch or real) added after the parameter echo's layout was fixed:
  // echoed only when its value differs from `unsetValue`, so that runs without it keep
  // their echo.
  bool echoOnlyWhenSet = false;
  double unsetValue = 0.0;
  // Kind 8: the echo shows the text as the reader met it, with a blank after its last word;
  // the stored value has none.
  bool blankAfter = false;
};

class Input {
 public:
  explicit Input(const std::string& fileName);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Registration, one function per kind of value. Entries are kept in the order they are
  // added; that is also the order of the echo.
  void AddInteger(const char* name, int32_t* destination);                                // 0
  void AddReal(const char* name, double* destination);                                    // 1
  void AddWord(const char* name, char* destination, int capacity);                        // 2
  void AddVector(const char* name, Vector* destination);                                  // 3
  void AddCount(const char* name, int32_t* destination);                                  // 4
  void AddAtom(const char* name, List<Atom>* destination);                                // 5
  void AddBasisAtom(const char* name, List<BasisAtom>* destination);                      // 6
  void AddLayerSeparator(const char* name, List<LayerSpec>* layers, LayerSpec* current);  // 7
  void AddText(const char* name, char* destination, int capacity);                        // 8
  void AddPairType(const char* name, PairTypeTable* destination);                         // 9
  void AddSimulationSeparator(const char* name, List<Simulation>* simulations,
                              Simulation* current);                                 // 10
  void AddLayerValues(const char* name, double (*destination)[kListValues]);        // 11
  void AddBasisAtomFull(const char* name, List<BasisAtom>* destination);            // 12
  void AddProjectiles(const char* name, int32_t (*destination)[kProjectileSlots]);  // 13
  void AddSwitch(const char* name, int32_t* destination);                           // 14
  void AddDoseValues(const char* name, double* destination);                        // 15
  // Kinds 16 to 18 fill a layer's material keywords and are echoed only when given.
  void AddMaterialName(const char* name, LayerSpec* destination);  // 16
  void AddComposition(const char* name, LayerSpec* destination);   // 17
  void AddLength(const char* name, double* destination);           // 18
  // Kinds 0, 14 and 1, echoed only when the value differs from `unsetValue`.
  void AddOptionalInteger(const char* name, int32_t* destination, int32_t unsetValue);
  void AddOptionalSwitch(const char* name, int32_t* destination, int32_t unsetValue);
  void AddOptionalReal(const char* name, double* destination, double unsetValue);

  // Reads the file, then closes the last layer and the last simulation (so a file needs
  // no closing separators). Returns the number of keywords recognised. Malformed values
  // end the process, and so do a value that is not a number with keywords after it and a
  // unit word after a number that is not the keyword's own unit. A value that is not a
  // number in trailing text ends the reading with a warning.
  int ReadParameters();
  // The reading of earlier versions: a value that is not a number ends the reading with a
  // warning wherever it stands, and the word after a number is never looked at.
  void SetLenient(bool on) { lenient = on; }
  // The echo: every entry in table order with its value as it stands now, then the note.
  std::string EchoText() const;
  // Writes EchoText() to FileName() (WriteParameterEcho).
  int WriteParameters() const;

  const std::string& FileName() const { return fileName; }
  void SetFileName(const std::string& name) { fileName = name; }
  int NumberOfKeys() const { return keys.NumberOfElements(); }
  // The table in registration order (the input check and the keyword reference read it).
  const List<KeyEntry>& Keys() const { return keys; }
  // The entry named `name`, or nullptr.
  const KeyEntry* Find(const std::string& name) const;
  // Reads `value` as the value of the keyword `name` would be read from the file (a text
  // needs no closing "]"). A value that cannot be read, or words left after it, end the
  // process with status 600 and a message that begins with `origin`.
  void ReadAssignment(const std::string& name, const std::string& value, const std::string& origin);
  // Lines written at the end of the echo, after every entry.
  void SetEchoNote(const std::string& note) { echoNote = note; }

 private:
  void EndEarly(ValueReader& in) const;
  void Add(const char* name, ValueKind type, void* destination, void* extra = nullptr,
           int capacity = 0);
  void AddOptional(const char* name, ValueKind type, void* destination, double unsetValue);

  List<KeyEntry> keys;
  std::string fileName;
  bool lenient = false;
  std::string echoNote;
};

// Writes an echo to `path` (replacing the file whole); -1 (with a message) when the file
// cannot be created, the run goes on without it. A failed write ends the run (status 301).
int WriteParameterEcho(const std::string& path, const std::string& echo);

}  // namespace ruvak
