#pragma once
// A check of an input file for the mistakes the reader lets pass: words that look like
// misspelt keywords (the reader skips every word that is not exactly a keyword, so
// "Energy 10000" leaves ENERGY at its default), a value that stops the reading early
// (everything after it keeps its default), rare-event splitting that cannot happen with so
// few ions, table directories that do not hold what the run needs, and the value checks.

#include <iosfwd>
#include <string>
#include <vector>

#include "config/input.h"

namespace ruvak {

struct Settings;

struct InputFinding {
  int line = 0;  // 0: not tied to one line of the file
  std::string text;
  std::string keyword;  // the keyword it concerns, when there is one
};

struct KeywordInfo {
  std::string name;
  ValueKind kind = kInteger;
};

// The keyword table in registration order.
std::vector<KeywordInfo> KeywordTable();

// Edit distance of a and b, letters compared without case; a transposition of two
// neighbouring letters counts as one edit.
int KeywordDistance(const std::string& a, const std::string& b);

// The keyword a word of the process engineer's vocabulary stands for ("Tilt": Tha,
// "Rotation": Phi, "Ions": NumberOfImplants), compared without case; "" for other words.
std::string KeywordOfAlias(const std::string& word);

// The keyword that `word` probably means, or "" when none is close: the keyword of an
// alias, the same letters in another case, or at most two edits away and fewer than half
// the keyword's length.
std::string SuggestKeyword(const std::string& word, const std::vector<KeywordInfo>& table);

// Reads the file `path` as the reader does and reports, with line numbers, words that look
// like misspelt keywords and where the reading stopped early.
std::vector<InputFinding> ScanInputFile(const std::string& path,
                                        const std::vector<KeywordInfo>& table);

// Checks of what the reader stored: rare-event splitting against the number of ions, the
// table directories and the radial densities the layers need, the value checks.
std::vector<InputFinding> CheckReadInput(const Settings& p);

// One line per finding ("file:line: text"), then a closing line with their number.
void WriteFindings(std::ostream& out, const std::string& path,
                   const std::vector<InputFinding>& findings);

}  // namespace ruvak
