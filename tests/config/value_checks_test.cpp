// The value checks after reading: every example input passes them, and an input with
// several unusable values gets every one of them listed, keyword and value, in order.

#include "config/value_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/reader_fixture.h"
#include "config/settings.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::TempDir;
using testing::WriteWholeFile;

// Reading as a worker leaves unusable values in the settings record, so a test can pass them to
// FindValueProblems itself and look at the returned list.
class ValueChecksTest : public testing::ReaderFixture {
 protected:
  // Reads `path` as a worker does: a worker leaves the checks to its master.
  void ReadAsWorker(const std::string& path) {
    // This must come before the read. It belongs to the record, so replacing p clears it and the
    // next call sets it again.
    p->Slave = 1;
    ReadFile(path);
  }
};

TEST_F(ValueChecksTest, EveryExampleInputPasses) {
  int examples = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::SourceDir() + "/examples")) {
    if (entry.path().extension() != ".in") continue;
    ++examples;
    // Values of one example must not be reported against the next, so the loop starts again from
    // the defaults.
    p = std::make_unique<Settings>();
    SetDefaults(*p);
    ReadAsWorker(entry.path().string());
    for (const ValueProblem& problem : FindValueProblems(*p)) {
      ADD_FAILURE() << entry.path() << ": " << problem.keyword << " " << problem.value << ": "
                    << problem.reason;
    }
  }
  // Guards against a loop that found nothing to check, which would otherwise pass.
  EXPECT_GE(examples, 8);
}

// The expected order is that of the checks, not of the input: HSTFile[ comes before
// ImplantationArea here although the input gives them the other way round. A vector is reported
// whole, and for XTal the value is the position alone, without element, centring or Debye
// temperature.
TEST_F(ValueChecksTest, ListsEveryProblemWithKeywordAndValue) {
  WriteWholeFile("case.in",
                 "ENERGY 0\nNumberOfImplants -2\nInteractionRadius 7\n"
                 "LatticeParameter 5.431 5.431 500\nXTal 1 6 0 0 1.5 15\n"
                 "ImplantationArea -1\nHSTFile[ a/b ]\n");
  ReadAsWorker("case.in");
  struct Expected {
    const char* keyword;
    const char* value;
  };
  const Expected expected[] = {{"ENERGY", "0"},
                               {"NumberOfImplants", "-2"},
                               {"InteractionRadius", "7"},
                               {"LatticeParameter", "5.431 5.431 500"},
                               {"XTal", "0 0 1.5"},
                               {"HSTFile[", "a/b"},
                               {"ImplantationArea", "-1"}};
  std::vector<ValueProblem> problems = FindValueProblems(*p);
  std::vector<std::string> found, wanted;
  for (const ValueProblem& problem : problems) {
    found.push_back(problem.keyword + " " + problem.value);
    EXPECT_FALSE(problem.reason.empty());
  }
  for (const Expected& e : expected) wanted.push_back(std::string(e.keyword) + " " + e.value);
  // Comparing whole lists catches a missing problem, an extra one and a changed order alike.
  EXPECT_EQ(found, wanted);
}

}  // namespace
}  // namespace ruvak
