#include "physics/inel_local.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/table_files.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr double kElectronVolt = 1.602176634e-19;    // J
constexpr double kBohrVelocityMs = 2.18769126364e6;  // m/s
// The program's mass unit is the proton mass (as in its collision tables).
constexpr double kMassUnit = 1.67262192e-27;  // kg

// Velocity in atomic units of mass m at energy e (eV), from E = m v^2 / 2.
double AtomicVelocity(double e, double m) {
  return std::sqrt(2.0 * e * kElectronVolt / (m * kMassUnit)) / kBohrVelocityMs;
}

// Ziegler-Biersack-Littmark universal screening function.
double Universal(double x) {
  return 0.18179 * std::exp(-3.2 * x) + 0.50986 * std::exp(-0.9423 * x) +
         0.28018 * std::exp(-0.4029 * x) + 0.02817 * std::exp(-0.2016 * x);
}

// Firsov friction coefficient computed on its own: the internuclear distance d is divided
// at the Firsov plane, each atom contributes Z^2 times the integral of phi^2(x)/x beyond
// its share (left-point rule, step 0.02, up to x = 30). The universal function is cut off
// where the pair's radial screening table ends (r = x a >= 4.99 A).
double ReferenceFirsov(double d, double za, double zb) {
  const double big = std::max(za, zb), small = std::min(za, zb);
  const double a = 0.4683766 / (std::pow(big, 0.23) + std::pow(small, 0.23));
  const auto integral = [a](double x0) {
    if (x0 >= 30.0) return 1e-10;
    double sum = 0.0;
    for (double x = x0; x < 30.0; x += 0.02) {
      if (x * a < 4.99) sum += 0.02 * Universal(x) * Universal(x) / x;
    }
    return sum;
  };
  const double alpha = 1.0 / (1.0 + std::pow(small / big, 1.0 / 6.0));
  const double x_big = std::cbrt(big) * alpha * d / 0.4685025144;
  const double x_small = std::cbrt(small) * (1.0 - alpha) * d / 0.4685025144;
  return 7.549079e-15 * (big * big * integral(x_big) + small * small * integral(x_small));
}

class InelLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_ = dir_.path() + "/cache/tables/";  // not there yet: created on first write
    inel_->SetFolder(tables_);
  }

  testing::TempDir dir_;
  std::string tables_;
  std::unique_ptr<Inel> inel_ = std::make_unique<Inel>();
};

TEST_F(InelLocalTest, SymmetricPairSharesOneTableAndFile) {
  EXPECT_EQ(Inel::FileName(5, 14), "InelLocal_14_05.dat");
  EXPECT_EQ(Inel::FileName(14, 5), "InelLocal_14_05.dat");
  EXPECT_EQ(Inel::FileName(79, 14), "InelLocal_79_14.dat");

  ::testing::internal::CaptureStderr();
  const double forward = inel_->FFF(1.234, 5.0, 14.0);
  const double backward = inel_->FFF(1.234, 14.0, 5.0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "# Generating     local inelastic stopping table, Z1 = 14, Z2 = 5 : 1000\n");
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(FileSize(tables_ + "InelLocal_14_05.dat"), 8000);
  EXPECT_EQ(FileSize(tables_ + "InelLocal_05_14.dat"), -1);
  // Nothing but the finished file and its checksum file is left in the directory.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tables_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);
  EXPECT_EQ(CheckCacheFile(tables_ + "InelLocal_14_05.dat"), CacheRead::kRead);
  EXPECT_GT(FileSize(ChecksumFileOf(tables_ + "InelLocal_14_05.dat")), 0);
}

// Entry i holds F at 0.001 + 0.015 i but is read at 0.015 i: at d = 0.015 i the table
// returns F(d + 0.001). Close to the nucleus F varies fast enough for the shift to show.
TEST_F(InelLocalTest, TableIsReadWithItsOffset) {
  for (int i : {0, 1, 3, 40, 200, 998}) {
    const double d = 0.015 * i;
    const double reference = ReferenceFirsov(0.001 + 0.015 * i, 14.0, 5.0);
    EXPECT_NEAR(inel_->FFF(d, 14.0, 5.0) / reference, 1.0, 1e-3) << "d = " << d;
  }
  EXPECT_GT(std::abs(inel_->FFF(0.015, 14.0, 5.0) / ReferenceFirsov(0.015, 14.0, 5.0) - 1.0), 1e-2);
  // Half way between two entries the value is their mean.
  const double mid = 0.015 * 100.5;
  const double mean = 0.5 * (ReferenceFirsov(0.001 + 0.015 * 100, 14, 5) +
                             ReferenceFirsov(0.001 + 0.015 * 101, 14, 5));
  EXPECT_NEAR(inel_->FFF(mid, 14.0, 5.0) / mean, 1.0, 1e-3);
}

TEST_F(InelLocalTest, BeyondTheTableIsComputedDirectly) {
  for (double d : {14.985, 15.0, 17.5}) {
    EXPECT_NEAR(inel_->FFF(d, 14.0, 5.0) / ReferenceFirsov(d, 14.0, 5.0), 1.0, 1e-3) << d;
  }
  // Gold on gold at 15 A: both atoms are beyond x = 30, each integral is the tail 1e-10.
  EXPECT_DOUBLE_EQ(inel_->FFF(15.0, 79.0, 79.0), 7.549079e-15 * 2.0 * 79.0 * 79.0 * 1e-10);
}

// The value beyond the table depends on the pair only, not on which pair was set up last
// (the screening table ends at a radius that depends on the pair's screening length).
TEST_F(InelLocalTest, BeyondTheTableDoesNotDependOnHistory) {
  const double fresh = inel_->FFF(15.0, 1.0, 1.0);
  EXPECT_NEAR(fresh / ReferenceFirsov(15.0, 1.0, 1.0), 1.0, 1e-3);
  inel_->FFF(1.0, 14.0, 5.0);
  EXPECT_EQ(inel_->FFF(15.0, 1.0, 1.0), fresh);
}

// Elements beyond the old limit of 59 (hafnium, tantalum, tungsten, platinum, gold) and up
// to nobelium work like any other.
TEST_F(InelLocalTest, HeavyElements) {
  for (double z : {72.0, 73.0, 74.0, 78.0, 79.0, 102.0}) {
    ::testing::internal::CaptureStderr();
    const double value = inel_->FFF(0.015 * 53, z, 14.0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NEAR(value / ReferenceFirsov(0.001 + 0.015 * 53, z, 14.0), 1.0, 1e-3) << z;
  }
  EXPECT_EQ(FileSize(tables_ + "InelLocal_102_14.dat"), 8000);
}

TEST_F(InelLocalTest, CacheIsReadBackAndDamagedFilesAreRebuilt) {
  ::testing::internal::CaptureStderr();
  const double generated = inel_->FFF(0.7, 14.0, 14.0);
  ::testing::internal::GetCapturedStderr();
  const std::string path = tables_ + "InelLocal_14_14.dat";
  const std::string content = testing::ReadWholeFile(path);

  auto reader = std::make_unique<Inel>();
  reader->SetFolder(tables_);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(reader->FFF(0.7, 14.0, 14.0), generated);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "# Reading " + path + "\n");

  testing::WriteWholeFile(path, content.substr(0, 4000));
  auto repairer = std::make_unique<Inel>();
  repairer->SetFolder(tables_);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(repairer->FFF(0.7, 14.0, 14.0), generated);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("# Damaged table file " + path), std::string::npos) << messages;
  EXPECT_NE(messages.find("# Generating"), std::string::npos) << messages;
  EXPECT_EQ(testing::ReadWholeFile(path), content);
}

// Worker processes that need the same table at the same moment each generate it; every one
// of them ends with the right values and one complete file is left.
TEST_F(InelLocalTest, SimultaneousGeneratorsLeaveOneCompleteFile) {
  ::testing::internal::CaptureStderr();
  const double expected = inel_->FFF(0.9, 7.0, 7.0);
  const std::string content = testing::ReadWholeFile(tables_ + "InelLocal_07_07.dat");
  const std::string shared = dir_.path() + "/shared/";
  pid_t children[3];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
      auto own = std::make_unique<Inel>();
      own->SetFolder(shared);
      ::_exit(own->FFF(0.9, 7.0, 7.0) == expected ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::ReadWholeFile(shared + "InelLocal_07_07.dat"), content);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // the table and its checksum file, no temporary
  EXPECT_EQ(CheckCacheFile(shared + "InelLocal_07_07.dat"), CacheRead::kRead);
}

TEST_F(InelLocalTest, UnwritableCacheEndsTheRun) {
  testing::WriteWholeFile(dir_.File("plain"), "not a directory");
  const std::string prefix = dir_.File("plain") + "/";
  inel_->SetFolder(prefix);
  EXPECT_ENDS(inel_->FFF(1.0, 6.0, 6.0), ::testing::ExitedWithCode(301 % 256),
              "# Error: Inel::FFF, Can't write in " + prefix + "InelLocal_06_06.dat\n");
}

// Firsov's closed form for the energy lost by a slow atom passing at impact parameter p,
// dE = 4.3e-8 (Z1 + Z2)^(5/3) v / (1 + 3.1e7 (Z1 + Z2)^(1/3) p)^5 eV (v in cm/s, p in cm),
// derives from the Thomas-Fermi atom; with the universal screening the integral of F v
// along the straight path must agree within a factor 2 at close passages.
TEST_F(InelLocalTest, StraightPassageAgreesWithFirsovClosedForm) {
  const double v = 0.1;  // atomic units, where the friction is proportional to v
  for (double z2 : {5.0, 14.0, 33.0}) {
    for (double p : {0.1, 0.3, 0.5}) {
      double integral = 0.0;  // J s / m^2 * Angstrom
      for (double x = -20.0; x < 20.0; x += 0.002) {
        integral += inel_->FFF(std::hypot(x, p), 14.0, z2) * 0.002;
      }
      const double loss = integral * v * kBohrVelocityMs * 1e-10 / kElectronVolt;
      const double firsov = 4.3e-8 * std::pow(14.0 + z2, 5.0 / 3.0) * v * kBohrVelocityMs * 100.0 /
                            std::pow(1.0 + 0.31 * std::cbrt(14.0 + z2) * p, 5.0);
      EXPECT_GT(loss / firsov, 0.5) << z2 << " " << p;
      EXPECT_LT(loss / firsov, 2.0) << z2 << " " << p;
    }
  }
}

// A target atom that moves along with the projectile at a fixed distance exerts a constant
// friction force F(d) v: the loss over both legs is force times path, 2 L F(d) v.
TEST_F(InelLocalTest, CoMovingTargetGivesFrictionTimesPath) {
  const double m1 = 10.811, length = 3.0, d = 0.6;
  const Vector along(0.0, 0.6, 0.8);
  const Vector p0(1.0, 2.0, 3.0);
  const Vector t0 = p0 + Vector(d, 0.0, 0.0);
  const Vector t1 = t0 + along * length;
  const double force_per_velocity = inel_->FFF(d, 5.0, 14.0);  // J s / m^2
  struct Case {
    double energy;        // eV, constant along the path
    double speed_factor;  // m/s: the velocity factor of the loss
  };
  const double slow = AtomicVelocity(200.0, m1), fast = AtomicVelocity(1.0e7, m1);
  ASSERT_GT(fast, 5.0);  // well above the velocities where electrons follow the atoms
  const Case cases[] = {
      {200.0, slow * kBohrVelocityMs}, {1.0e7, 0.7 / (fast * kBohrVelocityMs)}, {0.0, 0.0}};
  for (const Case& c : cases) {
    const double loss = LocalLoss(*inel_, 5.0, m1, p0, along, c.energy, c.energy, length, 14.0, t0,
                                  t1, along * 7.0, along);
    const double expected =
        force_per_velocity * c.speed_factor * 2.0 * length * 1e-10 / kElectronVolt;
    EXPECT_NEAR(loss, expected, 1e-5 * expected + 1e-300) << c.energy << " eV";
  }
}

// While the atom slows down along the incoming leg, each sub-step sees its own velocity;
// the outgoing leg keeps the velocity the atom had when the leg began.
TEST_F(InelLocalTest, IncomingLegFollowsTheEnergyDrop) {
  const double m1 = 10.811, length = 3.0, d = 0.6, e_start = 200.0;
  const Vector along(1.0, 0.0, 0.0);
  const Vector t0(0.0, d, 0.0);
  const Vector t1 = t0 + along * length;
  const double constant = LocalLoss(*inel_, 5.0, m1, NullVector, along, e_start, e_start, length,
                                    14.0, t0, t1, along, along);
  const double stopped = LocalLoss(*inel_, 5.0, m1, NullVector, along, e_start, 0.0, length, 14.0,
                                   t0, t1, along, along);
  // Slow friction goes as v, i.e. as sqrt(E); sub-step k of six sits at E (1 - k/6).
  double incoming = 0.0;
  for (int k = 0; k < 6; ++k) incoming += std::sqrt(1.0 - k / 6.0);
  EXPECT_NEAR(stopped / constant, (incoming + 6.0) / 12.0, 1e-6);
}

// The local loss written out point by point, each point with its own velocity factor: the
// friction F(d) times v below the crossover velocity 0.7, 0.7 / v above it, joined by
// 1 / cosh(v^2 / 0.49). Six points on each leg; the outgoing leg keeps the starting
// velocity and the target atom recoils along `dir_rec` at its incoming pace.
double PointByPointLoss(Inel& inel, double m1, const Vector& along, double e_start, double e_end,
                        double length, const Vector& t0, const Vector& t1, const Vector& dir_rec) {
  const auto factor = [m1](double e) {
    if (!(e > 0.0)) return 0.0;
    const double v = AtomicVelocity(e, m1);
    const double joined = 1.0 / std::cosh(v * v / 0.49);
    return 0.7 / (v * kBohrVelocityMs) +
           (v * kBohrVelocityMs - 0.7 / (v * kBohrVelocityMs)) * joined;
  };
  const double h = length / 6.0;
  const Vector pace = (t1 - t0) / 6.0;
  double sum = 0.0;
  for (int k = 0; k < 6; ++k) {
    const Vector p = along * (k * h), t = t0 + pace * k;
    sum += inel.FFF(Distance(p, t), 5.0, 14.0) * factor(e_start + (e_end - e_start) * k / 6.0);
  }
  for (int k = 0; k < 6; ++k) {
    const Vector p = along * (length + k * h), t = t1 + Normalize(dir_rec) * (Norm(pace) * k);
    sum += inel.FFF(Distance(p, t), 5.0, 14.0) * factor(e_start);
  }
  return sum * h * 1e-10 / kElectronVolt;
}

// The velocity factors along the incoming leg follow the energy as it falls, rises, crosses
// zero, or starts far above the crossover, where the exponential of the join underflows.
TEST_F(InelLocalTest, EveryPointHasTheVelocityFactorOfItsEnergy) {
  const double m1 = 10.811, length = 2.4;
  const Vector along(1.0, 0.0, 0.0);
  const Vector t0(0.3, 0.4, 0.0), t1(1.1, 0.5, 0.1);
  const Vector dir_rec(0.6, 0.8, 0.0);
  struct Case {
    double e_start, e_end;  // eV
  };
  const Case cases[] = {{2.0e3, 1.5e3}, {50.0, 0.0},    {50.0, -20.0},   {10.0, 40.0},
                        {1.0e5, 2.0e4}, {1.0e9, 1.0e3}, {1.0e9, -1.0e9}, {0.0, 0.0}};
  for (const Case& c : cases) {
    const double loss = LocalLoss(*inel_, 5.0, m1, NullVector, along, c.e_start, c.e_end, length,
                                  14.0, t0, t1, dir_rec, along);
    const double expected =
        PointByPointLoss(*inel_, m1, along, c.e_start, c.e_end, length, t0, t1, dir_rec);
    EXPECT_NEAR(loss, expected, 1e-6 * std::fabs(expected) + 1e-300)
        << c.e_start << " -> " << c.e_end << " eV";
  }
}

TEST_F(InelLocalTest, DegenerateCollisions) {
  const Vector along(1.0, 0.0, 0.0);
  const Vector t0(1.0, 0.5, 0.0);
  // No path, no loss.
  EXPECT_EQ(
      LocalLoss(*inel_, 5.0, 10.8, NullVector, along, 1e3, 9e2, 0.0, 14.0, t0, t0, along, along),
      0.0);
  // A recoil that does not move: the target atom stays where the incoming leg left it.
  const double still = LocalLoss(*inel_, 5.0, 10.8, NullVector, along, 1e3, 9e2, 2.0, 14.0, t0, t0,
                                 NullVector, along);
  EXPECT_TRUE(std::isfinite(still));
  EXPECT_GT(still, 0.0);
}

}  // namespace
}  // namespace ruvak
