// Whole simulations in one process, with the real tables: reproducibility from the seeds,
// channelling, the projected range in amorphous silicon, unbiased rare-event splitting,
// the recoils of level 1 and the depth limit.
//
// The tables (boron-silicon scattering, stopping, silicon's electron density) are made
// once for the whole program in a shared directory. The statistical checks use as few
// ions as their error bars allow; the figures are printed for the record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "report/single_process.h"
#include "run_fixture.h"
#include "simulation/histograms.h"
#include "simulation/mainloop.h"
#include "simulation/setup.h"

namespace ruvak {
namespace {

using run_test::Arguments;
using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;

// Boron at 10 keV into a (100) silicon crystal, beam 7 degrees off the normal.
std::string BoronInput(const std::string& keywords) {
  return std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal +
         "ENERGY 10000.0\nDose 1e14\nTemperature 300.0\nRS0 1.85 0.0\n"
         "Tha 7.0\nPhi 22.0\n" +
         keywords;
}

struct Outcome {
  std::unique_ptr<Parameters> p;
  std::string out;
};

// Reads and runs every simulation of `input` in this process (file `name`).
Outcome RunWhole(const std::string& input, const std::string& name) {
  Outcome outcome;
  outcome.p = ReadRun(input, name);
  CapturedCout output;
  RunSimulationsInProcess(*outcome.p, 2, Arguments(name));
  outcome.out = output.Text();
  return outcome;
}

// Weighted mean depth of the boron ions (Angstrom) and its standard error.
struct Depths {
  double mean = 0.0;
  double error = 0.0;
  int points = 0;
};
Depths BoronDepths(const Parameters& p) {
  const Hist& hist = p.Histograms[1];
  double w = 0.0, wx = 0.0;
  for (const Vector& point : hist.Points) {
    w += point.y;
    wx += point.y * point.x;
  }
  Depths depths;
  depths.mean = wx / w;
  double spread = 0.0;
  for (const Vector& point : hist.Points) {
    const double d = point.y * (point.x - depths.mean);
    spread += d * d;
  }
  depths.error = std::sqrt(spread) / w;
  depths.points = hist.Points.NumberOfElements();
  return depths;
}

void Record(const char* what, const Depths& depths) {
  std::printf("# %s: mean depth %.1f +- %.1f nm over %d points\n", what, depths.mean / 10,
              depths.error / 10, depths.points);
}

// The files of an output directory by name (the parameter echo names the input file).
std::map<std::string, std::string> ResultFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != "Parameters.out") files[name] = testing::ReadWholeFile(entry.path().string());
  }
  return files;
}

class WholeSimulationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({5, 14}); }
  WorkingDirectory directory_;
};

// Boron 7 degrees off (100) silicon without splitting: the reference of several tests.
const Depths& TiltedCrystal() {
  static const Depths depths = [] {
    WorkingDirectory directory;
    const Outcome run = RunWhole(BoronInput("NumberOfImplants 80\n"), "tilted.in");
    return BoronDepths(*run.p);
  }();
  return depths;
}

TEST_F(WholeSimulationTest, SameSeedsSameFilesOtherSeedsOtherProfile) {
  const std::string input = BoronInput("NumberOfImplants 15\nPearsonIV On\nASCII On\n");
  const Outcome first = RunWhole(input, "first.in");
  const Outcome second = RunWhole(input, "second.in");
  const Outcome other = RunWhole(input + "Seed1 4321\n", "other.in");
  const auto a = ResultFiles("Dfirst.in");
  const auto b = ResultFiles("Dsecond.in");
  EXPECT_GE(a.size(), 7u);
  EXPECT_TRUE(a == b);
  for (const auto& [name, text] : a) EXPECT_EQ(text, b.at(name)) << name;
  EXPECT_EQ(first.out, second.out);
  const auto c = ResultFiles("Dother.in");
  EXPECT_NE(a.at(".Histo1D.01_01"), c.at(".Histo1D.01_01")) << "different seeds, same profile";
}

TEST_F(WholeSimulationTest, ChannellingAtNormalIncidenceReachesDeeper) {
  const Outcome run = RunWhole(BoronInput("NumberOfImplants 80\nTha 0.0\nPhi 0.0\n"), "normal.in");
  const Depths normal = BoronDepths(*run.p);
  const Depths& tilted = TiltedCrystal();
  Record("B 10 keV (100) Si, 0 degrees", normal);
  Record("B 10 keV (100) Si, 7 degrees", tilted);
  EXPECT_GE(normal.mean, 1.5 * tilted.mean);
}

TEST_F(WholeSimulationTest, ProjectedRangeInAmorphousSilicon) {
  const Outcome run = RunWhole(BoronInput("NumberOfImplants 60\nAmorphous 2\n"), "amorphous.in");
  const Depths amorphous = BoronDepths(*run.p);
  Record("B 10 keV amorphous Si", amorphous);
  // Published ranges and other codes give 33 to 46 nm.
  EXPECT_GT(amorphous.mean, 200.0);
  EXPECT_LT(amorphous.mean, 550.0);
}

TEST_F(WholeSimulationTest, RareEventSplittingKeepsWeightsAndProfile) {
  auto p = ReadRun(BoronInput("NumberOfImplants 80\nRareEvent 1\nREThreshold 10\n"
                              "REInterval 10\n"),
                   "split.in");
  CapturedCout quiet;
  SetUpRun(*p, 2, Arguments("split.in"), IonWork::kFollows);
  SetUpSimulation(*p, SimulationAt(*p, 0), 0);
  const auto report = std::make_unique<RunReport>();
  int splitIons = 0, recoilEnds = 0;
  for (int ion = 0; ion < p->NumberOfImplants; ++ion) {
    StartIon(*p);
    while (p->Cascade.NumberOfElements() != 0) {
      if (!FollowStep(*p)) ++recoilEnds;
    }
    double weight = 0.0;
    for (const Particle& particle : p->FinalList) {
      // Only the implanted atoms and their copies are followed at level 1.
      EXPECT_TRUE(particle.Status >= kBackScattered && particle.Status <= kIonNotFollowed)
          << StatusName(particle);
      weight += particle.Weight;
    }
    EXPECT_DOUBLE_EQ(weight, p->WEffective) << "ion " << ion;
    if (p->FinalList.NumberOfElements() > 1) ++splitIons;
    CollectIon(*p, *report);
  }
  const Depths split = BoronDepths(*p);
  const Depths& plain = TiltedCrystal();
  Record("B 10 keV 7 degrees, RareEvent 1", split);
  std::printf("# %d of %d ions split, %d trajectories ended at a recoil\n", splitIons,
              p->NumberOfImplants, recoilEnds);
  EXPECT_GT(splitIons, 0);
  EXPECT_GT(recoilEnds, 0);  // recoils were set in motion, and dropped
  EXPECT_LT(std::fabs(split.mean - plain.mean), 4.0 * std::hypot(split.error, plain.error));
}

TEST_F(WholeSimulationTest, IonsBeyondMaxDepthAreCollectedAsNotFollowed) {
  const double maxDepth = 300.0;
  const Outcome run =
      RunWhole(BoronInput("NumberOfImplants 20\nTha 0.0\nMaxDepth 300.0\n"), "limit.in");
  // Every ion passed the limit or stopped within a step of it.
  for (const IonRecord& ion : run.p->IonLists[1].Ions) EXPECT_LT(ion.X, maxDepth + 10.0);
  EXPECT_EQ(run.p->IonLists[1].Ions.NumberOfElements(), 20);
  // The per-ion lines of the ions not followed show them beyond the limit (depth in nm).
  std::istringstream lines(run.out);
  std::string line;
  int notFollowed = 0;
  while (std::getline(lines, line)) {
    if (line.find("ION NOT FOLLOWED") == std::string::npos) continue;
    ++notFollowed;
    EXPECT_GT(std::stod(line.substr(7, 15)), maxDepth / 10) << line;
  }
  // The channelled ions of normal incidence mostly pass 30 nm.
  EXPECT_GT(notFollowed, 0);
}

}  // namespace
}  // namespace ruvak
