#include "config/input_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <utility>

#include "config/damage_file.h"
#include "config/layer_stack_checks.h"
#include "config/material_keywords.h"
#include "config/settings.h"
#include "config/unit_words.h"
#include "config/value_checks.h"
#include "config/value_reader.h"
#include "core/data_files.h"
#include "core/table_files.h"
#include "target/edt1d.h"
#include "target/layers.h"

namespace ruvak {

namespace {

struct Token {
  std::string word;
  int line = 0;
  bool firstOnLine = false;
  bool commentLine = false;  // the line begins with '#'
};

std::vector<Token> Tokenize(std::istream& in) {
  std::vector<Token> tokens;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::istringstream words(text);
    std::string word;
    bool first = true;
    bool comment = false;
    while (words >> word) {
      if (first) comment = word[0] == '#';
      tokens.push_back({word, line, first, comment});
      first = false;
    }
  }
  return tokens;
}

bool IsNumberWord(const std::string& word) {
  return IsDecimalNumber(word) && std::isfinite(std::strtod(word.c_str(), nullptr));
}

// The shapes of the values of each kind of keyword, as the reader takes them.
enum class Slot { kNumber, kInteger, kWord };

std::vector<Slot> FixedSlots(ValueKind kind) {
  using S = Slot;
  switch (kind) {
    case kInteger:
    case kReal:
    case kCount:
      return {S::kNumber};
    case kWord:
    case kSwitch:
    case kMaterialName:
      return {S::kWord};
    case kLength:
      return {S::kNumber};
    case kVectorValue:
      return {S::kNumber, S::kNumber, S::kNumber};
    case kAtomRecord:
      return {S::kWord, S::kInteger, S::kNumber, S::kNumber};
    case kBasisAtomShort:
      return {S::kInteger, S::kInteger, S::kNumber, S::kNumber, S::kNumber, S::kNumber};
    case kPairType:
      return {S::kInteger, S::kInteger, S::kInteger};
    case kBasisAtomFull:
      return {S::kInteger, S::kInteger, S::kNumber, S::kInteger, S::kNumber,
              S::kNumber,  S::kNumber,  S::kNumber, S::kNumber};
    default:
      return {};
  }
}

bool IsZeroClosedList(ValueKind kind) {
  return kind == kLayerValues || kind == kDoseValues || kind == kProjectileList;
}

// Where and why the reader stops; empty `why` when it reads the whole file.
struct Stop {
  size_t token = 0;
  std::string keyword;
  std::string why;
};

std::string Quoted(const std::string& word) {
  return "\"" + word + "\"";
}

std::string NotANumber(const std::string& word, const char* what) {
  std::string why = Quoted(word) + " is not " + what;
  if (word.find(',') != std::string::npos) why += " (a decimal comma? write it with a point)";
  return why;
}

// Consumes the value of `entry` starting at token i (after the keyword); false with the
// reason in `stop` when the reader would stop there.
bool SkipValue(const std::vector<Token>& tokens, size_t& i, const KeywordInfo& entry, Stop& stop) {
  auto missing = [&]() {
    stop = {tokens.size(), entry.name, "its value is missing at the end of the file"};
    return false;
  };
  if (entry.kind == kText) {
    while (i < tokens.size() && tokens[i].word[0] != ']') ++i;
    if (i == tokens.size()) return missing();
    ++i;
    return true;
  }
  if (entry.kind == kComposition) {
    // Symbol and count pairs, as long as the next word has a symbol's shape.
    while (i + 1 < tokens.size() && HasSymbolShape(tokens[i].word)) {
      if (!IsNumberWord(tokens[i + 1].word)) {
        stop = {i + 1, entry.name, NotANumber(tokens[i + 1].word, "a number")};
        return false;
      }
      i += 2;
    }
    return true;
  }
  if (IsZeroClosedList(entry.kind)) {
    for (;;) {
      if (i == tokens.size()) return missing();
      const std::string& word = tokens[i].word;
      if (!IsNumberWord(word)) {
        stop = {i, entry.name, NotANumber(word, "a number")};
        return false;
      }
      ++i;
      if (std::strtod(word.c_str(), nullptr) == 0.0) return true;
    }
  }
  for (Slot slot : FixedSlots(entry.kind)) {
    if (i == tokens.size()) return missing();
    const std::string& word = tokens[i].word;
    if (slot == Slot::kNumber && !IsNumberWord(word)) {
      stop = {i, entry.name, NotANumber(word, "a number")};
      return false;
    }
    if (slot == Slot::kInteger && !IsDecimalInteger(word)) {
      stop = {i, entry.name, NotANumber(word, "an integer")};
      return false;
    }
    ++i;
  }
  return true;
}

const KeywordInfo* FindKeyword(const std::string& word, const std::vector<KeywordInfo>& table) {
  for (const KeywordInfo& entry : table)
    if (entry.name == word) return &entry;
  return nullptr;
}

bool LooksLikeValue(const std::string& word) {
  return IsNumberWord(word) || word == "On" || word == "Off" || word == "Yes" || word == "No" ||
         std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+' ||
         word[0] == '.';
}

// A word is taken for a keyword attempt when it begins with a letter, stands outside a
// '#' comment line and is followed on its line by something that looks like a value, or
// stands alone on its line (a separator). Prose in comments is left alone.
bool LooksLikeKeywordAttempt(const std::vector<Token>& tokens, size_t i) {
  const Token& token = tokens[i];
  if (token.commentLine || !std::isalpha(static_cast<unsigned char>(token.word[0]))) return false;
  const bool nextOnLine = i + 1 < tokens.size() && tokens[i + 1].line == token.line;
  if (!nextOnLine) return token.firstOnLine;
  const std::string& next = tokens[i + 1].word;
  return LooksLikeValue(next) || token.word.back() == '[';
}

// A unit word after the value of a keyword that takes one quantity, when it is not the
// keyword's own unit (i: the token after the value).
std::string UnitAfterValue(const std::vector<Token>& tokens, size_t i, const KeywordInfo& entry) {
  const bool oneQuantity = entry.kind == kInteger || entry.kind == kReal || entry.kind == kCount ||
                           entry.kind == kVectorValue;
  if (!oneQuantity || i == 0 || i >= tokens.size()) return "";
  return UnitMistake(entry.name, tokens[i - 1].word, tokens[i].word);
}

int CountKeywords(const std::vector<Token>& tokens, size_t from,
                  const std::vector<KeywordInfo>& table) {
  int count = 0;
  for (size_t i = from; i < tokens.size(); ++i)
    if (FindKeyword(tokens[i].word, table) != nullptr) ++count;
  return count;
}

InputFinding StopFinding(const std::vector<Token>& tokens, const Stop& stop,
                         const std::vector<KeywordInfo>& table) {
  const bool atEnd = stop.token >= tokens.size();
  const int line = atEnd ? (tokens.empty() ? 0 : tokens.back().line) : tokens[stop.token].line;
  const int unread = atEnd ? 0 : CountKeywords(tokens, stop.token + 1, table);
  std::string text = "reading stopped at the value of " + stop.keyword + ": " + stop.why;
  if (!atEnd) {
    text += "; " + std::to_string(unread) + (unread == 1 ? " keyword" : " keywords") +
            " after it " + (unread == 1 ? "was" : "were") + " never read";
  }
  return {line, text, stop.keyword};
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void CheckRareEvent(const Settings& p, std::vector<InputFinding>& findings) {
  int k = 0;
  for (const Simulation& s : p.Simulations) {
    ++k;
    if (s.RareEvent <= 0 || s.NumberOfImplants > p.REThreshold + p.REInterval) continue;
    findings.push_back(
        {0,
         "simulation " + std::to_string(k) + ": RareEvent " + std::to_string(s.RareEvent) +
             " has no effect with NumberOfImplants " + std::to_string(s.NumberOfImplants) +
             ": the splitting depths are first set after REThreshold + REInterval = " +
             std::to_string(p.REThreshold + p.REInterval) + " ions",
         "RareEvent"});
  }
}

void CheckTableDirectories(const TableFolders& folders, std::vector<InputFinding>& findings) {
  const std::pair<const char*, const std::string*> variables[] = {
      {"TABLES3DDIR", &folders.tablesGiven}, {"EDTDIR", &folders.densitiesGiven}};
  for (const auto& [variable, value] : variables) {
    const std::string& given = *value;
    if (given.empty() || given.back() == '/') continue;
    const bool directory = std::filesystem::is_directory(given);
    findings.push_back({0,
                        std::string(variable) + "=" + given + " has no trailing '/'" +
                            (directory ? "; it is read as the directory " + given + "/"
                                       : "; it is used as the beginning of the file names"),
                        variable});
  }
}

int AtomicNumberOf(const List<Atom>& elements, int element) {
  int position = 0;
  for (const Atom& atom : elements)
    if (++position == element) return atom.Z;
  return 0;
}

// A layer whose 3-D density table is not cached builds it from the radial densities of
// its elements.
void CheckRadialDensities(const Settings& p, std::vector<InputFinding>& findings) {
  const std::string& directory = p.Folders.densities;
  int layer = 0;
  for (const LayerSpec& description : p.Layers) {
    ++layer;
    if (description.basis.NumberOfElements() == 0) continue;
    const std::string table = directory + DensityTableName(description, p.Atoms);
    if (!description.EDTCreate && (Exists(table + ".lit") || Exists(table))) continue;
    const ElementCensus census = CountElements(description);
    for (int e = 1; e <= kMaxLayerElement; ++e) {
      if (census.count[e] == 0) continue;
      const int z = AtomicNumberOf(p.Atoms, e);
      if (z == 0) continue;
      const std::string name = RadialTableName(z);
      if (Exists(FindDataFile(directory, name))) continue;
      findings.push_back({0,
                          "layer " + std::to_string(layer) + " needs the radial density " + name +
                              ", found neither in " + directory +
                              " nor with the program (generate it with \"ruvak-atom " +
                              std::to_string(z) + "\")",
                          ""});
    }
  }
}

}  // namespace

std::vector<KeywordInfo> KeywordTable() {
  auto p = std::make_unique<Settings>();
  Simulation current;
  Input input("");
  RegisterKeywords(input, *p, current);
  std::vector<KeywordInfo> table;
  for (const KeyEntry& entry : input.Keys())
    table.push_back({entry.name, static_cast<ValueKind>(entry.type)});
  return table;
}

int KeywordDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::string KeywordOfAlias(const std::string& word) {
  struct Alias {
    const char* word;
    const char* keyword;
  };
  // The words of implanter recipes and of other simulators' inputs for the keywords.
  static constexpr Alias kAliases[] = {
      {"tilt", "Tha"},
      {"theta", "Tha"},
      {"rotation", "Phi"},
      {"twist", "Phi"},
      {"ions", "NumberOfImplants"},
      {"implants", "NumberOfImplants"},
      {"histories", "NumberOfImplants"},
      {"temp", "Temperature"},
      {"fluence", "Dose"},
  };
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Alias& alias : kAliases)
    if (lower == alias.word) return alias.keyword;
  return "";
}

std::string SuggestKeyword(const std::string& word, const std::vector<KeywordInfo>& table) {
  const std::string alias = KeywordOfAlias(word);
  if (!alias.empty()) return alias;
  std::string best;
  int bestDistance = 3;
  for (const KeywordInfo& entry : table) {
    // The distance is at least the difference of the lengths: a word far longer than any
    // keyword (a line of a megabyte without a blank) is no misspelling of one, and its
    // distance would cost its length times the keyword's for each keyword.
    const std::size_t shorter = std::min(word.size(), entry.name.size());
    if (std::max(word.size(), entry.name.size()) - shorter >=
        static_cast<std::size_t>(bestDistance))
      continue;
    const int distance = KeywordDistance(word, entry.name);
    if (2 * distance >= static_cast<int>(entry.name.size()) && distance != 0) continue;
    if (distance < bestDistance) {
      best = entry.name;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<InputFinding> ScanInputFile(const std::string& path,
                                        const std::vector<KeywordInfo>& table) {
  std::ifstream file(path);
  if (!file) return {{0, "cannot be opened", ""}};
  const std::vector<Token> tokens = Tokenize(file);
  std::vector<InputFinding> findings;
  size_t i = 0;
  while (i < tokens.size()) {
    const Token& token = tokens[i];
    const KeywordInfo* entry = static_cast<int>(token.word.size()) <= kKeywordLength
                                   ? FindKeyword(token.word, table)
                                   : nullptr;
    ++i;
    if (entry != nullptr) {
      Stop stop;
      if (!SkipValue(tokens, i, *entry, stop)) {
        findings.push_back(StopFinding(tokens, stop, table));
        break;
      }
      const std::string unit = UnitAfterValue(tokens, i, *entry);
      if (!unit.empty()) findings.push_back({tokens[i].line, unit, entry->name});
      continue;
    }
    if (!LooksLikeKeywordAttempt(tokens, i - 1)) continue;
    const std::string suggestion = SuggestKeyword(token.word, table);
    if (suggestion.empty()) continue;
    findings.push_back(
        {token.line,
         Quoted(token.word) + " is not a keyword and is skipped; did you mean " + suggestion + "?",
         suggestion});
  }
  return findings;
}

namespace {

// The damage file is read by the set-up of every simulation: the check reads it the same way.
void CheckPreviousDamage(const Settings& p, std::vector<InputFinding>& findings) {
  if (p.PreviousDamageFile[0] == '\0') return;
  DamageFileProfile profile;
  const DamageFileRead read = ReadDamageFile(p.PreviousDamageFile, profile);
  if (!read.error.empty())
    findings.push_back({0, "PreviousDamageFile " + read.error, "PreviousDamageFile["});
}

}  // namespace

std::vector<InputFinding> CheckReadInput(const Settings& p) {
  std::vector<InputFinding> findings;
  CheckRareEvent(p, findings);
  CheckTableDirectories(p.Folders, findings);
  CheckRadialDensities(p, findings);
  if (const std::string note = LayerStackNote(p); !note.empty()) findings.push_back({0, note, ""});
  CheckPreviousDamage(p, findings);
  std::vector<ValueProblem> problems = FindValueProblems(p);
  for (auto* more : {FindLayersWithoutBasis, FindLayerStackProblems})
    for (ValueProblem& problem : more(p)) problems.push_back(std::move(problem));
  for (const ValueProblem& problem : problems) {
    findings.push_back(
        {0, problem.keyword + " " + problem.value + ": " + problem.reason, problem.keyword});
  }
  return findings;
}

void WriteFindings(std::ostream& out, const std::string& path,
                   const std::vector<InputFinding>& findings) {
  for (const InputFinding& finding : findings) {
    out << path;
    if (finding.line > 0) out << ":" << finding.line;
    out << ": " << finding.text << "\n";
  }
  out << "# " << path << ": " << findings.size()
      << (findings.size() == 1 ? " problem found" : " problems found") << std::endl;
}

}  // namespace ruvak
