#include "report/profile2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.h"

namespace ruvak {
namespace {

// A 2-D grid of 10 A bins: depths -100..400 A, lateral -500..500 A.
Profile2DGrid Grid() {
  Profile2DGrid grid;
  grid.depthMin = -100.0;
  grid.depthBin = 10.0;
  grid.depths = 50;
  grid.lateralMin = -500.0;
  grid.lateralBin = 10.0;
  grid.laterals = 100;
  return grid;
}

TEST(Profile2DTest, TheBinnedIonsHoldTheDoseOfTheEntryWindow) {
  // Ions of equal weight at known places; two of them outside the grid (a backscattered one
  // in front of it and one beyond its side) still count towards the total.
  IonList ions;
  const double points[][2] = {{50, 0}, {55, 3}, {150, -200}, {-50, 100}, {-300, 0}, {50, 900}};
  for (const auto& point : points) AddIon(ions, point[0], point[1], 0.0, 0.5, 10.0);
  const double dose = 1e14, width = 1000.0;
  const Profile2D profile = BinProfile2D(ions, Grid(), dose, width);
  double atoms = 0.0;  // per Angstrom along the edge
  for (double c : profile.concentration) atoms += c * 10.0 * 10.0 / kAreaPerVolumeToPerCm;
  // Four of the six ions are in the grid: 4/6 of the dose over the window's width.
  EXPECT_NEAR(atoms, dose * width * 4.0 / 6.0, 1e-9 * dose * width);
  EXPECT_GT(profile.At(15, 50), 0.0);  // depth 50-60 A, lateral 0-10 A: two ions
  EXPECT_DOUBLE_EQ(profile.At(15, 50), 2.0 * profile.At(25, 30));
}

TEST(Profile2DTest, TheSpreadUnderTheEdgeIsWhereAnErrorFunctionFallsToOnePercent) {
  // The lateral profile of a straight edge in a uniform beam with lateral straggle s:
  // c(y) = c0 erfc(-y / (s sqrt 2)) / 2, which falls to 1e-2 c0 at y = -2.3263 s.
  Profile2D profile;
  profile.grid = Grid();
  profile.concentration.assign(50 * 100, 0.0);
  const double s = 60.0;
  for (int j = 0; j < 100; ++j) {
    profile.concentration[20 * 100 + j] =
        1e20 * 0.5 * std::erfc(-profile.LateralAt(j) / (s * std::sqrt(2.0)));
  }
  const std::vector<int> open = OpenColumns(profile, 500.0);
  ASSERT_FALSE(open.empty());
  EXPECT_GE(profile.LateralAt(open.front()), 500.0 / 3.0);
  EXPECT_EQ(OpenPeakRow(profile, open), 20);
  EXPECT_NEAR(LateralSpreadUnderEdge(profile, 20, open, 1e-2), 2.3263 * s, 10.0);
  // A row that never falls that far has no spread, nor has an empty one.
  EXPECT_TRUE(std::isnan(LateralSpreadUnderEdge(profile, 20, open, 1e-20)));
  EXPECT_TRUE(std::isnan(LateralSpreadUnderEdge(profile, 30, open, 1e-2)));
}

TEST(Profile2DTest, TheOpenAreaIsTheMiddleThirdOfTheOpening) {
  Profile2D profile;
  profile.grid = Grid();
  const std::vector<int> open = OpenColumns(profile, 300.0);
  ASSERT_EQ(open.size(), 10u);
  EXPECT_DOUBLE_EQ(profile.LateralAt(open.front()), 105.0);
  EXPECT_DOUBLE_EQ(profile.LateralAt(open.back()), 195.0);
}

}  // namespace
}  // namespace ruvak
