// An amorphous layer built from a lattice (kind 2) against the slowing-down of the ion by
// nuclear collisions alone. Without electronic stopping, the path an ion runs before it stops
// follows from the target's composition and atomic density and the nuclear stopping cross
// section: the continuous slowing-down path R = integral dE / (sum_i N_i S_n,i(E)), here with
// the ZBL universal nuclear stopping (the potential the collision tables are built from),
// summed over the elements by Bragg's rule. The mean path of the simulated ions must agree
// with it in silicon and in silica, whose lattice has atoms of two kinds: the short
// silicon-oxygen bond (1.55 A) made the turned lattice offer atoms where the ion had just
// flown, and boron ran about half the path it should. The random medium (kind 3), which
// knows only the composition and density, is the control.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "simulation/mainloop.h"
#include "simulation/setup.h"

namespace ruvak {
namespace {

using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;

constexpr char kElements[] =
    "Atom B 5 11.009 1480.0\n"
    "Atom Si 14 28.086 645.0\n"
    "Atom O 8 15.999 400.0\n";

constexpr char kSilicon[] =
    "LatticeParameter 5.431 5.431 5.431\n"
    "XTal 2 6 0.00 0.00 0.00 15.0\n"
    "XTal 2 6 0.25 0.25 0.25 15.0\n";

// Ideal beta-cristobalite: 8 silicon and 16 oxygen atoms in a cube of 7.16 A (2.2 g/cm^3).
constexpr char kSilica[] =
    "LatticeParameter 7.16 7.16 7.16\n"
    "XTal 2 6 0.000 0.000 0.000 15.0\nXTal 2 6 0.250 0.250 0.250 15.0\n"
    "XTal 3 6 0.125 0.125 0.125 20.0\nXTal 3 6 0.125 0.875 0.875 20.0\n"
    "XTal 3 6 0.875 0.125 0.875 20.0\nXTal 3 6 0.875 0.875 0.125 20.0\n";

// Atoms per cubic Angstrom of one element, with its atomic number and mass.
struct Component {
  double density, z, mass;
};

// ZBL universal nuclear stopping cross section of boron on one element, eV A^2.
double NuclearStopping(double energy, const Component& target) {
  constexpr double z1 = 5.0, m1 = 11.009;
  const double screening = std::pow(z1, 0.23) + std::pow(target.z, 0.23);
  // Reduced energy (energy in keV).
  const double eps =
      32.53 * target.mass * energy * 1e-3 / (z1 * target.z * (m1 + target.mass) * screening);
  const double reduced =
      eps <= 30.0 ? std::log(1.0 + 1.1383 * eps) /
                        (2.0 * (eps + 0.01321 * std::pow(eps, 0.21226) + 0.19593 * std::sqrt(eps)))
                  : std::log(eps) / (2.0 * eps);
  // 8.462e-15 eV cm^2 per unit of reduced stopping, 1e16 A^2 per cm^2.
  return 8.462e-15 * 1e16 * z1 * target.z * m1 * reduced / ((m1 + target.mass) * screening);
}

// The continuous slowing-down path from `energy` to `threshold` eV, Angstrom (midpoint rule
// in ln E).
double SlowingDownPath(double energy, double threshold, const std::vector<Component>& target) {
  constexpr int kSteps = 4000;
  const double lo = std::log(threshold), hi = std::log(energy);
  double path = 0.0;
  for (int i = 0; i < kSteps; ++i) {
    const double e = std::exp(lo + (hi - lo) * (i + 0.5) / kSteps);
    double stopping = 0.0;
    for (const Component& c : target) stopping += c.density * NuclearStopping(e, c);
    path += e * (hi - lo) / kSteps / stopping;
  }
  return path;
}

class AmorphousRangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({5, 8, 14}); }

  // Mean path (Angstrom) and its standard error of the boron ions that came to rest.
  struct Paths {
    double mean, error;
    int ions;
  };
  Paths MeanPath(const std::string& layer, int kind, int ions) {
    auto p = ReadRun(std::string(kElements) + "Amorphous " + std::to_string(kind) + "\n" + layer +
                     "XMin 0.0\nXMax 1.0e9\nRS0 1.85 0.0\nElectronicStopping Off\n"
                     "Projectiles 1 0.0\nENERGY 10000.0\nTemperature 300.0\nDose 1e13\n"
                     "NumberOfImplants " +
                     std::to_string(ions) + "\n");
    CapturedCout quiet;
    std::string program = "ruvak", input = "run.in";
    char* argv[] = {program.data(), input.data(), nullptr};
    SetUpRun(*p, 2, argv, IonWork::kFollows, PlotWindows::kNone);
    SetUpSimulation(*p, SimulationAt(*p, 0), 0);
    std::vector<double> paths;
    for (int ion = 0; ion < ions; ++ion) {
      FollowIon(*p);
      for (const Particle& particle : p->FinalList) {
        if (particle.Status == kImplantedIon) paths.push_back(particle.PathLength);
      }
    }
    double sum = 0.0, squares = 0.0;
    for (double x : paths) sum += x;
    const double n = static_cast<double>(paths.size());
    const double mean = sum / n;
    for (double x : paths) squares += (x - mean) * (x - mean);
    return {mean, std::sqrt(squares / (n - 1.0) / n), static_cast<int>(paths.size())};
  }

  WorkingDirectory directory_;
};

TEST_F(AmorphousRangeTest, NuclearPathFollowsTheSlowingDownOfTheComposition) {
  constexpr double kSiliconDensity = 8.0 / (5.431 * 5.431 * 5.431);
  constexpr double kSilicaCell = 7.16 * 7.16 * 7.16;
  const std::vector<Component> silicon = {{kSiliconDensity, 14.0, 28.086}};
  const std::vector<Component> silica = {{8.0 / kSilicaCell, 14.0, 28.086},
                                         {16.0 / kSilicaCell, 8.0, 15.999}};
  struct Case {
    const char* name;
    const char* layer;
    int kind;
    const std::vector<Component>* target;
  } cases[] = {
      {"amorphous silicon, turned lattice", kSilicon, 2, &silicon},
      {"amorphous silica, turned lattice", kSilica, 2, &silica},
      {"amorphous silica, random medium", kSilica, 3, &silica},
  };
  constexpr int kIons = 120;
  // The threshold below which a particle stops (the default ThresholdEnergy).
  constexpr double kThreshold = 10.0;
  for (const Case& c : cases) {
    const Paths simulated = MeanPath(c.layer, c.kind, kIons);
    const double expected = SlowingDownPath(10000.0, kThreshold, *c.target);
    std::printf("# %s: mean path %.0f +- %.0f A (%d ions), slowing-down path %.0f A\n", c.name,
                simulated.mean, simulated.error, simulated.ions, expected);
    ASSERT_GT(simulated.ions, kIons * 9 / 10) << c.name;
    // A few per cent for the model (straggling, the interaction radius, short-range order)
    // and three standard errors for the sample.
    EXPECT_NEAR(simulated.mean / expected, 1.0, 0.05 + 3.0 * simulated.error / expected) << c.name;
  }
}

}  // namespace
}  // namespace ruvak
