#include "core/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace ruvak {
namespace {

void ExpectNear(const Vector& actual, const Vector& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Vector, ArithmeticAndProducts) {
  const Vector a(1, 2, 3), b(-4, 5, 0.5);
  EXPECT_EQ(a + b, Vector(-3, 7, 3.5));
  EXPECT_EQ(a - b, Vector(5, -3, 2.5));
  EXPECT_EQ(-a, Vector(-1, -2, -3));
  EXPECT_EQ(a * 2.0, Vector(2, 4, 6));
  EXPECT_EQ(2.0 * a, a * 2.0);
  EXPECT_EQ(a / 2.0, Vector(0.5, 1, 1.5));
  EXPECT_DOUBLE_EQ(Dot(a, b), -4 + 10 + 1.5);
  // The cross product is perpendicular to both factors and anticommutes.
  const Vector c = Cross(a, b);
  EXPECT_NEAR(Dot(c, a), 0.0, 1e-12);
  EXPECT_NEAR(Dot(c, b), 0.0, 1e-12);
  EXPECT_EQ(Cross(b, a), -c);
  EXPECT_EQ(Cross(UnitX, Vector(0, 1, 0)), Vector(0, 0, 1));
  // |a x b|^2 + (a.b)^2 = |a|^2 |b|^2 (Lagrange's identity).
  EXPECT_NEAR(Dot(c, c) + Dot(a, b) * Dot(a, b), Dot(a, a) * Dot(b, b), 1e-10);
  Vector d = a;
  d += b;
  d -= b;
  d *= 3.0;
  d /= 3.0;
  ExpectNear(d, a);
}

TEST(Vector, NormDistanceAndEquality) {
  EXPECT_DOUBLE_EQ(Vector(3, 4, 12).Norm(), 13.0);
  EXPECT_DOUBLE_EQ(Norm(Vector(3, 4, 12)), 13.0);
  EXPECT_DOUBLE_EQ(Distance(Vector(1, 1, 1), Vector(4, 5, 1)), 5.0);
  const Vector point(4, 5, 1);
  EXPECT_DOUBLE_EQ(DistanceTo(Vector(1, 1, 1), &point), 5.0);
  EXPECT_TRUE(Vector(1, 2, 3) == Vector(1, 2, 3));
  EXPECT_TRUE(Vector(1, 2, 3) != Vector(1, 2, 3 + 1e-15));
  EXPECT_EQ(NullVector, Vector(0, 0, 0));
  EXPECT_EQ(UnitX, Vector(1, 0, 0));
  EXPECT_EQ(Vector(), NullVector);
}

TEST(Vector, NormalizationKeepsZeroVector) {
  const Vector zero = Normalize(NullVector);
  EXPECT_EQ(zero, NullVector);
  EXPECT_FALSE(std::isnan(zero.x) || std::isnan(zero.y) || std::isnan(zero.z));
  Vector v(0, -3, 4);
  v.Normalize();
  ExpectNear(v, Vector(0, -0.6, 0.8));
  // Normalisation is exact scaling: a normalised vector has unit length.
  EXPECT_NEAR(Vector(1e-5, -7, 3e4).Normalized().Norm(), 1.0, 1e-15);
}

TEST(Vector, StreamFormat) {
  std::ostringstream out;
  out << Vector(1, 2, 3);
  EXPECT_EQ(out.str(), "(         1,         2,         3 )");
  std::ostringstream precise;
  precise << std::setprecision(3) << Vector(-0.5, 1.0 / 3.0, 1234.5678);
  EXPECT_EQ(precise.str(), "(      -0.5,     0.333,  1.23e+03 )");
}

TEST(Vector, StreamInputReadsThreeNumbersInOrder) {
  std::istringstream in(" 1.5\n-2  3e2 7");
  Vector v;
  in >> v;
  EXPECT_EQ(v, Vector(1.5, -2, 300));
  double rest = 0;
  in >> rest;
  EXPECT_EQ(rest, 7);
}

struct RotationCase {
  const char* name;
  Vector A, B;
  double alpha, beta;
  Vector X, Y, Z;
};

TEST(Rotation, CasesOfTheOrientationKeywords) {
  const double s = std::sin(30 * 3.141592653589793 / 180),
               c = std::cos(30 * 3.141592653589793 / 180);
  const RotationCase cases[] = {
      {"identity keywords give a left-handed frame",
       {1, 0, 0},
       {0, 1, 0},
       0,
       0,
       {1, 0, 0},
       {0, 1, 0},
       {0, 0, -1}},
      {"inputs are normalised, alpha 90 swaps first and third",
       {2, 0, 0},
       {0, 3, 0},
       90,
       0,
       {0, 0, 1},
       {0, 1, 0},
       {1, 0, 0}},
      {"beta turns the first two axes",
       {1, 0, 0},
       {0, 1, 0},
       0,
       30,
       {c, s, 0},
       {-s, c, 0},
       {0, 0, -1}},
      {"B parallel to A: third axis vanishes, second built from both",
       {1, 0, 0},
       {5, 0, 0},
       0,
       30,
       {c + s, 0, 0},
       {c - s, 0, 0},
       {0, 0, 0}},
      {"zero B stays zero", {0, 0, 2}, {0, 0, 0}, 0, 0, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const RotationCase& k : cases) {
    SCOPED_TRACE(k.name);
    const Rotation r(k.A, k.B, k.alpha, k.beta, 0);
    ExpectNear(r.X, k.X);
    ExpectNear(r.Y, k.Y);
    ExpectNear(r.Z, k.Z);
  }
}

TEST(Rotation, ApplyGivesTheThreeProjections) {
  const Rotation r(Vector(1, 1, 0), Vector(-1, 1, 0), 20, 35, 0);
  const Vector v(0.3, -2, 5);
  const Vector mapped = r.Apply(v);
  EXPECT_DOUBLE_EQ(mapped.x, r.ProjectX(v));
  EXPECT_DOUBLE_EQ(mapped.y, r.ProjectY(v));
  EXPECT_DOUBLE_EQ(mapped.z, r.ProjectZ(v));
  EXPECT_DOUBLE_EQ(mapped.x, Dot(r.X, v));
  // Orthonormal keyword axes give orthonormal rows, so lengths are kept; the frame is
  // left-handed (X x Y = -Z).
  EXPECT_NEAR(mapped.Norm(), v.Norm(), 1e-12);
  ExpectNear(Cross(r.X, r.Y), -r.Z);
}

TEST(Rotation, DefaultIsIdentityAndVerbosePrintsAxes) {
  const Rotation identity;
  EXPECT_EQ(identity.Apply(Vector(1, 2, 3)), Vector(1, 2, 3));
  ::testing::internal::CaptureStdout();
  Rotation(Vector(1, 0, 0), Vector(0, 1, 0), 0, 0, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\n Axe X (         1,         0,         0 )\n"
            " Axe Y (         0,         1,         0 )\n"
            " Axe Z (         0,         0,        -1 )\n");
  ::testing::internal::CaptureStdout();
  Rotation(Vector(1, 0, 0), Vector(0, 1, 0), 0, 0, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace ruvak
