// A layer of another lattice above a crystal: the crystal below must be the same crystal.
//
// A layer 0.1 A thick holds no atom an ion can feel, so whatever its lattice, its kind or its
// elements, the ions below it must run as they run in the bare crystal. Phosphorus along the
// normal of (110) silicon channels deep, which makes the figures sensitive to any data of the
// upper layer (its cell, its sites, the ion's place in its lattice) leaking into the lower.
// And at the level of a single step: an ion that has come down into the silicon is offered
// the silicon's own lattice sites, never sites of the lattice it came from; nor, after a step
// for which the damage feedback turned the lattice, sites of the turned one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "report/single_process.h"
#include "run_fixture.h"
#include "simulation/mainloop.h"
#include "simulation/setup.h"
#include "transport/final_status.h"

namespace ruvak {
namespace {

using run_test::Arguments;
using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;

constexpr char kElements[] =
    "Atom P 15 30.974 1480.0\n"
    "Atom Si 14 28.086 645.0\n"
    "Atom O 8 15.999 400.0\n";

constexpr char kSiliconLattice[] =
    "LatticeParameter 5.431 5.431 5.431\n"
    "XTal 2 6 0.00 0.00 0.00 15.0\n"
    "XTal 2 6 0.25 0.25 0.25 15.0\n";

// Silicon's diamond lattice with another cell edge.
std::string DiamondLattice(const char* edge) {
  return std::string("LatticeParameter ") + edge + " " + edge + " " + edge +
         "\nXTal 2 6 0.00 0.00 0.00 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n";
}

// Beta-cristobalite silica, drawn to random orientations: the screen oxide of the examples.
constexpr char kAmorphousOxide[] =
    "Amorphous 2\n"
    "LatticeParameter 7.16 7.16 7.16\n"
    "XTal 2 6 0.000 0.000 0.000 15.0\nXTal 2 6 0.250 0.250 0.250 15.0\n"
    "XTal 3 6 0.125 0.125 0.125 20.0\nXTal 3 6 0.125 0.875 0.875 20.0\n"
    "XTal 3 6 0.875 0.125 0.875 20.0\nXTal 3 6 0.875 0.875 0.125 20.0\n";

// (110) silicon, phosphorus along the normal; under `first` (0.1 A thick) when given.
std::string ChannellingInput(const std::string& first, int ions, const std::string& extra = "") {
  std::string input = kElements;
  if (first.empty()) {
    input += std::string(kSiliconLattice) + "XMin 0.0\nXMax 1.0e9\nRS0 1.85 0.0\n";
  } else {
    input += first + "XMin 0.0\nXMax 0.1\nNextLayer\n" + kSiliconLattice +
             "XMin 0.1\nXMax 1.0e9\nRS0 1.85 1.85 0.0\n";
  }
  return input + "ABC 1 1 0\nFLAT 0 0 1\nProjectiles 1 0.0\nENERGY 10000.0\nTha 0.0\n" +
         "Phi 0.0\nDivergence 0.3\nTemperature 300.0\nDose 1e13\nNumberOfImplants " +
         std::to_string(ions) + "\n" + extra;
}

// The depths (Angstrom) at which the phosphorus ions came to rest.
std::vector<double> RestingDepths(const std::string& input, const std::string& name) {
  auto p = ReadRun(input, name);
  {
    CapturedCout quiet;
    RunSimulationsInProcess(*p, 2, Arguments(name));
  }
  std::vector<double> depths;
  for (const Vector& point : p->Histograms[1].Points) depths.push_back(point.x);
  std::sort(depths.begin(), depths.end());
  return depths;
}

// The mean depth and the share of the ions that stop beyond 250 nm, the deep channelled
// ones, each with its standard error (the mean's from the spread, the share's binomial). The
// share stands for the tail: the depth at 1e-2 of the peak would need far more ions than a
// test can afford.
struct Figures {
  double mean, meanError, tail, tailError;
};

Figures FiguresOf(const std::vector<double>& depths) {
  constexpr double kDeepChannelled = 2500.0;  // Angstrom
  const double n = static_cast<double>(depths.size());
  double sum = 0.0, squares = 0.0, deep = 0.0;
  for (double x : depths) {
    sum += x;
    if (x > kDeepChannelled) deep += 1.0;
  }
  const double mean = sum / n;
  for (double x : depths) squares += (x - mean) * (x - mean);
  const double share = deep / n;
  return {mean, std::sqrt(squares / (n - 1.0) / n), share, std::sqrt(share * (1.0 - share) / n)};
}

class LayerInterfaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({8, 14, 15}); }
  WorkingDirectory directory_;
};

TEST_F(LayerInterfaceTest, AThinFirstLayerOfAnyLatticeLeavesTheCrystalBelowAsItIs) {
  constexpr int kIons = 200;
  const Figures bare = FiguresOf(RestingDepths(ChannellingInput("", kIons), "bare.in"));
  std::printf("# bare (110) Si: mean %.1f +- %.1f nm, beyond 250 nm %.3f +- %.3f\n", bare.mean / 10,
              bare.meanError / 10, bare.tail, bare.tailError);
  struct Case {
    const char* name;
    std::string layer;
  };
  const Case cases[] = {
      {"the same lattice", kSiliconLattice},
      {"a larger cell (5.5 A)", DiamondLattice("5.5")},
      {"a smaller cell (4.9 A)", DiamondLattice("4.9")},
      {"a much larger cell, amorphous (7.16 A)", "Amorphous 2\n" + DiamondLattice("7.16")},
      {"the amorphous oxide", kAmorphousOxide},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "first" + std::to_string(++k) + ".in";
    const Figures under = FiguresOf(RestingDepths(ChannellingInput(c.layer, kIons), name));
    std::printf("# under %s: mean %.1f +- %.1f nm, beyond 250 nm %.3f +- %.3f\n", c.name,
                under.mean / 10, under.meanError / 10, under.tail, under.tailError);
    EXPECT_LT(std::fabs(under.mean - bare.mean), 4.0 * std::hypot(under.meanError, bare.meanError))
        << c.name;
    EXPECT_LT(std::fabs(under.tail - bare.tail), 4.0 * std::hypot(under.tailError, bare.tailError))
        << c.name;
  }
}

// True when `site` (crystal frame, Angstrom) is a site of silicon's diamond lattice with its
// origin at the absolute origin: four times its coordinates in cells are integers of one
// parity, summing to 0 (modulo 4) on the face-centred sub-lattice and to 3 on the shifted one.
// The crystal lays out its basis with the third fractional coordinate mirrored, so the
// shifted sub-lattice sits at (1/4, 1/4, -1/4).
bool OnSiliconLattice(const Vector& site) {
  const double u[3] = {4.0 * site.x / 5.431, 4.0 * site.y / 5.431, -4.0 * site.z / 5.431};
  long n[3];
  for (int a = 0; a < 3; ++a) {
    n[a] = std::lround(u[a]);
    if (std::fabs(u[a] - static_cast<double>(n[a])) > 1e-6) return false;
  }
  const long parity = n[0] & 1;
  if ((n[1] & 1) != parity || (n[2] & 1) != parity) return false;
  const long sum = ((n[0] + n[1] + n[2]) % 4 + 4) % 4;
  return parity == 0 ? sum == 0 : sum == 3;
}

TEST_F(LayerInterfaceTest, AnIonInTheLowerLayerIsOfferedOnlyTheSitesOfItsLattice) {
  // Without vibrations the sites offered are the ideal ones; (100) so that the crystal frame
  // is the target frame.
  const std::string layers = std::string(kElements) + DiamondLattice("7.16") +
                             "XMin 0.0\nXMax 0.1\nNextLayer\n" + kSiliconLattice +
                             "XMin 0.1\nXMax 1.0e9\nRS0 1.85 1.85 0.0\n";
  auto p = ReadRun(layers + "Projectiles 1 0.0\nENERGY 10000.0\nTherm Off\nNumberOfImplants 1\n");
  CapturedCout quiet;
  SetUpRun(*p, 2, Arguments("run.in"), IonWork::kFollows);
  SetUpSimulation(*p, SimulationAt(*p, 0), 0);
  ASSERT_EQ(p->CurrentLayerState.index, 0);

  // An ion that has just crossed into the silicon, still carrying its place in the upper
  // layer's lattice.
  const Vector cell(7.16, 7.16, 7.16);
  Particle ion(Site(1, 0, NullVector, 0, 1.0));
  ion.Abs = Vector(403.7, 1.3, -2.9);
  ion.Org = ion.Abs;
  ion.R = LatticeRelative(ion.Abs, cell, cell * 0.5);
  ion.Dir = Normalize(Vector(1.0, 0.21, 0.13));
  ion.Energy = 10000.0;
  ion.Ghi = p->GhiLimit;
  ion.Status = kProjectile;
  ion.Weight = 1.0;
  p->Cascade.InsertAt(1, ion);

  int offered = 0;
  for (int step = 0; step < 40 && p->Cascade.NumberOfElements() != 0; ++step) {
    if (Head(p->Cascade).Status != kProjectile) break;
    ASSERT_TRUE(FollowStep(*p));
    EXPECT_EQ(p->CurrentLayerState.index, 1);
    for (const Vector& site : p->NearSites) {
      EXPECT_TRUE(OnSiliconLattice(site)) << "step " << step << ": " << site;
      ++offered;
    }
    for (const Vector& site : p->Transport.StruckSites) {
      EXPECT_TRUE(OnSiliconLattice(site)) << "step " << step << ": struck " << site;
    }
  }
  EXPECT_GT(offered, 10);
}

TEST_F(LayerInterfaceTest, AfterADamageStepTheIonIsBackInTheLatticeItLeft) {
  // The damage feedback turns the lattice for one step around the site nearest to the ion,
  // which is as often one of the second basis atom as of the first. Once the step is over
  // and the damage gone, the ion must meet the crystal's own sites again, not those of a
  // lattice moved onto the site the turn was centred on.
  auto p = ReadRun(std::string(kElements) + kSiliconLattice +
                   "XMin 0.0\nXMax 1.0e9\nRS0 1.85 0.0\nProjectiles 1 0.0\nENERGY 10000.0\n"
                   "Tha 7.0\nTherm Off\nNumberOfImplants 12\n");
  CapturedCout quiet;
  SetUpRun(*p, 2, Arguments("run.in"), IonWork::kFollows, PlotWindows::kNone);
  SetUpSimulation(*p, SimulationAt(*p, 0), 0);
  // Damage everywhere, twice the amorphisation density (every step is amorphous) or a
  // vanishing share of it (none is). The few defects the ion adds do not matter.
  VarHist& damage = p->Damage.accumulated;
  damage.min = 0.0f;
  damage.max = 1e6f;
  damage.width = 1e4f;
  damage.Fill(2.0f);
  constexpr double kAlwaysAmorphous = 1.0, kNeverAmorphous = 1e30;
  int cycles = 0, offered = 0;
  for (int ion = 0; ion < 12; ++ion) {
    StartIon(*p);
    p->Damage.AmorphizationDensity = kAlwaysAmorphous;
    const uint32_t before = p->Counters.Rotations;
    int step = 0;
    for (; step < 200 && p->Counters.Rotations == before; ++step) {
      if (Head(p->Cascade).Status != kProjectile) break;
      ASSERT_TRUE(FollowStep(*p));
    }
    if (p->Counters.Rotations == before) continue;
    ++cycles;
    p->Damage.AmorphizationDensity = kNeverAmorphous;
    for (int after = 0; after < 30 && p->Cascade.NumberOfElements() != 0; ++after) {
      if (Head(p->Cascade).Status != kProjectile) break;
      ASSERT_TRUE(FollowStep(*p));
      for (const Vector& site : p->NearSites) {
        EXPECT_TRUE(OnSiliconLattice(site)) << "ion " << ion << ", step " << after << ": " << site;
        ++offered;
      }
    }
  }
  EXPECT_GE(cycles, 8);
  EXPECT_GT(offered, 100);
}

}  // namespace
}  // namespace ruvak
