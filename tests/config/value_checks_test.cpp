// The value checks after reading: every example input passes them, and an input with
// several unusable values gets every one of them listed, keyword and value, in order.

#include "config/value_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/layer_stack_checks.h"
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

// Inputs that passed every check and then ended the run in its set-up or its first ion
// (an assertion on a bin width that is 0 in single precision, "Layer has no basis atoms", an
// undeclared projectile, a mass that overflows the weights, a gap between layers that ends
// the run when a particle reaches it): each is a problem of the checks now, with the
// keyword and value that cause it. The stack is two layers, 0-100 and 100-1e9 Angstrom,
// unless a case gives its own second layer.
TEST_F(ValueChecksTest, WhatTheSetUpWouldRefuseIsFoundBeforeIt) {
  const std::string elements = "Atom B 5 11.009 1480.0\nAtom Si 14 28.086 645.0\n";
  const std::string first = "XMin 0\nXMax 100\nXTal 2 6 0 0 0 15\nXTal 2 6 0.25 0.25 0.25 15\n";
  const std::string second = "NextLayer\nXMin 100\nXMax 1e9\nXTal 2 6 0 0 0 15\n";
  struct Case {
    std::string input;
    std::string problem;  // keyword and value, "" for none
  } cases[] = {
      {elements + first + second, ""},
      {elements + first + second + "AnchoCajas 1e-48\n", "AnchoCajas 1e-48"},
      {elements + first + second + "AnchoCajas 1e37\n", "AnchoCajas 1e+37"},
      {elements + first + second + "AnchoCajas 1e-30\n", ""},
      {elements + first + second + "Projectiles 3 0.0\n", "Projectiles 3"},
      {elements + first + second + "Projectiles 2 1 0.0\n", ""},
      {"Atom B 5 1e308 1480.0\nAtom Si 14 28.086 645.0\n" + first + second, "Atom B 1e+308"},
      {"Atom B 5 0.5 1480.0\nAtom Si 14 28.086 645.0\n" + first + second, "Atom B 0.5"},
      {elements + first + "NextLayer\nXMin 100\nXMax 1e9\n", "XTal layer 2 has none"},
      {elements + first + "NextLayer\nXMin 150\nXMax 1e9\nXTal 2 6 0 0 0 15\n",
       "XMin layer 1 0 to 100, layer 2 150 to 1000000000"},
      // A forgotten NextLayer: the second layer's faces replace the first's.
      {elements + first + "XMin 50\nXMax 1e9\nNextLayer\nXMin 0\nXMax 100\nXTal 2 6 0 0 0 15\n",
       "XMin layer 2 0 to 100, layer 1 50 to 1000000000"},
      // A density table is named inside the table directory, where it is also written.
      {elements + first + second + "EDTFile[ ../x ]\n", "EDTFile[ ../x"},
      {elements + first + second + "EDTFile[ /tmp/x ]\n", "EDTFile[ /tmp/x"},
      {elements + first + second + "EDTFile[ EDT_Si..2 ]\n", ""},
      // Layers in any input order, as long as they meet.
      {elements + "XMin 100\nXMax 1e9\nXTal 2 6 0 0 0 15\nNextLayer\n" + first, ""},
      // A mask stands on the wafer and needs a lateral range to be implanted through.
      {elements + first + second + "MaskLayer 1\nLateralRange 500\n", ""},
      {elements + first + second + "MaskLayer 1\n", "LateralRange 0"},
      {elements + first + second + "MaskLayer 2\nLateralRange 500\n", "MaskLayer 2"},
      {elements + first + second + "MaskLayer 3\nLateralRange 500\n", "MaskLayer 3"},
      {elements + first + "MaskLayer 1\nLateralRange 500\n", "MaskLayer 1"},
      {elements + first + second + "MaskLayer 1\nLateralRange 500\nMaskWindow -1\n",
       "MaskWindow -1"},
  };
  for (const Case& c : cases) {
    p = std::make_unique<Settings>();
    SetDefaults(*p);
    WriteWholeFile("case.in", c.input);
    ReadAsWorker("case.in");
    // The set-up itself refuses a layer without basis or a broken stack; the check names
    // them beforehand.
    std::vector<ValueProblem> problems = FindValueProblems(*p);
    for (auto* more : {FindLayersWithoutBasis, FindLayerStackProblems})
      for (ValueProblem& problem : more(*p)) problems.push_back(problem);
    std::string found;
    for (const ValueProblem& problem : problems)
      found += (found.empty() ? "" : "; ") + problem.keyword + " " + problem.value;
    EXPECT_EQ(found, c.problem) << c.input;
  }
}

// A stack whose deepest layer ends before MaxDepth runs (its ions can leave through the
// back, as from a membrane) but the check says so; a substrate with an open back, or one
// reaching MaxDepth, says nothing.
TEST_F(ValueChecksTest, AStackEndingBeforeMaxDepthIsNoted) {
  struct Case {
    const char* layers;
    bool noted;
  } cases[] = {{"XMin 0\nXMax 1e9\n", false},
               {"XMin 0\nXMax 500\n", true},
               {"XMin 0\nXMax 500\nMaxDepth 400.0\n", false},
               {"XMin 0\nXMax 500\nNextLayer\nXMin 500\nXMax 1e9\nXTal 1 6 0 0 0 15\n", false}};
  for (const Case& c : cases) {
    p = std::make_unique<Settings>();
    SetDefaults(*p);
    WriteWholeFile("case.in",
                   std::string("Atom Si 14 28.086 645.0\nXTal 1 6 0 0 0 15\n") + c.layers);
    ReadAsWorker("case.in");
    const std::string note = LayerStackNote(*p);
    EXPECT_EQ(!note.empty(), c.noted) << c.layers << note;
    if (c.noted) {
      EXPECT_NE(note.find("count as transmitted"), std::string::npos) << note;
    }
  }
}

}  // namespace
}  // namespace ruvak
