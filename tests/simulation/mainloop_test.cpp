// The implant loop without transport: the start of an ion, rare-event splitting, the
// steps that end before the partner search (recoils at level 1, the depth limit), and
// the collection of finished particles with the per-ion lines, statistics and files.
#include "simulation/mainloop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "report/run_report.h"
#include "run_fixture.h"
#include "simulation/histograms.h"
#include "simulation/report_format.h"
#include "simulation/setup.h"
#include "support/test_support.h"
#include "transport/final_status.h"

namespace ruvak {
namespace {

using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;
using testing::FlushCounter;
using ::testing::HasSubstr;

// Boron, fluorine and a silicon crystal (silicon is element 3 here).
constexpr char kMolecularInput[] =
    "Atom B 5 11.0 1480.0\n"
    "Atom F 9 19.0 400.0\n"
    "Atom Si 14 28.086 645.0\n"
    "LatticeParameter 5.431 5.431 5.431\n"
    "XTal 3 6 0.00 0.00 0.00 15.0\n"
    "XTal 3 6 0.25 0.25 0.25 15.0\n";

class MainLoopTest : public ::testing::Test {
 protected:
  void TearDown() override { std::cout.iword(GeneralFormatSlot()) = 0; }

  // A run of `keywords` on the boron-fluorine-silicon target, set up as far as the first
  // simulation, without tables (no partner search is made here).
  Parameters& Prepare(const std::string& keywords) {
    p_ = ReadRun(std::string(kMolecularInput) + keywords);
    std::string program = "ruvak", input = "run.in";
    char* argv[] = {program.data(), input.data(), nullptr};
    CapturedCout quiet;
    SetUpRun(*p_, 2, argv, IonWork::kCollects);
    SetUpSimulation(*p_, SimulationAt(*p_, 0), 0);
    return *p_;
  }

  std::vector<Particle> CascadeContents() const {
    std::vector<Particle> particles;
    for (const Particle& particle : p_->Cascade) particles.push_back(particle);
    return particles;
  }

  WorkingDirectory directory_;
  std::unique_ptr<Parameters> p_;
  RunReport report_;
};

// A moving particle of element `atom` at depth `depth` on the first axis.
Particle MovingAt(int atom, double depth, int status, double weight) {
  Particle particle(Site(atom, 0, NullVector, 0, 1.0));
  particle.Abs = Vector(depth, 0.0, 0.0);
  particle.Org = particle.Abs;
  particle.Status = status;
  particle.Weight = weight;
  particle.Energy = 1000.0;
  return particle;
}

// --- Start of an ion -------------------------------------------------------------------

TEST(LatticeRelativeTest, FoldsIntoTheCellAroundTheNearestLatticeOrigin) {
  const Vector cell(5.431, 4.0, 3.0);
  const Vector half = cell * 0.5;
  EXPECT_EQ(LatticeRelative(Vector(0, 0, 0), cell, half), Vector(0, 0, 0));
  // Whatever the point, the result differs from it by whole cells and lies within half a
  // cell of the origin.
  const double points[][3] = {{3.0, -3.0, 8.0}, {-1.0, 17.25, -0.4}, {1e4 + 0.3, -2.1, 1.49}};
  for (const auto& q : points) {
    const Vector point(q[0], q[1], q[2]);
    const Vector R = LatticeRelative(point, cell, half);
    const double shift[3] = {(point.x - R.x) / cell.x, (point.y - R.y) / cell.y,
                             (point.z - R.z) / cell.z};
    const double r[3] = {R.x, R.y, R.z};
    const double h[3] = {half.x, half.y, half.z};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(shift[axis], std::round(shift[axis]), 1e-9) << q[axis];
      EXPECT_LE(std::fabs(r[axis]), h[axis] + 1e-12) << q[axis];
    }
  }
}

TEST_F(MainLoopTest, MolecularIonSharesItsEnergyByMass) {
  Parameters& p = Prepare("Projectiles 1 2 0.0\nENERGY 30.0\nRandomize 0\nPOS -1 2 3\n");
  StartIon(p);
  const std::vector<Particle> cascade = CascadeContents();
  ASSERT_EQ(cascade.size(), 2u);
  EXPECT_EQ(p.ProjectileCount, 2);
  // The last atom of the list is followed first.
  EXPECT_EQ(cascade[0].element, 2);
  EXPECT_DOUBLE_EQ(cascade[0].Energy, 19.0);
  EXPECT_EQ(cascade[1].element, 1);
  EXPECT_DOUBLE_EQ(cascade[1].Energy, 11.0);
  for (const Particle& particle : cascade) {
    EXPECT_EQ(particle.Status, kProjectile);
    EXPECT_EQ(particle.Weight, p.WEffective);
    EXPECT_EQ(particle.Abs, Vector(-1, 2, 3));  // "Randomize" 0: exactly "POS"
    EXPECT_EQ(particle.Org, particle.Abs);
    EXPECT_EQ(particle.Ghi, p.GhiLimit);
    EXPECT_LT(Norm(particle.Dir - p.Direction), 1e-15);
    EXPECT_EQ(particle.elementA, particle.element);
    EXPECT_EQ(particle.DepthSplits, 0);
    EXPECT_EQ(particle.BackSplits, 0);
  }
  EXPECT_EQ(p.FinalList.NumberOfElements(), 0);
}

TEST_F(MainLoopTest, RandomEntryPointIsOneAngstromBeforeTheWindowAlongTheBeam) {
  Parameters& p = Prepare(
      "Tha 7.0\nPhi 22.0\nDivergence 1.0\nWinA 3.0\nWinB 4.0\nEnergySpread 1\n"
      "EnergySigma 100.0\n");
  // The draws of an ion, in their order, replayed on a copy of the generator.
  RandomState replay = p.Random;
  Vector direction = p.Direction;
  Diverge(replay, direction, p.DivType, p.Divergence);
  const double u1 = Uniform(replay);
  const double u2 = Uniform(replay);
  const double energy = SpreadEnergy(replay, p.ENERGY, p.EnergySigma, 0.0, 1);

  StartIon(p);
  const Particle& ion = Head(p.Cascade);
  EXPECT_EQ(ion.Abs, Vector(0.0, 4.0 * u1, 3.0 * u2) - direction);
  EXPECT_EQ(p.POS, ion.Abs);
  EXPECT_NEAR(Norm(ion.Abs - Vector(0.0, 4.0 * u1, 3.0 * u2)), 1.0, 1e-12);
  EXPECT_LT(p.TargetOrientation.ProjectX(ion.Abs), 0.0);  // in front of the surface
  EXPECT_EQ(ion.Energy, energy);
  EXPECT_GE(ion.Energy, p.ENERGY - 50.0);
  EXPECT_LT(ion.Energy, p.ENERGY + 50.0);
  EXPECT_EQ(Uniform(p.Random), Uniform(replay));  // no other draw was made
}

// --- Rare-event splitting --------------------------------------------------------------

// Splits the head of the cascade until nothing splits any more, as the steps of FollowIon
// would with every copy standing at `depth`.
void SplitAllAt(Parameters& p, double depth) {
  bool split = true;
  while (split) {
    split = false;
    for (int position = 1; position <= p.Cascade.NumberOfElements(); ++position) {
      const int before = p.Cascade.NumberOfElements();
      // Bring the copy to the head, as the loop does when it reaches it.
      Particle particle = *p.Cascade.GetNode(position);
      p.Cascade.DeleteAt(position);
      p.Cascade.InsertAt(1, particle);
      p.Step.Current = particle;
      SplitRareEvent(p, depth);
      if (p.Cascade.NumberOfElements() != before) {
        split = true;
        break;
      }
    }
  }
}

double CascadeWeight(Parameters& p) {
  double weight = 0.0;
  for (const Particle& particle : p.Cascade) weight += particle.Weight;
  return weight;
}

TEST_F(MainLoopTest, ForwardSplittingStopsAtTheLastLevelAndKeepsTheWeight) {
  Parameters& p = Prepare("RareEvent 1\n");  // 3 levels
  Hist& hist = p.Histograms[1];
  ASSERT_EQ(hist.Levels, 3);
  hist.SplitDepths[0] = 10.0;
  hist.SplitDepths[1] = 20.0;
  hist.SplitDepths[2] = 30.0;
  hist.SplitDepths[3] = 0.0;  // beyond the last level: never a threshold
  struct Case {
    double depth;
    size_t copies;  // after every copy has split as far as it goes
    double lightest;
  };
  // The first split waits for the second depth; the last level has no depth to pass.
  const Case cases[] = {{15.0, 1, 1.0}, {25.0, 2, 0.5}, {35.0, 4, 0.25}, {1e6, 4, 0.25}};
  for (const Case& c : cases) {
    p.Cascade.DeleteAll();
    p.Cascade.Add(MovingAt(1, c.depth, kProjectile, 1.0));
    SplitAllAt(p, c.depth);
    EXPECT_EQ(static_cast<size_t>(p.Cascade.NumberOfElements()), c.copies) << c.depth;
    EXPECT_EQ(CascadeWeight(p), 1.0) << c.depth;
    for (const Particle& particle : p.Cascade) {
      EXPECT_EQ(particle.Weight, c.lightest) << c.depth;
      EXPECT_LE(particle.DepthSplits, 2);
    }
  }
}

TEST_F(MainLoopTest, PathLengthIsTheSplittingVariableWithREType) {
  Parameters& p = Prepare("RareEvent 1\nREType 1\n");
  p.Histograms[1].SplitDepths[1] = 20.0;
  Particle particle = MovingAt(1, 5.0, kProjectile, 1.0);
  particle.PathLength = 21.0;  // shallow, but it has come a long way
  p.Cascade.Add(particle);
  p.Step.Current = particle;
  SplitRareEvent(p, 5.0);
  EXPECT_EQ(p.Cascade.NumberOfElements(), 2);
  EXPECT_EQ(Head(p.Cascade).DepthSplits, 1);
}

TEST_F(MainLoopTest, BackwardSplittingOfSlowShallowParticlesAtMostLevelsTimes) {
  Parameters& p = Prepare("RareEvent 1\npE 0.5\npX 0.5\nENERGY 1000.0\n");
  Hist& hist = p.Histograms[1];
  hist.DepthMin = 0.0;
  hist.DepthMax = 100.0;
  hist.SplitDepths[1] = hist.SplitDepths[2] = 1e9;  // no forward split
  Particle slow = MovingAt(1, 10.0, kProjectile, 1.0);
  slow.Energy = 100.0;  // below pE * ENERGY = 500 eV, and shallower than pX of the range
  p.Cascade.Add(slow);
  SplitAllAt(p, 10.0);
  EXPECT_EQ(p.Cascade.NumberOfElements(), 8);  // three halvings along every line
  EXPECT_EQ(CascadeWeight(p), 1.0);
  for (const Particle& particle : p.Cascade) EXPECT_EQ(particle.BackSplits, -3);

  // Deeper than the threshold, or fast: no split.
  for (const auto& [depth, energy] : {std::pair{60.0, 100.0}, std::pair{10.0, 600.0}}) {
    p.Cascade.DeleteAll();
    Particle particle = MovingAt(1, depth, kProjectile, 1.0);
    particle.Energy = energy;
    p.Cascade.Add(particle);
    p.Step.Current = particle;
    SplitRareEvent(p, depth);
    EXPECT_EQ(p.Cascade.NumberOfElements(), 1) << depth << " " << energy;
  }
}

TEST_F(MainLoopTest, OneStepCanSplitBackwardAndForward) {
  Parameters& p = Prepare("RareEvent 1\npE 0.5\npX 0.5\nENERGY 1000.0\n");
  Hist& hist = p.Histograms[1];
  hist.DepthMax = 100.0;
  hist.SplitDepths[1] = 5.0;
  Particle particle = MovingAt(1, 10.0, kProjectile, 1.0);
  particle.Energy = 100.0;
  p.Cascade.Add(particle);
  p.Step.Current = particle;
  SplitRareEvent(p, 10.0);
  EXPECT_EQ(p.Cascade.NumberOfElements(), 3);
  EXPECT_EQ(CascadeWeight(p), 1.0);
  EXPECT_EQ(Head(p.Cascade).Weight, 0.25);
}

// --- Steps that end before the partner search ------------------------------------------

TEST_F(MainLoopTest, RecoilAtTheHeadEndsTheTrajectoryAtLevelOne) {
  Parameters& p = Prepare("");
  p.Cascade.Add(MovingAt(3, 20.0, kSecondaryProj, 1.0));
  p.Cascade.Add(MovingAt(1, 30.0, kProjectile, 1.0));  // behind it: dropped as well
  EXPECT_FALSE(FollowStep(p));
  EXPECT_EQ(p.Cascade.NumberOfElements(), 0);
  EXPECT_EQ(p.FinalList.NumberOfElements(), 0);
}

TEST_F(MainLoopTest, BeyondMaxDepthParticlesAreNotFollowed) {
  for (const char* level : {"1", "2"}) {
    Parameters& p = Prepare(std::string("MaxDepth 100.0\nLevelOfSimulation ") + level + "\n");
    p.Cascade.Add(MovingAt(1, 100.5, kProjectile, 0.5));
    EXPECT_TRUE(FollowStep(p));
    if (std::string(level) == "2") {
      // A recoil crossing the limit also finishes as an ion not followed.
      p.Cascade.Add(MovingAt(3, 250.0, kSecondaryProj, 0.5));
      EXPECT_TRUE(FollowStep(p));
    }
    EXPECT_EQ(p.Cascade.NumberOfElements(), 0);
    for (const Particle& particle : p.FinalList) {
      EXPECT_EQ(particle.Status, kIonNotFollowed);
      EXPECT_GT(p.TargetOrientation.ProjectX(particle.Abs), p.MaxDepth);
    }
    EXPECT_EQ(p.FinalList.NumberOfElements(), std::string(level) == "2" ? 2 : 1);
  }
}

// --- Collection ------------------------------------------------------------------------

Particle Finished(int atom, double depth, int status, double weight, uint32_t collisions,
                  double path, double time) {
  Particle particle = MovingAt(atom, depth, status, weight);
  particle.Collisions = collisions;
  particle.PathLength = path;
  particle.Time = time;
  return particle;
}

TEST_F(MainLoopTest, CollectIonWritesOneLinePerFinishedIon) {
  Parameters& p = Prepare("Projectiles 1 2 0.0\n");
  p.FinalList.Add(Finished(1, 123.4, kImplantedIon, 0.5, 10, 200.0, 2e-13));
  p.FinalList.Add(Finished(3, 50.0, kInterstitial, 0.5, 3, 40.0, 5e-13));  // a recoil
  p.FinalList.Add(Finished(2, -8.0, kBackScattered, 0.25, 30, 60.0, 1e-13));
  p.Damage.kpTotal = 6.0;
  CapturedCout output;
  EXPECT_EQ(CollectIon(p, report_), 2u);
  // Depth and path in nm; the time is the latest of the trajectory so far.
  EXPECT_EQ(
      output.Text(),
      "      1        12.3400   0.5000000000        20.0000            2e-13 \n"
      "      1        -0.8000   0.2500000000         6.0000            5e-13 BACK SCATTERED\n");
  EXPECT_EQ(p.Counters.TotalCollisions, 40u);
  EXPECT_EQ(p.Counters.IonPathSum, 260.0L);
  ASSERT_EQ(p.Histograms[1].Points.NumberOfElements(), 1);
  EXPECT_EQ(*p.Histograms[1].Points.begin(), Vector(123.4, 0.5, 123.4));
  ASSERT_EQ(p.IonLists[2].Ions.NumberOfElements(), 1);
  EXPECT_EQ(p.IonLists[2].Ions.begin()->X, -8.0);
  EXPECT_EQ(p.IonLists[2].Ions.begin()->Weight, 0.25);
  // Damage events per path through matter of 5e22 at/cm^3, over all particles' paths.
  EXPECT_DOUBLE_EQ(p.Counters.Sigma0Mean, 6.0 / (300.0 * 5e22 * 1e-8));
  EXPECT_EQ(p.Damage.kpTotal, 0.0);
  EXPECT_EQ(p.Counters.TrajectoryPathSum, 0.0);
  // The file stays open between ions; it is complete once the collection has ended.
  EndSurvivingDefects();
  EXPECT_EQ(testing::ReadWholeFile(p.OutputDir + "/DDBC_1D.dat"), "0.000000\n");

  // The second trajectory adds no damage: the running mean halves.
  p.FinalList.DeleteAll();
  p.FinalList.Add(Finished(1, 10.0, kOutsideIon, 0.5, 1, 10.0, 1e-14));
  CapturedCout more;
  EXPECT_EQ(CollectIon(p, report_), 3u);
  EXPECT_DOUBLE_EQ(p.Counters.Sigma0Mean, 0.5 * 6.0 / (300.0 * 5e22 * 1e-8));
  EXPECT_THAT(more.Text(), HasSubstr("OUTSIDE ION"));
}

// The per-ion lines are not flushed one by one (a system call each for the master): after a
// simulation's first ion, then at most once a second. Every line is there, in order.
TEST_F(MainLoopTest, IonLinesAreFlushedAfterTheFirstIonThenNowAndThen) {
  Parameters& p = Prepare("");
  FlushCounter counter;
  std::streambuf* saved = std::cout.rdbuf(&counter);
  int flushesAfterFirst = 0;
  for (int ion = 1; ion <= 50; ++ion) {
    p.FinalList.DeleteAll();
    p.FinalList.Add(Finished(1, 10.0 * ion, kImplantedIon, 1.0, 1, 10.0, 0.0));
    CollectIon(p, report_);
    if (ion == 1) flushesAfterFirst = counter.flushes;
  }
  const int flushes = counter.flushes;
  const std::string text = counter.str();
  std::cout.rdbuf(saved);
  EndSurvivingDefects();
  EXPECT_EQ(flushesAfterFirst, 1);
  // Fifty ions take far less than a second here; a stalled machine may add a flush or two.
  EXPECT_LE(flushes, 3);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
  EXPECT_THAT(text.substr(text.rfind('\n', text.size() - 2) + 1), HasSubstr(" 50.0000 "));
}

// A finished ion is placed in the run's own target frame: its depth is the projection on
// the frame's first row, its stored position the projections on the three rows.
TEST_F(MainLoopTest, CollectedPositionsAreInTheRunsTargetFrame) {
  Parameters& p = Prepare("Projectiles 1 2 0.0\n");
  p.TargetOrientation = Rotation(Vector(0, 1, 0), Vector(0, 0, 1), Vector(1, 0, 0));
  Particle ion = Finished(1, 0.0, kImplantedIon, 1.0, 1, 10.0, 0.0);
  ion.Abs = Vector(5.0, 30.0, -2.0);
  p.FinalList.Add(ion);
  CapturedCout quiet;
  CollectIon(p, report_);
  ASSERT_EQ(p.Histograms[1].Points.NumberOfElements(), 1);
  EXPECT_EQ(p.Histograms[1].Points.begin()->x, 30.0);
  ASSERT_EQ(p.IonLists[1].Ions.NumberOfElements(), 1);
  const IonRecord& stored = *p.IonLists[1].Ions.begin();
  EXPECT_EQ(Vector(stored.X, stored.Y, stored.Z), Vector(30.0, -2.0, 5.0));
}

// "DDBC_1D.dat" is kept open between ions: the lines of many ions reach the file in their
// order, whatever the buffering, and a file that cannot be written ends the run with 301
// naming it.
TEST_F(MainLoopTest, SurvivingDefectLinesOfManyIons) {
  Parameters& p = Prepare("");
  std::string expected;
  for (int ion = 1; ion <= 2000; ++ion) {
    p.FinalList.DeleteAll();
    p.Damage.survivingTotal = 0.25 * ion;
    char line[32];
    std::snprintf(line, sizeof line, "%lf\n", 0.25 * ion);
    expected += line;
    CapturedCout quiet;
    CollectIon(p, report_);
  }
  EndSurvivingDefects();
  EXPECT_EQ(testing::ReadWholeFile(p.OutputDir + "/DDBC_1D.dat"), expected);
  p.OutputDir = p.OutputDir + "/no such directory";
  EXPECT_ENDS(CollectIon(p, report_), ::testing::ExitedWithCode(301 % 256),
              "Can't write in .*/no such directory/DDBC_1D.dat");
}

TEST_F(MainLoopTest, ResultsAreRefreshedEveryIntervalPastTheThreshold) {
  Parameters& p = Prepare("REInterval 2\nREThreshold 3\nRareEvent 1\n");
  const std::string profile = p.OutputDir + "/.Histo1D._01";
  std::vector<int> written;
  for (int ion = 1; ion <= 6; ++ion) {
    p.FinalList.DeleteAll();
    p.FinalList.Add(Finished(1, 10.0 * ion, kImplantedIon, 1.0, 1, 10.0 * ion, 0.0));
    CapturedCout quiet;
    CollectIon(p, report_);
    if (FileSize(profile) > 0) {
      written.push_back(ion);
      std::remove(profile.c_str());
    }
  }
  EXPECT_EQ(written, (std::vector<int>{4, 6}));
  EXPECT_GT(FileSize(p.OutputDir + "/.D_Histo1D._01"), 0);
  // The splitting depths now come from the profile: three quarters of the six points
  // (10, 20 ... 60 A) lie before the second depth, so it falls between the fourth and fifth.
  EXPECT_GT(p.Histograms[1].SplitDepths[1], 40.0);
  EXPECT_LE(p.Histograms[1].SplitDepths[1], 50.0);
}

TEST_F(MainLoopTest, NoPeriodicResultsWithoutAnInterval) {
  Parameters& p = Prepare("REInterval 0\nREThreshold 0\n");
  p.FinalList.Add(Finished(1, 10.0, kImplantedIon, 1.0, 1, 10.0, 0.0));
  CapturedCout quiet;
  EXPECT_EQ(CollectIon(p, report_), 2u);
  EXPECT_EQ(FileSize(p.OutputDir + "/.Histo1D._01"), -1);
}

TEST_F(MainLoopTest, ReportAfterTheLastIon) {
  Parameters& p = Prepare("NumberOfImplants 2\nVerbose On\nENERGY 5000.0\n");
  for (const auto& [collisions, path] : {std::pair{10u, 100.0}, std::pair{30u, 300.0}}) {
    p.FinalList.DeleteAll();
    p.FinalList.Add(Finished(1, path, kImplantedIon, p.WEffective, collisions, path, 0.0));
    p.Damage.kpTotal = 1.0;
    CapturedCout quiet;
    CollectIon(p, report_);
  }
  p.Transport.NeighbourSum = 80.0L;
  p.Counters.Rotations = 4;
  CapturedCout output;
  ReportSimulation(p, report_, 1);
  const std::string text = output.Text();
  // 400 A in 40 collisions; 2 partners per collision; 20 collisions per ion.
  EXPECT_THAT(text, HasSubstr("Mean Distance     = 10 (A)\n"));
  EXPECT_THAT(text, HasSubstr("NSimMean          = 2 at/col\n"));
  EXPECT_THAT(text, HasSubstr("NColMean          = 20 col/cascade\n"));
  EXPECT_THAT(text, HasSubstr("RotationMean      = 0.1 rot/total_iterations\n"));
  EXPECT_THAT(text, HasSubstr(" Next parameter is valid only if RareEvent is deactivated\n"
                              "\nSigma_0 = "));
  EXPECT_EQ(FileSize(p.OutputDir + "/.Histo1D.01_01") > 0, true);
  EXPECT_EQ(FileSize(p.OutputDir + "/Ion.01.histo3D.bin") > 0, true);
  EXPECT_EQ(FileSize(p.OutputDir + "/Amorph1D.dat") > 0, true);
  const std::string line = testing::ReadWholeFile("CrossSectionDolsen_vs_Energy");
  EXPECT_THAT(line, ::testing::StartsWith("5000 "));
  EXPECT_EQ(line.back(), '\n');
}

}  // namespace
}  // namespace ruvak
