#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "target/edt3d.h"
#include "transport/target.h"
#include "transport_fixture.h"

namespace ruvak {
namespace {

using namespace transport_test;

// One free flight of a particle between the surfaces `front` and `back`, depths along the
// first row of `orientation` (the crystal's own frame unless a case turns it).
struct Flight {
  Target target;
  Rotation orientation;
  List<Particle> cascade;
  List<Particle> finalList;
  EDT density;
  ElectronicLoss electronic;
  std::string err;  // what the flight wrote on standard error

  Flight() { SetUpSiliconTarget(target); }
  void Fly(const Particle& particle, double front = 0.0, double back = 1000.0) {
    cascade.Add(particle);
    ::testing::internal::CaptureStderr();
    target.IncrementPosition(finalList, cascade, orientation, front, back, density, electronic);
    err = ::testing::internal::GetCapturedStderr();
  }
  bool Finished() const { return finalList.NumberOfElements() != 0; }
  Particle After() const { return Finished() ? *finalList.begin() : *cascade.begin(); }
};

// A particle at depth x flying `ghi` along `dir`, having collided already unless told.
Particle Flier(double x, const Vector& dir, double ghi, int status = kProjectile,
               double impactParameter = 0.3, double energy = 500.0) {
  Particle particle =
      Mover(kBoron, energy, Vector(x, 1.0, 2.0), Vector(0.1, 0.2, 0.3), dir, status);
  particle.Ghi = ghi;
  particle.ImpactParameter = impactParameter;
  return particle;
}

TEST(IncrementPosition, FliesTheForwardDistance) {
  struct Case {
    double ghi;
    double flown;
  };
  // A forward distance below GhiLimit is flown as GhiLimit.
  for (const Case& k : {Case{1.5, 1.5}, Case{0.05, 0.1 + kTransportTolerance}}) {
    Flight flight;
    const Vector dir = Normalize(Vector(1, 2, 2));
    Particle particle = Flier(50.0, dir, k.ghi);
    particle.PathLength = 7.0;
    particle.FreeFlights = 2;
    flight.Fly(particle);
    ASSERT_FALSE(flight.Finished());
    const Particle after = flight.After();
    EXPECT_EQ(after.Abs, particle.Abs + k.flown * dir);
    EXPECT_EQ(after.R, flight.target.Fold(particle.R + k.flown * dir));
    EXPECT_DOUBLE_EQ(after.PathLength, 7.0 + k.flown);
    EXPECT_EQ(after.FreeFlights, 3u);
    EXPECT_EQ(after.Energy, 500.0);  // no electronic stopping here
    EXPECT_EQ(after.Status, kProjectile);
  }
}

// With front = 0 and an interaction radius of 2.7155 A a particle is out once its depth is
// below -2.7155 A, and only if it has collided: an ion still on its way in is not
// backscattered.
TEST(IncrementPosition, LeavingThroughTheFront) {
  struct Case {
    double endDepth;
    int status;
    double impactParameter;
    int expected;
  };
  const Case cases[] = {
      {-2.7, kProjectile, 0.3, kProjectile},    {-2.72, kProjectile, 0.3, kBackScattered},
      {-2.72, kSecondaryProj, 0.3, kSputtered}, {-2.72, kProjectile, 0.0, kProjectile},
      {-40.0, kProjectile, 0.0, kProjectile},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.endDepth << " status " << k.status);
    Flight flight;
    flight.Fly(Flier(k.endDepth + 0.5, Vector(-1, 0, 0), 0.5, k.status, k.impactParameter));
    EXPECT_EQ(flight.After().Status, k.expected);
    EXPECT_EQ(flight.Finished(), k.expected != k.status);
    EXPECT_EQ(flight.err, "");
  }
}

// The surfaces are widened by the interaction radius, inclusively: a flight that ends
// exactly that far behind the back (or in front of the front) is still inside.
TEST(IncrementPosition, ExactlyOneInteractionRadiusOutsideIsInside) {
  struct Case {
    double start, step;  // along +x (step > 0) or -x
    int status;
    int expected;
  };
  const double hair = 1e-9;
  const Case cases[] = {
      {102.5, 0.25, kProjectile, kProjectile},         // ends at back + 2.75
      {102.5, 0.25 + hair, kProjectile, kOutsideIon},  // a hair further
      {102.5, 0.25 + hair, kSecondaryProj, kOutsideAtom},
      {-2.5, -0.25, kProjectile, kProjectile},  // ends at front - 2.75
      {-2.5, -0.25 - hair, kProjectile, kBackScattered},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.start << " + " << k.step);
    Flight flight;
    flight.target.InteractionRadius = 2.75;  // exact in binary, like the depths here
    const Vector dir = k.step > 0 ? UnitX : Vector(-1, 0, 0);
    flight.Fly(Flier(k.start, dir, std::fabs(k.step), k.status), 0.0, 100.0);
    EXPECT_EQ(flight.After().Status, k.expected);
  }
}

TEST(IncrementPosition, StopsAtTheThreshold) {
  struct Case {
    double energy;
    int status;
    int expected;
    double after;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {10.0, kProjectile, kImplantedIon, 10.0},
      {10.0, kSecondaryProj, kInterstitial, 10.0},
      {10.000001, kProjectile, kProjectile, 10.000001},
      {nan, kProjectile, kImplantedIon, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.energy);
    Flight flight;
    flight.Fly(Flier(50.0, UnitX, 1.0, k.status, 0.3, k.energy));
    const Particle after = flight.After();
    EXPECT_EQ(after.Status, k.expected);
    EXPECT_EQ(after.Energy, k.after);
    EXPECT_EQ(flight.Finished(), k.expected != k.status);
  }
}

TEST(IncrementPosition, WrongStatusIsReportedAndKept) {
  struct Case {
    double start;
    Vector dir;
    double energy;
    const char* report;
  };
  const Case cases[] = {
      {-2.0, Vector(-1, 0, 0), 500.0, "# Error: Target::IncrementPosition1, Wrong status "},
      {1002.0, UnitX, 500.0, "Error: Target::IncrementPosition2, Wrong status "},
      {50.0, UnitX, 5.0, "# Error: Target::IncrementPosition, Wrong status "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.report);
    Flight flight;
    flight.Fly(Flier(k.start, k.dir, 1.0, kIonNotFollowed, 0.3, k.energy));
    ASSERT_TRUE(flight.Finished());
    EXPECT_EQ(flight.After().Status, kIonNotFollowed);
    EXPECT_EQ(flight.err, std::string(k.report) + "ION NOT FOLLOWED 9\n");
    EXPECT_EQ(flight.cascade.NumberOfElements(), 0);
  }
}

// Depth is measured along the first axis of the target orientation.
TEST(IncrementPosition, DepthFollowsTheTargetOrientation) {
  const Rotation depthAlongY(Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 1));
  Flight flight;
  flight.orientation = depthAlongY;
  Particle particle = Flier(-500.0, UnitX, 1.0);  // far in front along x, but y = 1
  flight.Fly(particle, 0.0, 1000.0);
  EXPECT_FALSE(flight.Finished());
  Flight second;
  second.orientation = depthAlongY;
  second.Fly(Flier(0.0, Vector(0, 1, 0), 1.0), 0.0, -0.5);  // to 2.0 < -0.5 + 2.7155
  EXPECT_EQ(second.After().Status, kProjectile);
  Flight third;
  third.orientation = depthAlongY;
  third.Fly(Flier(0.0, Vector(0, 1, 0), 2.0), 0.0, -0.5);  // to 3.0 > -0.5 + 2.7155
  EXPECT_EQ(third.After().Status, kOutsideIon);
  // The same far flight in the crystal's own frame leaves through the front.
  Flight unturned;
  unturned.Fly(particle, 0.0, 1000.0);
  EXPECT_EQ(unturned.After().Status, kBackScattered);
}

// A flight through a uniform electron gas loses the stopping power at the particle's
// velocity times the distance (the few eV lost on the way barely change the velocity).
TEST(FlightEnergyLoss, ElectronGasSlowsTheFlight) {
  const double rho = 0.2;  // electrons per cubic Angstrom, silicon's valence electrons
  const double energy = 5000.0, length = 3.0;
  for (int model : {0, 2}) {
    SCOPED_TRACE(model);
    Electronics electronics(model, rho);
    Flight flight;
    flight.density = electronics.density;
    flight.electronic = electronics.loss;
    flight.Fly(Flier(50.0, Normalize(Vector(1, 1, 0)), length, kProjectile, 0.3, energy));
    const double loss = energy - flight.After().Energy;
    if (model == 0) {
      EXPECT_EQ(loss, 0.0);
      continue;
    }
    // v = sqrt(2 E / M) in atomic units, r_s = (3 / (4 pi rho))^(1/3) in Bohr radii.
    const double v =
        std::sqrt(2.0 * energy * 1.602177e-19 / (kBoronMass * 1.660539e-27)) / 2.18769e6;
    const double rs = std::cbrt(3.0 / (4.0 * M_PI * rho)) / 0.529177;
    const double expected =
        electronics.stopping.Stopping(v, 5, rs, 0, electronics.selection) * length;
    EXPECT_GT(loss, 0.0);
    EXPECT_NEAR(loss, expected, 0.01 * expected);
  }
}

// Flight time: L / v with v = sqrt(2 E / M); the lateral mean is the time average of the
// weighted distance from the beam axis through the start.
TEST(Clock, TimeAndLateralStatistics) {
  Target target;
  SetUpSiliconTarget(target);
  target.BeamDirection = UnitX;
  Particle q = Mover(kBoron, 400.0, Vector(0, 0, 0), Vector(0, 0, 0));
  q.Weight = 0.5;
  const double angle = 0.3;
  const Vector dir(std::cos(angle), std::sin(angle), 0.0);
  const int steps = 8;
  const double length = 2.0;
  for (int i = 1; i <= steps; ++i) {
    q.Abs += length * dir;
    target.Clock(q, length, 400.0);
  }
  const double dt = 7.21958e-15 * length / std::sqrt(400.0 / kBoronMass);
  EXPECT_NEAR(q.Time, steps * dt, 1e-12 * steps * dt);
  // Equal time steps: the mean of i L sin(angle), i = 1..8, times the weight.
  const double mean = 0.5 * (steps + 1) / 2.0 * length * std::sin(angle);
  EXPECT_NEAR(q.LateralMean, mean, 1e-12);
  EXPECT_NEAR(q.LateralMax, steps * length * std::sin(angle), 1e-12);

  // No energy, no time: a particle at rest does not advance its clock.
  Particle still = q;
  target.Clock(still, 5.0, 0.0);
  EXPECT_EQ(still.Time, q.Time);
}

TEST(Clock, RecoilAveragesFromItsBirth) {
  Target target;
  SetUpSiliconTarget(target);
  Particle recoil = Mover(kSilicon, 100.0, Vector(0, 3, 0), Vector(0, 0, 0), UnitX, kSecondaryProj);
  recoil.BirthTime = recoil.Time = 1e-13;
  recoil.Abs = Vector(0, 4, 0);  // 1 A off the axis through its start
  target.Clock(recoil, 1.0, 100.0);
  EXPECT_NEAR(recoil.LateralMean, 1.0, 1e-12);
  EXPECT_EQ(recoil.LateralMax, 1.0);
}

TEST(Fold, KeepsPositionsNearTheLatticeOrigin) {
  Target target;
  SetUpSiliconTarget(target);
  struct Case {
    double in, out;
  };
  const Case cases[] = {{2.0, 2.0},        {3.0, 3.0 - kA},     {-3.0, -3.0 + kA},
                        {kA / 2, -kA / 2}, {6.0, 6.0 - 2 * kA}, {-2.7, -2.7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in);
    const Vector folded = target.Fold(Vector(k.in, k.in, k.in));
    EXPECT_DOUBLE_EQ(folded.x, k.out);
    EXPECT_DOUBLE_EQ(folded.y, k.out);
    EXPECT_DOUBLE_EQ(folded.z, k.out);
  }
  // Each axis with its own cell.
  List<Atom> atoms;
  AddBoronAndSilicon(atoms);
  SetUpTarget(target, Vector(2, 4, 6), 2.7155, 0.1, 10, 0.25, 300, atoms);
  EXPECT_EQ(target.Fold(Vector(1.5, 1.5, 1.5)), Vector(-0.5, 1.5, 1.5));
}

}  // namespace
}  // namespace ruvak
