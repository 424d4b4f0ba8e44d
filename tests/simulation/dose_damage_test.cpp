// The dose acting back on the profile through the damage model: boron at 20 keV along the
// <100> axis of silicon, where the damage that earlier ions leave dechannels later ones.
// With damage constants that let a few percent of the defects survive, a high dose gives a
// shallower profile than a low one; with the default constants (almost nothing survives)
// the dose changes nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "report/single_process.h"
#include "run_fixture.h"
#include "simulation/histograms.h"
#include "simulation/setup.h"

namespace ruvak {
namespace {

using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::WorkingDirectory;

// Surviving fraction exp(0.5 eV / kT) 1.62e-13 1e11 1e-8 = 0.04 in undamaged silicon at
// 300 K, rising with the amorphous fraction.
constexpr char kSurvivingDamage[] =
    "CteB 0.5\nCteC 0.7\nCteD 1.0e-8\nDoseRate 1.0e11\nAmorphizationDensity 4.0e21\n";

struct Profile {
  std::vector<double> depths, weights;  // Angstrom
  double mean = 0.0;                    // Angstrom
  double tail = 0.0;                    // deepest depth at 1e-2 of the peak, Angstrom
  std::string out;
};

// Boron at 20 keV along <100> at the given dose; the final depths and their figures.
Profile AlignedBoron(double dose, const std::string& damage, const std::string& name) {
  char doseLine[64];
  std::snprintf(doseLine, sizeof doseLine, "Dose %g\n", dose);
  const std::string input = std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal +
                            "ENERGY 20000.0\nTemperature 300.0\nRS0 1.85 0.0\nTha 0.0\n"
                            "Phi 0.0\nNumberOfImplants 60\n" +
                            doseLine + damage;
  auto p = ReadRun(input, name);
  static std::string program = "ruvak";
  std::string file = name;
  char* argv[] = {program.data(), file.data(), nullptr};
  Profile profile;
  {
    CapturedCout output;
    RunSimulationsInProcess(*p, 2, argv);
    profile.out = output.Text();
  }
  const Hist& hist = p->Histograms[1];
  double w = 0.0;
  for (const Vector& point : hist.Points) {
    profile.depths.push_back(point.x);
    profile.weights.push_back(point.y);
    w += point.y;
    profile.mean += point.x * point.y;
  }
  profile.mean /= w;
  const double bin = 50.0;  // 5 nm
  std::vector<double> counts(400, 0.0);
  for (size_t i = 0; i < profile.depths.size(); ++i) {
    const int at = std::clamp(static_cast<int>(profile.depths[i] / bin), 0, 399);
    counts[at] += profile.weights[i];
  }
  const double peak = *std::max_element(counts.begin(), counts.end());
  for (int at = 0; at < 400; ++at) {
    if (counts[at] >= 1e-2 * peak) profile.tail = (at + 1) * bin;
  }
  std::printf("# B 20 keV <100>, dose %g: mean depth %.1f nm, 1e-2 of the peak at %.1f nm\n", dose,
              profile.mean / 10, profile.tail / 10);
  return profile;
}

class DoseDamageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({5, 14}); }
  WorkingDirectory directory_;
};

TEST_F(DoseDamageTest, HighDoseDechannelsWhenDefectsSurvive) {
  const Profile low = AlignedBoron(1e13, kSurvivingDamage, "low.in");
  const Profile high = AlignedBoron(1e15, kSurvivingDamage, "high.in");
  EXPECT_LT(high.mean, 0.9 * low.mean);  // 204 -> 141 nm with these seeds
  EXPECT_LT(high.tail, low.tail);
  EXPECT_NE(high.out.find("Surviving defect fraction = 0.0409 (undamaged) to 1 (amorphous) "
                          "at 300 K\n"),
            std::string::npos);
}

TEST_F(DoseDamageTest, DoseChangesNothingWithTheDefaultDamageConstants) {
  const Profile low = AlignedBoron(1e13, "", "low.in");
  const Profile high = AlignedBoron(1e15, "", "high.in");
  EXPECT_EQ(low.depths, high.depths);
  // Only the statistical weight, the dose each trajectory stands for, follows the dose.
  ASSERT_EQ(low.weights.size(), high.weights.size());
  for (size_t i = 0; i < low.weights.size(); ++i) {
    EXPECT_NEAR(high.weights[i] / low.weights[i], 100.0, 1e-9);
  }
  EXPECT_NE(high.out.find("Surviving defect fraction = 1.62e-32 (undamaged) to "),
            std::string::npos);
}

}  // namespace
}  // namespace ruvak
