// The input check: misspelt keywords found with their line and the keyword meant, the
// place where the reader stops and what it leaves unread, and no finding on the inputs
// that come with the program.

#include "config/input_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::TempDir;
using testing::WriteWholeFile;

TEST(InputCheck, KeywordDistance) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {
      {"Energy", "ENERGY", 0},  // case does not count
      {"Tah", "Tha", 1},        // a transposition is one edit
      {"NumberOfImplant", "NumberOfImplants", 1},
      {"Doze", "Dose", 1},
      {"Temprature", "Temperature", 1},
      {"RS", "RS0", 1},
      {"abc", "xyz", 3},
      {"", "Tha", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeywordDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(KeywordDistance(c.b, c.a), c.distance) << "symmetric: " << c.a << " / " << c.b;
  }
}

TEST(InputCheck, SuggestKeyword) {
  const std::vector<KeywordInfo> table = KeywordTable();
  struct Case {
    const char* word;
    const char* suggestion;  // "" for none
  } cases[] = {
      {"Energy", "ENERGY"},
      {"numberofimplants", "NumberOfImplants"},
      {"Tah", "Tha"},
      {"Temprature", "Temperature"},
      {"Stoping[", "Stopping["},
      {"pe", "pE"},    // a short keyword only in another case
      {"px1", ""},     // ... never by an edit
      {"Phy", "Phi"},  // a three-letter keyword takes one edit
      {"Pht", "Phi"},
      {"Pxy", ""},  // ... but not two
      {"silicon", ""},
      // The words of implant recipes for the keywords, in any case.
      {"Tilt", "Tha"},
      {"ROTATION", "Phi"},
      {"Ions", "NumberOfImplants"},
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestKeyword(c.word, table), c.suggestion) << c.word;
  // A word of a megabyte is no keyword: the answer comes without an edit distance of its
  // whole length against each keyword (which took --check 23 s, and far longer under the
  // sanitizers; ctest's timeout catches a return of that cost).
  EXPECT_EQ(SuggestKeyword(std::string(1 << 20, 'x'), table), "");
  EXPECT_EQ(SuggestKeyword("Temperature" + std::string(2, 'x'), table), "Temperature");
}

// Each input against the findings expected, by line and by a piece of their text.
TEST(InputCheck, ScanFindsTyposAndEarlyStops) {
  struct Expected {
    int line;
    const char* text;
  };
  struct Case {
    const char* name;
    const char* input;
    std::vector<Expected> findings;
  } cases[] = {
      {"clean", "ENERGY 10000\nTha 7.0\nPhi 22\nHSTFile[ energy 5 Tha ]\nVerbose Off\n", {}},
      {"case typo",
       "Tha 7\nEnergy 10000\n",
       {{2,
         "\"Energy\" is not a keyword and is skipped; "
         "did you mean ENERGY?"}}},
      {"edit typo and separator",
       "NumberOfImplant 100\nNextSimulaton\nDose 1e14\n",
       {{1, "did you mean NumberOfImplants?"}, {2, "did you mean NextSimulation?"}}},
      {"comments are prose",
       "# energy of the beam: Energy 10000\nthe beam and the dose\nENERGY 5000\n",
       {}},
      {"decimal comma",
       "ENERGY 10000\nTha 7,0\nPhi 22\nDose 1e14\n",
       {{2,
         "reading stopped at the value of Tha: \"7,0\" is not a number (a decimal comma? "
         "write it with a point); 2 keywords after it were never read"}}},
      {"word for a number",
       "NumberOfImplants ten\nENERGY 5000\n",
       {{1, "\"ten\" is not a number; 1 keyword after it was never read"}}},
      {"integer expected",
       "Atom B 5.5 11.0 519\n",
       {{1, "value of Atom: \"5.5\" is not an integer; 0 keywords"}}},
      {"list without its end", "RS0 1.85\n", {{1, "RS0: its value is missing at the end"}}},
      {"typo after the stop is not reached", "Tha x\nEnergy 5\n", {{1, "\"x\" is not a number"}}},
      {"unit words",
       "ENERGY 40 keV\nTha 7 deg\nDose 1e15 cm-2\nXMax 5 nm\n",
       {{1, "ENERGY takes eV: 40 keV would be read as 40 eV; write 40000"},
        {4, "XMax takes A: 5 nm would be read as 5 A; write 50"}}},
      {"recipe words",
       "Tilt 7.0\nRotation 22\n",
       {{1, "did you mean Tha?"}, {2, "did you mean Phi?"}}},
  };
  const std::vector<KeywordInfo> table = KeywordTable();
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"), c.input);
    const std::vector<InputFinding> found = ScanInputFile(dir.File("run.in"), table);
    ASSERT_EQ(found.size(), c.findings.size())
        << c.name << ": " << (found.empty() ? "" : found[0].text);
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, c.findings[i].line) << c.name;
      EXPECT_NE(found[i].text.find(c.findings[i].text), std::string::npos)
          << c.name << ": " << found[i].text;
    }
  }
}

TEST(InputCheck, ExamplesAreClean) {
  int inputs = 0;
  const std::vector<KeywordInfo> table = KeywordTable();
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::SourceDir() + "/examples")) {
    if (entry.path().extension() != ".in") continue;
    ++inputs;
    const std::vector<InputFinding> found = ScanInputFile(entry.path().string(), table);
    EXPECT_TRUE(found.empty()) << entry.path() << ": line " << found[0].line << ": "
                               << found[0].text;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace ruvak
