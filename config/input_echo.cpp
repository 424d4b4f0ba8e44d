// The parameter echo: every keyword of the table with the value the run uses, in table
// order, so that every run leaves a record of its parameters.
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "config/input.h"
#include "config/simulation.h"
#include "core/log.h"
#include "core/result_file.h"
#include "target/layer_spec.h"

namespace ruvak {

namespace {

// Line ends are written unformatted, so that a pending field width goes to the first
// value of a list, not to the line end before it.
void LineEnd(std::ostream& out) {
  out.put('\n');
}

template <class T>
void WriteRecords(std::ostream& out, const List<T>& records) {
  LineEnd(out);
  for (const T& record : records) out << record;
  LineEnd(out);
  LineEnd(out);
}

void WritePairTable(std::ostream& out, const PairTypeTable& table) {
  LineEnd(out);
  for (int z1 = 0; z1 < kPairTableSize; ++z1) {
    for (int z2 = 0; z2 < kPairTableSize; ++z2) {
      if (table.type[z1][z2] == 0) continue;
      out << " Z1 = " << z1 << ", Z2 = " << z2 << ", Type = " << table.type[z1][z2];
      LineEnd(out);
    }
  }
}

template <class T>
void WriteSlots(std::ostream& out, const T* slots, int count) {
  for (int i = 0; i < count; ++i) out << slots[i] << ",";
}

void WriteComposition(std::ostream& out, const LayerMaterial& material) {
  for (int i = 0; i < material.components; ++i) {
    out << (i ? " " : "") << material.composition[i].symbol << " " << material.composition[i].count;
  }
}

void WriteValue(std::ostream& out, const KeyEntry& entry) {
  const void* from = entry.destination;
  switch (entry.type) {
    case kInteger:
    case kCount:
      out << *static_cast<const int32_t*>(from);
      break;
    case kReal:
      out << *static_cast<const double*>(from);
      break;
    case kWord:
      out << static_cast<const char*>(from);
      break;
    case kText: {
      const std::string text = static_cast<const char*>(from);
      out << (entry.blankAfter && !text.empty() ? text + " " : text);
      break;
    }
    case kVectorValue:
      out << *static_cast<const Vector*>(from);
      break;
    case kAtomRecord:
      WriteRecords(out, *static_cast<const List<Atom>*>(from));
      return;
    case kBasisAtomShort:
    case kBasisAtomFull:
      WriteRecords(out, *static_cast<const List<BasisAtom>*>(from));
      return;
    case kLayerSeparator:
      WriteRecords(out, *static_cast<const List<LayerSpec>*>(from));
      return;
    case kPairType:
      WritePairTable(out, *static_cast<const PairTypeTable*>(from));
      return;
    case kSimulationSeparator:
      WriteRecords(out, *static_cast<const List<Simulation>*>(from));
      return;
    case kLayerValues:
    case kDoseValues:
      WriteSlots(out, static_cast<const double*>(from), kListValues);
      break;
    case kProjectileList:
      WriteSlots(out, static_cast<const int32_t*>(from), kProjectileSlots);
      break;
    case kSwitch:
      out << (*static_cast<const int32_t*>(from) != 0 ? "On" : "Off");
      break;
    case kMaterialName:
      out << static_cast<const LayerSpec*>(from)->material.name;
      break;
    case kComposition:
      WriteComposition(out, static_cast<const LayerSpec*>(from)->material);
      break;
    case kLength:
      out << *static_cast<const double*>(from);
      break;
  }
  LineEnd(out);
}

bool IsSet(const KeyEntry& entry) {
  const void* to = entry.destination;
  switch (entry.type) {
    case kMaterialName:
      return static_cast<const LayerSpec*>(to)->material.name[0] != '\0';
    case kComposition:
      return static_cast<const LayerSpec*>(to)->material.components > 0;
    case kReal:
    case kLength:
      return *static_cast<const double*>(to) != entry.unsetValue;
    default:
      return *static_cast<const int32_t*>(to) != entry.unsetValue;
  }
}

}  // namespace

std::string Input::EchoText() const {
  std::ostringstream out;
  for (const KeyEntry& entry : keys) {
    // The full form of a basis atom shares its list with the short form, written there.
    if (entry.type == kBasisAtomFull) continue;
    if (entry.echoOnlyWhenSet && !IsSet(entry)) continue;
    out << std::setw(25) << entry.name << " = ";
    out << std::setw(10) << std::setprecision(4) << std::showpoint;
    WriteValue(out, entry);
  }
  out << echoNote;
  return out.str();
}

int Input::WriteParameters() const {
  return WriteParameterEcho(fileName, EchoText());
}

int WriteParameterEcho(const std::string& path, const std::string& echo) {
  switch (WriteFileReplacing(path, echo)) {
    case WriteOutcome::kWritten:
      return 0;
    case WriteOutcome::kNotOpened:
      LogErr() << "Error: Input::WriteParameters, Can't open " << path << std::endl;
      return -1;
    case WriteOutcome::kFailed:
      FailedWrite(path, "Input::WriteParameters");
  }
  return -1;
}

}  // namespace ruvak
