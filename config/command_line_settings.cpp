#include "config/command_line_settings.h"

#include "config/input_check.h"
#include "config/settings.h"
#include "core/error.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "ReadInput";

// True when the destination of `entry` lies inside the object `record`.
template <class T>
bool PointsInto(const KeyEntry& entry, const T& record) {
  const auto* at = static_cast<const unsigned char*>(entry.destination);
  const auto* begin = reinterpret_cast<const unsigned char*>(&record);
  return at >= begin && at < begin + sizeof(T);
}

bool AppendsOrSeparates(const KeyEntry& entry) {
  switch (entry.type) {
    case kAtomRecord:
    case kBasisAtomShort:
    case kBasisAtomFull:
    case kLayerSeparator:
    case kSimulationSeparator:
    case kPairType:
      return true;
    default:
      return false;
  }
}

void Refuse(const std::string& origin, const std::string& why) {
  Fail(kStatusMalformedInput, kWhere, origin + ": " + why);
}

void ApplyOne(Settings& p, Input& input, Simulation& scratch, const std::string& assignment) {
  const std::string origin = "--set " + assignment;
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) Refuse(origin, "KEYWORD=VALUE expected");
  const std::string keyword = assignment.substr(0, equals);
  const std::string value = assignment.substr(equals + 1);
  const KeyEntry* entry = input.Find(keyword);
  if (entry == nullptr) {
    const std::string suggestion = SuggestKeyword(keyword, KeywordTable());
    Refuse(origin, keyword + " is not a keyword" +
                       (suggestion.empty() ? "" : "; did you mean " + suggestion + "?"));
  }
  if (AppendsOrSeparates(*entry) || PointsInto(*entry, p.CurrentLayer)) {
    Refuse(origin, keyword + " describes a layer, an element or a list: write it in the input");
  }
  if (!PointsInto(*entry, scratch)) {
    input.ReadAssignment(keyword, value, origin);
    return;
  }
  // A simulation keyword: every block gets the value, as if each one said so.
  for (Simulation& simulation : p.Simulations) {
    scratch = simulation;
    input.ReadAssignment(keyword, value, origin);
    simulation = scratch;
  }
}

}  // namespace

void ApplyCommandLineSettings(Settings& p) {
  if (p.Reading.overrides.empty()) return;
  Simulation scratch;
  Input input("--set");
  RegisterKeywords(input, p, scratch);
  for (const std::string& assignment : p.Reading.overrides) ApplyOne(p, input, scratch, assignment);
}

std::string CommandLineSettingsNote(const Settings& p) {
  std::string note;
  for (const std::string& assignment : p.Reading.overrides) note += "# --set " + assignment + "\n";
  if (note.empty()) return note;
  return "\n# Set on the command line, over the values of the input file (every simulation):\n" +
         note;
}

}  // namespace ruvak
