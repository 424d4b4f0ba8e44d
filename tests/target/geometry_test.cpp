#include "target/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ruvak {
namespace {

// A mask 500 A thick over y < 0 on a wafer 0-1e4 A: the mask, the wafer, and the gas in
// front of both and over the opening.
Geometry MaskOverWafer() {
  Geometry g;
  g.planar = false;
  g.regions = {{-500, 0, -kUnbounded, 0, 0}, {0, 1e4, -kUnbounded, kUnbounded, 1}};
  return g;
}

TEST(GeometryTest, LocateIsStrictOnEveryFace) {
  const Geometry g = MaskOverWafer();
  struct Case {
    double depth, lateral;
    int region;
  };
  const Case cases[] = {
      {-250, -10, 0},         {-250, 10, kNoRegion},  // the mask, and the gas over the opening
      {100, -10, 1},          {100, 1e6, 1},          // the wafer under both
      {-600, -10, kNoRegion},                         // in front of the mask
      {-250, 0, kNoRegion},   {0, -10, kNoRegion},    // on the mask's side face and under it
      {-500, -10, kNoRegion},                         // on its top face
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.Locate(c.depth, c.lateral), c.region) << c.depth << " " << c.lateral;
  }
}

TEST(GeometryTest, EntryDistanceOfStraightPaths) {
  const Region mask{-500, 0, -kUnbounded, 0, 0};
  const double c = std::cos(0.3), s = std::sin(0.3);
  struct Case {
    double depth, lateral, depthStep, lateralStep;
    double expected;
  };
  const Case cases[] = {
      {-600, -10, 1, 0, 100},         // down onto the top face
      {-250, 50, 0, -1, 50},          // sideways onto the side face
      {-250, -10, 1, 0, 0},           // inside: entered at once
      {-600, 10, 1, 0, kUnbounded},   // down past the side face, over the opening
      {-600, 100, c, -s, 100 / s},    // slanting in through the side face
      {-600, 10, c, -s, 100 / c},     // slanting in through the top face
      {-250, 10, 0, 1, kUnbounded},   // away from it
      {-500, 10, 0, -1, kUnbounded},  // along the plane of its top face: touches only
      {100, -10, -1, 0, 100},         // up from below into its bottom face
  };
  for (const Case& k : cases) {
    const double d = EntryDistance(mask, k.depth, k.lateral, k.depthStep, k.lateralStep);
    if (k.expected == kUnbounded) {
      EXPECT_EQ(d, kUnbounded) << k.depth << " " << k.lateral;
    } else {
      EXPECT_NEAR(d, k.expected, 1e-9 * std::fabs(k.expected) + 1e-12)
          << k.depth << " " << k.lateral;
    }
  }
}

TEST(GeometryTest, NextCrossingTakesTheNearestOtherRegion) {
  const Geometry g = MaskOverWafer();
  // From the gas over the opening, straight down: the wafer, 300 A on.
  Crossing next = g.NextCrossing(-300, 20, 1, 0, kNoRegion);
  EXPECT_EQ(next.region, 1);
  EXPECT_DOUBLE_EQ(next.distance, 300);
  // Leaving the mask sideways and down at 45 degrees: the wafer, not the mask it leaves.
  const double h = std::sqrt(0.5);
  next = g.NextCrossing(-100, 0.5, h, h, 0);
  EXPECT_EQ(next.region, 1);
  EXPECT_NEAR(next.distance, 100 / h, 1e-9);
  // Up and away over the opening: nothing.
  next = g.NextCrossing(-300, 20, -1, 0.1, kNoRegion);
  EXPECT_EQ(next.region, kNoRegion);
  EXPECT_EQ(next.distance, kUnbounded);
}

TEST(GeometryTest, AMaskCoversOneSideOfTheEdgeOrBothSidesOfAWindow) {
  for (double window : {0.0, 400.0}) {
    Geometry g;
    g.regions = {{-500, 0, -kUnbounded, kUnbounded, 0}, {0, 1e4, -kUnbounded, kUnbounded, 1}};
    AddMask(g, 0, window);
    EXPECT_FALSE(g.planar);
    EXPECT_EQ(g.Locate(-250, -10), 0);
    EXPECT_EQ(g.Locate(-250, 10), kNoRegion);
    EXPECT_EQ(g.Locate(100, 10), 1);
    const int beyond = g.Locate(-250, 600);
    if (window > 0.0) {
      ASSERT_EQ(g.Count(), 3);
      EXPECT_EQ(beyond, 2);
      EXPECT_EQ(g.regions[2].layer, 0);  // the mask's material on the far side too
    } else {
      EXPECT_EQ(beyond, kNoRegion);
    }
  }
}

}  // namespace
}  // namespace ruvak
