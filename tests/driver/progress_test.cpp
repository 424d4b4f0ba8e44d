// What a person watching a run sees: the status line's numbers and the summary's range
// statistics against a direct calculation.

#include "driver/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "core/atom.h"
#include "report/run_summary.h"
#include "simulation/parameters.h"

namespace ruvak {
namespace {

TEST(Progress, FormatDuration) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0.0, "0:00"},         {59.4, "0:59"},    {59.6, "1:00"},
      {284.0, "4:44"},       {3599.0, "59:59"}, {3600.0, "1:00:00"},
      {90061.0, "25:01:01"}, {-5.0, "0:00"},    {NAN, "0:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(Progress, StatusLine) {
  struct Case {
    int k, n;
    uint32_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      // 12000 ions in 38.7 s: 310 ions/s, 88000 to go in 284 s.
      {1, 2, 12000, 100000, 12000.0 / 310.0,
       "simulation 1/2 · ions 12000/100000 · 310 ions/s · elapsed 0:39 · ETA 4:44"},
      {2, 2, 0, 50, 0.0, "simulation 2/2 · ions 0/50 · - ions/s · elapsed 0:00 · ETA -"},
      {1, 1, 3, 10, 2.0, "simulation 1/1 · ions 3/10 · 1.5 ions/s · elapsed 0:02 · ETA 0:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.k, c.n, c.done, c.total, c.seconds), c.line);
}

// Weighted mean and standard deviation of the implanted depths, and the fractions of the
// weight that left through either surface; rare-event copies carry weights below 1.
TEST(Progress, TallyMomentsAndFractions) {
  struct Ion {
    int status;
    double depth;
    double weight;
  } ions[] = {
      {kImplantedIon, 100.0, 1.0},   {kImplantedIon, 300.0, 0.5}, {kImplantedIon, 300.0, 0.5},
      {kImplantedIon, 500.0, 2.0},   {kBackScattered, -3.0, 1.0}, {kOutsideIon, 2e9, 0.5},
      {kIonNotFollowed, 800.0, 0.5},
  };
  IonTally tally;
  for (const Ion& ion : ions) tally.Add(ion.status, ion.depth, ion.weight);
  // Implanted weight 4: mean (100 + 300 + 1000) / 4 = 350; second moment
  // (1e4 + 9e4 + 5e5) / 4 = 150000, variance 150000 - 122500 = 27500.
  EXPECT_DOUBLE_EQ(tally.ProjectedRange(), 350.0);
  EXPECT_NEAR(tally.Straggle(), std::sqrt(27500.0), 1e-9);
  EXPECT_DOUBLE_EQ(tally.weight, 6.0);
  EXPECT_DOUBLE_EQ(tally.backscattered / tally.weight, 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(tally.transmitted / tally.weight, 0.5 / 6.0);

  const IonTally empty;
  EXPECT_EQ(empty.ProjectedRange(), 0.0);
  EXPECT_EQ(empty.Straggle(), 0.0);
}

// The summary after a simulation gives, below each element's range, the figures the run
// summary recorded: lateral straggle, peak and, with a background, the junction depth.
TEST(Progress, SummaryShowsTheProcessFigures) {
  auto p = std::make_unique<Parameters>();
  p->Atoms.Add(Atom("B", 11.009, 5, 1480.0));
  p->ProjectileCount = 1;
  p->Projectiles[0] = 1;
  p->OutputDir = "Drun.in";
  IonTally tallies[kMaxAtoms + 1];
  RunSummary recorded;
  auto summary = [&] {
    std::ostringstream out;
    WriteSimulationSummary(out, *p, recorded, tallies);
    return out.str();
  };
  // A simulation that collected no ion was not recorded: no figures.
  EXPECT_EQ(summary().find("lateral"), std::string::npos);
  SimulationResult simulation;
  simulation.number = 1;
  ElementResult boron;
  boron.atom = 1;
  boron.lateralStraggle.value = 123.4;  // Angstrom
  boron.peak = {30.5, 1.2e19};
  boron.junctionDepthNm = 80.25;
  simulation.elements.push_back(boron);
  recorded.simulations.push_back(simulation);
  const std::string figures = "#      lateral straggle 12.34 nm, peak 1.2e+19 cm-3 at 30.50 nm";
  EXPECT_NE(summary().find(figures + "\n#   results in Drun.in/"), std::string::npos) << summary();
  p->Background = 1e16;
  EXPECT_NE(summary().find(figures + ", junction depth 80.25 nm at 1e+16 cm-3\n"),
            std::string::npos)
      << summary();
}

}  // namespace
}  // namespace ruvak
