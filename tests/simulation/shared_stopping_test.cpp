// The electron-gas stopping shared between path and collisions ("ChannelStopping 1"): random
// material must get the gas's random stopping back, whatever the share.
//
// The checks are independent of how the tables are made: the collision law is summed over
// the impact parameters random material offers (N 2 pi p dp atoms per Angstrom) by a
// quadrature of its own, and the random stopping is compared with the density model averaged
// over random points of the cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/random.h"
#include "run_fixture.h"
#include "simulation/setup.h"

namespace ruvak {
namespace {

using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;

class SharedStoppingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({5, 14}); }

  Parameters& Prepare(const std::string& keywords) {
    p_ = ReadRun(std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal +
                 "ENERGY 10000.0\nRS0 1.85 0.0\nChannelStopping 1\n" + keywords);
    CapturedCout quiet;
    SetUpRun(*p_, 2, run_test::Arguments("run.in"), IonWork::kFollows);
    SetUpSimulation(*p_, SimulationAt(*p_, 0), 0);
    return *p_;
  }

  WorkingDirectory directory_;
  std::unique_ptr<Parameters> p_;
};

TEST_F(SharedStoppingTest, RandomMaterialGetsTheGasStoppingBackWhateverTheShare) {
  for (const char* share : {"0.05", "0.15", "0.3"}) {
    Parameters& p = Prepare(std::string("NonLocalShare ") + share + "\n");
    ASSERT_NE(p.Shared, nullptr);
    SharedStopping& shared = *p.Shared;
    const double atoms = p.TargetLayers.crystals[0].AtomicDensity() * 1e-24;  // per A^3
    const double radius = p.InteractionRadius;
    for (double energy : {2000.0, 10000.0, 50000.0}) {
      const double gas = shared.RandomStopping(5, 11.009, energy, 0);
      const double f = shared.PathFraction(energy);
      EXPECT_GT(f, 0.0);
      EXPECT_LT(f, 1.0);
      EXPECT_NEAR(shared.Path(5, 11.009, energy, 3.0, 0), 3.0 * f * gas, 1e-12 * gas);
      // One Angstrom of random material: N 2 pi p dp silicon atoms at each impact parameter.
      double collisions = 0.0;
      constexpr double kStep = 1e-4;
      for (double b = 0.5 * kStep; b < radius; b += kStep) {
        collisions += atoms * 2.0 * kPi * b * kStep * shared.Collision(5, 11.009, 14, b, energy, 0);
      }
      EXPECT_NEAR(collisions + f * gas, gas, 1e-4 * gas) << share << " at " << energy << " eV";
    }
  }
}

TEST_F(SharedStoppingTest, RandomStoppingIsTheDensityModelAveragedOverTheCell) {
  Parameters& p = Prepare("");
  const Crystal& crystal = p.TargetLayers.crystals[0];
  const EDT& density = crystal.DensityTable();
  const Vector cell = crystal.LatticeParameter();
  RandomState random;
  InitRandom(random, 1802, 9373);
  constexpr int kPoints = 20000;
  const double velocity = std::sqrt(kVelocitySquaredPerEnergy * 10000.0 / 11.009);
  double sum = 0.0;
  for (int n = 0; n < kPoints; ++n) {
    const Vector point(cell.x * Uniform(random), cell.y * Uniform(random),
                       cell.z * Uniform(random));
    const double rs =
        std::cbrt(kThreeOverFourPi / density.DensityAt(point)) * kAngstrom / kBohrRadiusMetres;
    sum += ModelStopping(velocity, 5, rs, p.Models);
  }
  const double sampled = sum / kPoints;
  // The sample's own spread is about 1 %; the table's grid of the cell is finer than that.
  EXPECT_NEAR(p.Shared->RandomStopping(5, 11.009, 10000.0, 0), sampled, 0.03 * sampled);
}

}  // namespace
}  // namespace ruvak
