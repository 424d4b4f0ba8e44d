#include "simulation/histograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>

#include "simulation/run_state.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

TEST(HistInitialize, LevelsFollowTheOrdersOfMagnitude) {
  struct Case {
    int rareEvent;
    int levels;
  };
  // log2(10) = 3.32 halvings of the weight per order of magnitude, truncated.
  const Case cases[] = {{0, 0}, {1, 3}, {2, 6}, {3, 9}, {6, 19}};
  for (const Case& c : cases) {
    Hist hist;
    hist.Initialize(c.rareEvent, 600.0, 1e14);
    EXPECT_EQ(hist.Levels, c.levels) << "RareEvent " << c.rareEvent;
    EXPECT_EQ(hist.RareEvent, c.rareEvent);
    EXPECT_EQ(hist.Dose, 1e14);
    EXPECT_EQ(hist.DepthMax, 1.0);
    EXPECT_EQ(hist.DepthMin, 0.0);
    // Evenly spaced up to the depth limit.
    for (int i = 0; i < c.levels; ++i) {
      EXPECT_DOUBLE_EQ(hist.SplitDepths[i], 600.0 * (i + 1) / c.levels);
    }
  }
}

TEST(HistInitializeDeathTest, TooManyLevelsOrNegativeRareEventStop) {
  Hist hist;
  EXPECT_ENDS(hist.Initialize(7, 1e10, 1e13), ::testing::ExitedWithCode(402 % 256),
              "^# Error: Hist::Initialize, Max number of orders of magnitude reached\n$");
  EXPECT_ENDS(hist.Initialize(-1, 1e10, 1e13), ::testing::ExitedWithCode(402 % 256),
              "^# Error: Hist::Initialize, RareEvent < 0\n$");
}

TEST(HistInitialize, EmptiesPointsAndProfiles) {
  Hist hist;
  hist.Initialize(1, 100.0, 1e13);
  hist.AddPoint(10.0, 1.0, 10.0);
  hist.Recompute();
  hist.Initialize(1, 100.0, 1e13);
  EXPECT_EQ(hist.Points.NumberOfElements(), 0);
  for (int k = 0; k <= kHistogramBins; ++k) {
    EXPECT_EQ(hist.Profile[k], 0.0);
    EXPECT_EQ(hist.SplitProfile[k], 0.0);
  }
}

// A small set of points with known bins: depth maximum 200 A, so a bin is 2 A wide.
class RecomputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hist.Initialize(0, 1e10, 1e14);
    hist.AddPoint(3.0, 0.5, 3.0);      // bin 1
    hist.AddPoint(3.9, 0.25, 3.9);     // bin 1
    hist.AddPoint(51.0, 1.0, 51.0);    // bin 25
    hist.AddPoint(200.0, 2.0, 200.0);  // DepthMax itself: bin 100
    hist.AddPoint(-4.0, 0.125, 0.0);   // in front of the surface
    hist.Recompute();
  }
  Hist hist;
};

TEST_F(RecomputeTest, ExtremesAndTotals) {
  EXPECT_EQ(hist.DepthMax, 200.0);
  EXPECT_EQ(hist.DepthMin, -4.0);
  EXPECT_EQ(hist.SplitMax, 200.0);
  EXPECT_EQ(hist.RealIons, 0.5 + 0.25 + 1.0 + 2.0 + 0.125);
  EXPECT_EQ(hist.FrontWeight, 0.125);
}

TEST_F(RecomputeTest, BinsHoldTheirWeightsAndTheEndPointIsInBin100) {
  EXPECT_EQ(hist.Profile[1], 0.75);
  EXPECT_EQ(hist.Profile[25], 1.0);
  EXPECT_EQ(hist.Profile[100], 2.0);
  double inside = 0.0;
  for (int k = 0; k < kHistogramBins; ++k) inside += hist.Profile[k];
  // The point at DepthMax and the point in front are not in bins 0..99.
  EXPECT_EQ(inside, 1.75);
  EXPECT_EQ(hist.SplitProfile[1], 0.75);
  EXPECT_EQ(hist.SplitProfile[25], 1.0);
  EXPECT_EQ(hist.SplitProfile[100], 2.0);
  EXPECT_EQ(hist.SplitProfile[0], 0.0);  // the front point adds no splitting weight
}

TEST_F(RecomputeTest, ErrorIsWeightOverRootOfPointsAndHugeWhenEmpty) {
  EXPECT_DOUBLE_EQ(hist.ProfileError[1], 0.75 / std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(hist.ProfileError[25], 1.0);
  EXPECT_EQ(hist.ProfileError[0], 1e10);
  EXPECT_EQ(hist.ProfileError[50], 1e10);
  EXPECT_EQ(hist.ProfileError[99], 1e10);
}

TEST(HistRecompute, PointsOnlyAtOrInFrontOfTheSurfaceStayInsideTheBins) {
  // DepthMax and SplitMax are 0: the points at the surface share the first bin.
  Hist hist;
  hist.Initialize(0, 1e10, 1e13);
  hist.AddPoint(0.0, 1.0, 0.0);
  hist.AddPoint(-2.0, 0.5, -2.0);
  hist.AddPoint(0.0, 0.25, 0.0);
  hist.Recompute();
  EXPECT_EQ(hist.DepthMax, 0.0);
  EXPECT_EQ(hist.SplitMax, 0.0);
  EXPECT_EQ(hist.Profile[0], 1.25);
  EXPECT_EQ(hist.SplitProfile[0], 1.25);
  EXPECT_EQ(hist.FrontWeight, 0.5);
  EXPECT_EQ(hist.RealIons, 1.75);
}

TEST(HistRecompute, SplittingVariableOutsideItsRangeIsKeptInTheBins) {
  // Path length as splitting variable: a point with a longer path than any other lands in
  // bin 100, a negative value in bin 0.
  Hist hist;
  hist.Initialize(0, 1e10, 1e13);
  hist.AddPoint(10.0, 1.0, 40.0);
  hist.AddPoint(5.0, 1.0, -1.0);
  hist.Recompute();
  EXPECT_EQ(hist.SplitMax, 40.0);
  EXPECT_EQ(hist.SplitProfile[100], 1.0);
  EXPECT_EQ(hist.SplitProfile[0], 1.0);
}

TEST(HistRecompute, NoPointsGivesAnEmptyProfile) {
  Hist hist;
  hist.Initialize(0, 1e10, 1e13);
  hist.Recompute();
  EXPECT_EQ(hist.RealIons, 0.0);
  EXPECT_EQ(hist.DepthMax, 0.0);
  EXPECT_EQ(hist.DepthMin, 1e10);
  EXPECT_EQ(hist.ProfileError[0], 1e10);
}

TEST(HistSetSplitDepths, NoLevelsChangesNothing) {
  Hist hist;
  hist.Initialize(0, 1e10, 1e13);
  for (int n = 0; n < 10; ++n) hist.AddPoint(n, 1.0, n);
  hist.Recompute();
  hist.SplitDepths[0] = 123.0;
  hist.SetSplitDepths();
  EXPECT_EQ(hist.SplitDepths[0], 123.0);
}

TEST(HistSetSplitDepths, AllWeightInTheFirstBinGivesMinusOneBin) {
  Hist hist;
  hist.Initialize(2, 1e10, 1e13);
  for (int n = 0; n < 20; ++n) hist.AddPoint(0.1, 1.0, 0.1);
  hist.AddPoint(50.0, 0.0, 50.0);  // sets the range, carries no weight
  hist.Recompute();
  hist.SetSplitDepths();
  ASSERT_EQ(hist.Levels, 6);
  for (int i = 0; i < hist.Levels; ++i) EXPECT_DOUBLE_EQ(hist.SplitDepths[i], -50.0 / 100);
}

TEST(HistSetSplitDepths, WeightsNotPointCountsDecide) {
  // Three quarters of the weight in one point: the first threshold (half the weight) lies
  // one bin before it, the second (three quarters) is only passed by the end point,
  // which is in bin 100 and never summed.
  Hist hist;
  hist.Initialize(1, 1e10, 1e13);
  hist.AddPoint(10.0, 3.0, 10.0);
  hist.AddPoint(90.0, 1.0, 90.0);
  hist.Recompute();
  hist.SetSplitDepths();
  ASSERT_EQ(hist.Levels, 3);
  EXPECT_DOUBLE_EQ(hist.SplitDepths[0], (11 - 1) * 90.0 / 100);
  EXPECT_DOUBLE_EQ(hist.SplitDepths[1], (100 - 1) * 90.0 / 100);
  EXPECT_DOUBLE_EQ(hist.SplitDepths[2], (100 - 1) * 90.0 / 100);
}

TEST(HistSetSplitDepths, QuantilesOfAnExponentialTail) {
  // Points at the quantiles of an exponential distribution of decay length L: the weight
  // beyond depth d is exp(-d/L), so level i (1/2^(i+1) of the weight beyond it) lies at
  // (i+1) L ln 2. The threshold is placed one bin before the bin holding the quantile.
  const double L = 50.0;
  const int N = 20000;
  Hist hist;
  hist.Initialize(2, 1e10, 1e13);
  for (int n = 0; n < N; ++n) {
    double depth = -L * std::log(1.0 - (n + 0.5) / N);
    hist.AddPoint(depth, 1.0, depth);
  }
  hist.Recompute();
  hist.SetSplitDepths();
  ASSERT_EQ(hist.Levels, 6);
  double bin = hist.SplitMax / 100;
  for (int i = 0; i < hist.Levels; ++i) {
    double quantile = (i + 1) * L * std::log(2.0);
    EXPECT_GT(hist.SplitDepths[i], quantile - 2 * bin - 1e-6) << "level " << i;
    EXPECT_LE(hist.SplitDepths[i], quantile - bin + 1e-6) << "level " << i;
  }
}

TEST(RunRecords, EveryAllowedElementNumberHasItsRecords) {
  auto run = std::make_unique<RunState>();
  EXPECT_EQ(std::size(run->Histograms), static_cast<size_t>(kMaxAtoms + 1));
  EXPECT_EQ(std::size(run->IonLists), static_cast<size_t>(kMaxAtoms + 1));
  Hist& last = run->Histograms[kMaxAtoms];
  last.Initialize(1, 100.0, 1e13);
  last.AddPoint(5.0, 1.0, 5.0);
  EXPECT_EQ(last.Points.NumberOfElements(), 1);

  IonList& ions = run->IonLists[kMaxAtoms];
  AddIon(ions, 1.0, 2.0, 3.0, 0.5, 7.0);
  AddIon(ions, 4.0, 5.0, 6.0, 0.25, 8.0);
  ASSERT_EQ(ions.Ions.NumberOfElements(), 2);
  const IonRecord& second = *ions.Ions.Last();
  EXPECT_EQ(second.X, 4.0);
  EXPECT_EQ(second.Y, 5.0);
  EXPECT_EQ(second.Z, 6.0);
  EXPECT_EQ(second.Weight, 0.25);
  EXPECT_EQ(second.PathLength, 8.0);
}

// Two runs in one process keep their records apart: what one collects is not seen by the
// other.
TEST(RunRecords, EachRunHasItsOwn) {
  auto first = std::make_unique<RunState>();
  auto second = std::make_unique<RunState>();
  first->Histograms[1].AddPoint(5.0, 1.0, 5.0);
  AddIon(first->IonLists[1], 1.0, 2.0, 3.0, 0.5, 7.0);
  EXPECT_EQ(second->Histograms[1].Points.NumberOfElements(), 0);
  EXPECT_EQ(second->IonLists[1].Ions.NumberOfElements(), 0);
}

}  // namespace
}  // namespace ruvak
