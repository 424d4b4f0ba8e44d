#include "transport/kinematics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "transport_fixture.h"

namespace ruvak {
namespace {

using namespace transport_test;

struct Collision {
  Particle Q;
  Particle P;
  double xmin;
};

// Silicon moving along `dir` from lattice position `from` meets a silicon atom at `at`.
Collision Collide(CollisionRecord& record, const Vector& from, const Vector& dir, const Vector& at,
                  double energy = 1000.0, int mover = kSilicon, double xmin = 1e10) {
  Collision c{Mover(mover, energy, from, from, dir), SiliconPartner(at), xmin};
  BinaryCollision(record, c.Q, c.P, c.xmin);
  return c;
}

void ExpectNear(const Vector& a, const Vector& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(BinaryCollision, HeadOnEqualMassesTakesTheWholeMomentum) {
  auto record = ConstantRecord({-0.3, 0.2, 0.9, 0.0, 1.0});
  const Collision c = Collide(*record, Vector(0, 0, 0), UnitX, Vector(2, 0, 0), 500.0);
  EXPECT_EQ(c.P.ImpactParameter, 0.0);
  EXPECT_DOUBLE_EQ(c.P.Energy, 1.0);  // a fraction, not eV
  ExpectNear(c.P.Dir, UnitX);         // k = 1 along the path: nothing left for the mover
  EXPECT_DOUBLE_EQ(c.P.Ghi, 1.7);     // xi + x_p
  EXPECT_DOUBLE_EQ(c.xmin, 1.7);
  ExpectNear(c.P.R, Vector(2.2, 0, 0));  // shifted by x_t along the path
  ExpectNear(c.Q.R, Vector(1.7, 0, 0));  // at the collision point
  EXPECT_DOUBLE_EQ(c.Q.Energy, 0.0);
  EXPECT_EQ(c.Q.ImpactParameter, 0.0);
  EXPECT_EQ(c.P.PartnerEnergy, 0.0);
  // The record keeps the inputs of the collision.
  EXPECT_EQ(record->element1, kSilicon);
  EXPECT_EQ(record->element2, kSilicon);
  EXPECT_DOUBLE_EQ(record->E, 500.0);
  EXPECT_DOUBLE_EQ(record->xi, 2.0);
  EXPECT_DOUBLE_EQ(record->p, 0.0);
  ExpectNear(record->delta, Vector(2, 0, 0));
  EXPECT_EQ(record->accumulatedEnergy, 0.0);
}

TEST(BinaryCollision, MomentumRatioFollowsTheMasses) {
  // Boron hitting silicon head-on and giving it a quarter of its energy:
  // k = sqrt(0.25 * 28.0855 / 11.009).
  auto record = ConstantRecord({0.0, 0.0, 1.0, 0.75, 0.25});
  const Collision c = Collide(*record, Vector(0, 0, 0), UnitX, Vector(1.5, 0, 0), 800.0, kBoron);
  const double k = std::sqrt(0.25 * kSiliconMass / kBoronMass);
  ExpectNear(c.P.Dir, Vector(k, 0, 0));
  EXPECT_DOUBLE_EQ(c.Q.Energy, 600.0);
  EXPECT_DOUBLE_EQ(c.P.Energy, 0.25);
}

// The recoil leaves at angle arccos(cos_recoil) from the path, in the plane of the path and
// the partner, on the partner's side.
TEST(BinaryCollision, RecoilDirectionLiesInTheCollisionPlane) {
  const Vector dir = Normalize(Vector(1, 2, 3));
  const Vector at(1.2, 2.1, 2.9);
  for (double cosine : {0.95, 0.5, 0.0, -0.3}) {
    SCOPED_TRACE(cosine);
    auto record = ConstantRecord({-0.1, 0.05, cosine, 0.6, 0.4});
    const Collision c = Collide(*record, Vector(0, 0, 0), dir, at);
    const Vector u = Normalize(c.P.Dir);
    const Vector side = at - Dot(at, dir) * dir;  // towards the partner, across the path
    EXPECT_NEAR(Norm(c.P.Dir), std::sqrt(0.4), 1e-12);
    EXPECT_NEAR(Dot(u, dir), cosine, 1e-12);
    EXPECT_NEAR(Dot(u, Cross(dir, side)), 0.0, 1e-12);
    EXPECT_GT(Dot(u, side), 0.0);
    EXPECT_NEAR(c.P.ImpactParameter, Norm(side), 1e-12);
    EXPECT_NEAR(c.P.Ghi, Dot(at, dir) - 0.1, 1e-12);
  }
}

TEST(BinaryCollision, RightAngleRecoilIsPerpendicularToThePath) {
  auto record = ConstantRecord({0.0, 0.0, 0.0, 0.5, 0.5});
  const Collision c = Collide(*record, Vector(0, 0, 0), UnitX, Vector(2, 0.5, 0));
  ExpectNear(Normalize(c.P.Dir), Vector(0, 1, 0));
}

TEST(BinaryCollision, RecoilCosineIsClampedToItsRange) {
  struct Case {
    double tabulated;
    Vector expected;  // unit recoil direction for a partner at (2, 0.5, 0) on the x path
  };
  for (const Case& k : {Case{1.0000001, UnitX}, Case{-1.5, Vector(-1, 0, 0)}}) {
    SCOPED_TRACE(k.tabulated);
    auto record = ConstantRecord({0.0, 0.0, k.tabulated, 0.5, 0.5});
    const Collision c = Collide(*record, Vector(0, 0, 0), UnitX, Vector(2, 0.5, 0));
    EXPECT_FALSE(std::isnan(c.P.Dir.x));
    ExpectNear(Normalize(c.P.Dir), k.expected);
  }
}

TEST(BinaryCollision, PartnerBehindCollidesJustAhead) {
  auto record = ConstantRecord({-0.2, 0.0, 0.6, 0.5, 0.5});
  const Collision c = Collide(*record, Vector(0, 0, 0), UnitX, Vector(-1, 0.5, 0));
  EXPECT_DOUBLE_EQ(c.P.ImpactParameter, 0.5);  // from the true distance along the path
  EXPECT_DOUBLE_EQ(c.P.Ghi, 1e-5 - 0.2);       // from xi = 1e-5
  EXPECT_DOUBLE_EQ(record->xi, 1e-5);
  // Recoil direction from xi = 1e-5: (c - xi s / p) along the path plus (s / p) Delta.
  const double s = 0.8, p = 0.5, k = std::sqrt(0.5);
  ExpectNear(c.P.Dir, k * ((0.6 - 1e-5 * s / p) * UnitX + (s / p) * Vector(-1, 0.5, 0)));
}

TEST(BinaryCollision, RecoilShiftNeverFallsBelowTheTolerance) {
  auto record = ConstantRecord({0.0, -0.5, 0.5, 0.5, 0.5});
  const Collision c = Collide(*record, Vector(0, 0, 0), UnitX, Vector(2, 0.5, 0));
  EXPECT_DOUBLE_EQ(c.P.R.x, 2.0 + kTransportTolerance);
}

TEST(BinaryCollision, RunningMinimumOfTheCollisionDistance) {
  auto record = ConstantRecord({-0.25, 0.0, 0.5, 0.5, 0.5});
  struct Case {
    double before, after;
  };
  for (const Case& k : {Case{1e10, 1.75}, Case{1.0, 1.0}, Case{1.75, 1.75}}) {
    const Collision c =
        Collide(*record, Vector(0, 0, 0), UnitX, Vector(2, 0.5, 0), 1000.0, kSilicon, k.before);
    EXPECT_DOUBLE_EQ(c.xmin, k.after);
    EXPECT_LE(c.P.Ghi, 2.0);  // never beyond the closest approach
  }
}

TEST(BinaryCollision, TinyMomentumComponentsBecomeZero) {
  auto record = ConstantRecord({0.0, 0.0, 1.0, 0.0, 1.0});
  const Vector dir = Normalize(Vector(1, 0, 1e-6));
  const Collision c = Collide(*record, Vector(0, 0, 0), dir, 2.0 * dir);
  EXPECT_EQ(c.P.Dir.z, 0.0);
  EXPECT_EQ(c.P.Dir.y, 0.0);
  EXPECT_NEAR(c.P.Dir.x, 1.0, 1e-12);
}

// Each component on its own: below the tolerance in magnitude (either sign, either zero)
// it becomes +0; at the tolerance and beyond, and a NaN, it stays as it is.
TEST(DropTinyComponents, OnlyComponentsBelowTheToleranceBecomeZero) {
  const double tolerance = kTransportTolerance;
  const double below = std::nextafter(tolerance, 0.0);
  struct Case {
    double in;
    bool dropped;
  } cases[] = {{0.5 * tolerance, true},
               {-0.5 * tolerance, true},
               {below, true},
               {-below, true},
               {-0.0, true},
               {tolerance, false},
               {-tolerance, false},
               {1.0, false},
               {-2e-5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const Vector out = DropTinyComponents(Vector(c.in, 1.0, c.in));
    if (c.dropped) {
      EXPECT_EQ(out.x, 0.0);
      EXPECT_FALSE(std::signbit(out.x));
    } else {
      EXPECT_EQ(out.x, c.in);
    }
    EXPECT_EQ(out.y, 1.0);
    EXPECT_EQ(out.z, out.x);
  }
  EXPECT_TRUE(std::isnan(DropTinyComponents(Vector(std::nan(""), 0, 0)).x));
}

// A partner straight ahead on an oblique path: |Delta|^2 - xi^2 is a rounding error that
// can fall below zero; the impact parameter is then 0, not the square root of a negative
// number (which would end the run as "beyond the tables").
TEST(BinaryCollision, PartnerStraightAheadHasZeroImpactParameter) {
  auto record = ConstantRecord({0.0, 0.0, 0.3, 0.5, 0.5});
  int negative = 0;
  for (int i = 1; i <= 200; ++i) {
    const Vector dir = Normalize(Vector(1.0, 0.01 * i, 0.37 + 0.003 * i));
    const Vector at = (1.0 + 0.013 * i) * dir;
    const double xi = Dot(at, dir);
    if (Dot(at, at) - xi * xi < 0.0) ++negative;
    const Collision c = Collide(*record, Vector(0, 0, 0), dir, at);
    ASSERT_FALSE(std::isnan(c.P.ImpactParameter)) << i;
    ASSERT_LT(c.P.ImpactParameter, 1e-7) << i;
    ExpectNear(Normalize(c.P.Dir), dir, 1e-5);  // head-on: along the path
  }
  EXPECT_GT(negative, 0);  // the case does occur
}

// With the real boron-silicon tables, at table nodes (between them the bilinear
// interpolation of the angle and of the energies drifts apart by up to a few per cent):
// the mover's energy fraction left by momentum conservation, |dir - k u|^2, equals the
// tabulated e_projectile / E as far as each node conserves energy and momentum.
TEST(BinaryCollision, MomentumBalanceAgreesWithTheTabulatedEnergies) {
  CollisionRecord& record = RealRecord();
  double worst = 0.0;
  for (int iE : {6, 18, 30, 42, 54}) {      // 31.6 eV to 316 keV
    for (int iS : {3, 6, 9, 13, 18, 23}) {  // 0.01 to 3 Angstrom
      const double energy = kEnergyGrid[iE];
      const double p = kImpactGrid[iS];
      const Vector dir = Normalize(Vector(1, 0.2, -0.1));
      const Vector side = Normalize(Cross(dir, Vector(0, 0, 1)));
      const Vector at = 2.0 * dir + p * side;
      const Collision c = Collide(record, Vector(0, 0, 0), dir, at, energy, kBoron);
      ASSERT_NEAR(c.P.ImpactParameter, p, 1e-12);
      const Vector left = dir - c.P.Dir;
      const double fromMomentum = Dot(left, left);
      const double tabulated = c.Q.Energy / energy;
      worst = std::max(worst, std::fabs(fromMomentum - tabulated));
      EXPECT_NEAR(fromMomentum, tabulated, 1e-3) << energy << " eV, p = " << p;
    }
  }
  RecordProperty("worst_energy_fraction_mismatch", std::to_string(worst));
}

}  // namespace
}  // namespace ruvak
