#include "simulation/damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/test_support.h"

namespace ruvak {
namespace {

DamageSettings DefaultSettings() {
  return DamageSettings{100.0, 1, 0.06, 0.8, 4.99e21 * 1e-24, 0.15, 15.0, -1, "", 1e11, 1.0, false};
}

TEST(SurvivingFraction, AnnealingCasesAtRoomTemperature) {
  struct Case {
    double cte_b, cte_d, amorphous, expected;
  };
  const Case cases[] = {
      {1e-21, 1e-30, 0.0, 1.62e-32}, {1e-21, 1e-30, 1.0, 9.40e-21}, {1.0, 1e-30, 0.0, 1.035e-15},
      {1.0, 1e-30, 1.0, 6.0e-4},     {0.5, 1e-10, 0.0, 4.09e-4},    {0.5, 1e-10, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    DamageProfile profile;
    profile.CteB = c.cte_b;
    profile.CteD = c.cte_d;
    EXPECT_NEAR(SurvivingFraction(profile, c.amorphous, 300.0) / c.expected, 1.0, 0.01)
        << "CteB " << c.cte_b << " o " << c.amorphous;
  }
}

TEST(SurvivingFraction, ZeroOrNegativeTemperatureTakesTheCap) {
  DamageProfile profile;
  EXPECT_EQ(SurvivingFraction(profile, 0.0, 0.0), 1.0);
  EXPECT_EQ(SurvivingFraction(profile, 0.5, -10.0), 1.0);
  EXPECT_LT(SurvivingFraction(profile, 0.0, 1e-3), 1.0 + 1e-15);
}

TEST(VarHist, ExtensionKeepsTheIntegral) {
  VarHist histogram;
  for (int bin = 0; bin < kVarHistBins; ++bin) histogram.values[bin] = static_cast<float>(bin % 7);
  double before = 0.0;
  for (float value : histogram.values) before += value * histogram.width;
  Extend(histogram, 0.0f, 15.2f);
  double after = 0.0;
  for (float value : histogram.values) after += value * histogram.width;
  EXPECT_NEAR(after, before, 1e-4 * before);
  EXPECT_FLOAT_EQ(histogram.width, 0.152f);
  // A narrower range is not a growth: nothing changes.
  const VarHist copy = histogram;
  Extend(histogram, 0.0f, 5.0f);
  EXPECT_EQ(histogram.max, copy.max);
}

TEST(AddDamage, DeepDepositExtendsTheRangeAndLandsInBin98) {
  DamageProfile profile;
  InitDamage(profile, DefaultSettings());
  AddDamage(profile, 15.0, 5.0, 'I', 1.0, 0.0);
  EXPECT_FLOAT_EQ(profile.accumulated.max, 15.2f);
  EXPECT_GT(profile.accumulated.values[98], 0.0f);
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    if (bin != 98) {
      EXPECT_EQ(profile.accumulated.values[bin], 0.0f);
    }
  }
}

TEST(AddDamage, CountsOfTheDepositRules) {
  // Level 1: a 5 eV deposit into a 10 cubic-Angstrom bin with cut-off 0.15 counts as 1.5 eV.
  DamageProfile level1;
  InitDamage(level1, DefaultSettings());
  AddDamage(level1, 1.0, 5.0, 'I', 1.0, 300.0);
  EXPECT_NEAR(level1.kpTotal, 1.5 * 0.8 / 30.0, 1e-8);
  // Other levels: a displaced atom counts as its weight times the displacement energy.
  DamageProfile level2;
  DamageSettings settings = DefaultSettings();
  settings.LevelOfSimulation = 2;
  InitDamage(level2, settings);
  AddDamage(level2, 1.0, 123.0, 'B', 1.0, 300.0);
  EXPECT_NEAR(level2.kpTotal, 0.4, 1e-12);
  // Negative depths deposit nothing but still count as events.
  AddDamage(level2, -1.0, 123.0, 'B', 1.0, 300.0);
  EXPECT_NEAR(level2.kpTotal, 0.4, 1e-12);
  EXPECT_EQ(level2.eventCount, 2);
}

TEST(AddDamage, SaturatedBinStaysAtTheAmorphizationDensity) {
  DamageProfile profile;
  DamageSettings settings = DefaultSettings();
  settings.LevelOfSimulation = 2;
  InitDamage(profile, settings);
  profile.CteD = 1.0;  // every defect survives
  for (int deposit = 0; deposit < 200; ++deposit) AddDamage(profile, 5.0, 1e4, 'I', 1.0, 300.0);
  const int bin = BinOf(profile.accumulated, 5.0);
  EXPECT_NEAR(profile.accumulated.values[bin], profile.AmorphizationDensity, 1e-9);
  const double before = profile.survivingTotal;
  AddDamage(profile, 5.0, 1e4, 'I', 1.0, 300.0);
  EXPECT_NEAR(profile.accumulated.values[bin], profile.AmorphizationDensity, 1e-9);
  EXPECT_NEAR(profile.survivingTotal, before, 1e-5 * before);
  EXPECT_TRUE(AmorphousAt(profile, 5.0, 0.999));
  EXPECT_FALSE(AmorphousAt(profile, 1.0, 0.001));
}

// The next simulation keeps the damage unless it asks for an undamaged target, which
// clears the profile and the exchange.
TEST(InitDamage, AnUndamagedStartClearsTheProfileAndTheExchange) {
  for (bool undamaged : {false, true}) {
    DamageProfile profile;
    DamageSettings settings = DefaultSettings();
    InitDamage(profile, settings);
    profile.CteD = 1.0;
    for (int deposit = 0; deposit < 20; ++deposit) AddDamage(profile, 5.0, 1e3, 'I', 1.0, 300.0);
    const int bin = BinOf(profile.accumulated, 5.0);
    const float before = profile.accumulated.values[bin];
    ASSERT_GT(before, 0.0f);
    settings.simulationIndex = 1;
    settings.undamaged = undamaged;
    InitDamage(profile, settings);
    EXPECT_EQ(profile.accumulated.values[bin], undamaged ? 0.0f : before) << undamaged;
    if (undamaged) {
      EXPECT_EQ(profile.factor.values[bin], 1.0f);
      EXPECT_EQ(profile.increment.values[bin], 0.0f);
    }
  }
}

TEST(AddDamage, ComposedExchangeEqualsDirectDeposits) {
  // With CteC = 0 the surviving fraction does not depend on the bin, so composing deposits
  // into factor and increment and applying them once reproduces the direct updates.
  DamageSettings settings = DefaultSettings();
  settings.LevelOfSimulation = 2;
  DamageProfile direct, worker, owner;
  for (DamageProfile* profile : {&direct, &worker, &owner}) {
    InitDamage(*profile, settings);
    profile->CteC = 0.0;
    profile->CteD = 1e13;  // a surviving fraction of order 0.1
  }
  std::mt19937 draw(7);
  std::uniform_real_distribution<double> depth(0.0, 9.9), energy(10.0, 5000.0);
  for (VarHist* start : {&direct.accumulated, &owner.accumulated, &worker.accumulated}) {
    for (int bin = 0; bin < kVarHistBins; ++bin) start->values[bin] = 1e-4f * (bin % 5);
  }
  for (int deposit = 0; deposit < 300; ++deposit) {
    const double d = depth(draw), e = energy(draw);
    AddDamage(direct, d, e, 'I', 1.0, 300.0);
    AddDamage(worker, d, e, 'I', 1.0, 300.0);
  }
  MergeExchange(owner, worker.factor, worker.increment);
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    EXPECT_NEAR(owner.accumulated.values[bin], direct.accumulated.values[bin],
                1e-5 * direct.accumulated.values[bin] + 1e-12)
        << "bin " << bin;
  }
}

TEST(WriteAmorph, RoundTripThroughPreviousDamageFile) {
  testing::TempDir dir;
  DamageProfile written;
  written.outputDir = dir.path();
  InitDamage(written, DefaultSettings());
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    written.accumulated.values[bin] = 1e-5f * static_cast<float>(bin);
  }
  WriteAmorph(written);
  const std::string text = testing::ReadWholeFile(dir.File("Amorph1D.dat"));
  EXPECT_EQ(text.substr(0, 12), "# 0 10 0.1\n0");
  EXPECT_NE(text.find("\n0.01 1e-05 "), std::string::npos);
  EXPECT_NE(text.find("\n0.99 "), std::string::npos);
  EXPECT_NE(text.find("# Distance(nm) defects/A^3  percentage_of_amorphization\n"),
            std::string::npos);

  DamageProfile read;
  DamageSettings settings = DefaultSettings();
  settings.previousDamageFile = dir.File("Amorph1D.dat");
  ::testing::internal::CaptureStdout();
  InitDamage(read, settings);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "# Reading (" + dir.File("Amorph1D.dat") + ")\n");
  EXPECT_FLOAT_EQ(read.accumulated.width, 0.1f);
  EXPECT_FLOAT_EQ(read.factor.max, 10.0f);
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    EXPECT_NEAR(read.accumulated.values[bin], written.accumulated.values[bin], 1e-10);
  }
}

TEST(InitDamageDeathTest, MissingPreviousDamageFile) {
  DamageProfile profile;
  DamageSettings settings = DefaultSettings();
  settings.previousDamageFile = "/nonexistent/Amorph1D.dat";
  EXPECT_ENDS(InitDamage(profile, settings), ::testing::ExitedWithCode(300 % 256),
              "# I can't open \\(/nonexistent/Amorph1D.dat\\)");
}

}  // namespace
}  // namespace ruvak
