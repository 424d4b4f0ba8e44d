// Implants at the edge of a mask: a block of oxide on the wafer over y < 0 (or both sides of
// an opening). Amorphous targets (random media) keep the runs short and the physics simple:
// far from the edge the wafer must receive the profile of the bare wafer, a mask thicker
// than any range must keep every ion it covers, and an opening at normal incidence has no
// side the ions prefer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "report/single_process.h"
#include "run_fixture.h"

namespace ruvak {
namespace {

using run_test::Arguments;
using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::WorkingDirectory;

constexpr char kElements[] =
    "Atom B 5 11.009 1480.0\n"
    "Atom Si 14 28.086 645.0\n"
    "Atom O 8 15.999 400.0\n";

// Silica and silicon, each a random medium of its composition.
constexpr char kOxide[] =
    "Amorphous 3\nLatticeParameter 7.16 7.16 7.16\n"
    "XTal 2 6 0.000 0.000 0.000 15.0\nXTal 2 6 0.250 0.250 0.250 15.0\n"
    "XTal 3 6 0.125 0.125 0.125 20.0\nXTal 3 6 0.125 0.875 0.875 20.0\n"
    "XTal 3 6 0.875 0.125 0.875 20.0\nXTal 3 6 0.875 0.875 0.125 20.0\n";
constexpr char kSilicon[] =
    "Amorphous 3\nLatticeParameter 5.431 5.431 5.431\n"
    "XTal 2 6 0.00 0.00 0.00 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n"
    "XMin 0.0\nXMax 1.0e9\n";

// Boron at 10 keV, tilted by `tilt` degrees towards +y (Phi 90: towards FLAT).
std::string Beam(int ions, double tilt = 0.0) {
  return "Projectiles 1 0.0\nENERGY 10000.0\nTha " + std::to_string(tilt) +
         "\nPhi 90.0\nTemperature 300.0\nDose 1e13\nRandomize 1\nNumberOfImplants " +
         std::to_string(ions) + "\n";
}

// A mask `thickness` A thick over the wafer; `window` > 0 opens it between 0 and window.
std::string MaskInput(double thickness, double window, double lateralRange, int ions,
                      double tilt = 0.0) {
  return std::string(kElements) + kOxide + "XMin " + std::to_string(-thickness) +
         "\nXMax 0.0\nNextLayer\n" + kSilicon + "RS0 1.85 1.85 0.0\nMaskLayer 1\nMaskWindow " +
         std::to_string(window) + "\nLateralRange " + std::to_string(lateralRange) + "\n" +
         Beam(ions, tilt);
}

// The final positions (depth, lateral) and weights of the boron ions of a run.
std::vector<IonRecord> RestingIons(const std::string& input, const std::string& name) {
  auto p = ReadRun(input, name);
  {
    CapturedCout quiet;
    RunSimulationsInProcess(*p, 2, Arguments(name));
  }
  std::vector<IonRecord> ions;
  for (const IonRecord& ion : p->IonLists[1].Ions) ions.push_back(ion);
  return ions;
}

// Mean and spread of a sample, with the mean's standard error.
struct Moments {
  double n = 0, mean = 0, sigma = 0, error = 0;
};
Moments MomentsOf(const std::vector<double>& values) {
  Moments m;
  m.n = static_cast<double>(values.size());
  for (double v : values) m.mean += v / m.n;
  double squares = 0.0;
  for (double v : values) squares += (v - m.mean) * (v - m.mean);
  m.sigma = std::sqrt(squares / (m.n - 1.0));
  m.error = m.sigma / std::sqrt(m.n);
  return m;
}

class MaskEdgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_test::SharedTables({5, 8, 14}); }
  WorkingDirectory directory_;
};

TEST_F(MaskEdgeTest, FarFromTheEdgeTheWaferReceivesTheProfileOfTheBareWafer) {
  // Boron at 10 keV straggles some 20 nm sideways: 100 nm from the edge nothing of the mask
  // is felt. Nor 100 nm from the end of the entry window (at 300 nm), where the ions that
  // would have come from beyond it are missing: deep ions spread further sideways, so
  // near the end the deep ones are short.
  std::vector<double> open;
  for (const IonRecord& ion : RestingIons(MaskInput(1000, 0, 3000, 2400), "mask.in")) {
    if (ion.Y > 1000.0 && ion.Y < 2000.0 && ion.X > 0.0) open.push_back(ion.X);
  }
  std::vector<double> bare;
  const std::string planar = std::string(kElements) + kSilicon + "RS0 1.85 0.0\n" + Beam(600);
  for (const IonRecord& ion : RestingIons(planar, "bare.in")) {
    if (ion.X > 0.0) bare.push_back(ion.X);
  }
  const Moments a = MomentsOf(open), b = MomentsOf(bare);
  ASSERT_GT(a.n, 250);
  const double error = std::hypot(a.error, b.error);
  EXPECT_NEAR(a.mean, b.mean, 4.0 * error) << "open " << a.mean << " bare " << b.mean;
  // The spread's standard error is about sigma / sqrt(2n) for a near-normal profile.
  const double spreadError = std::hypot(a.sigma / std::sqrt(2 * a.n), b.sigma / std::sqrt(2 * b.n));
  EXPECT_NEAR(a.sigma, b.sigma, 4.0 * spreadError);
}

TEST_F(MaskEdgeTest, AMaskThickerThanAnyRangeKeepsEveryIonItCovers) {
  const std::vector<IonRecord> ions = RestingIons(MaskInput(3000, 0, 3000, 800), "thick.in");
  double inMask = 0.0, total = 0.0;
  for (const IonRecord& ion : ions) {
    total += 1.0;
    if (ion.X < 0.0 && ion.X > -3000.0) inMask += 1.0;
    // Under the mask, beyond the reach of the ions that came in through the opening.
    EXPECT_FALSE(ion.X > 0.0 && ion.Y < -1500.0) << ion.X << " " << ion.Y;
    // None came to rest in the gas over the opening or beside the mask.
    EXPECT_FALSE(ion.X < 0.0 && ion.X > -3000.0 && ion.Y > 10.0) << ion.X << " " << ion.Y;
  }
  // Half the window lies over the mask; a few percent are backscattered from either half.
  const double share = inMask / total;
  EXPECT_NEAR(share, 0.48, 4.0 * std::sqrt(0.25 / total) + 0.03);
}

TEST_F(MaskEdgeTest, ASymmetricOpeningAtNormalIncidenceGivesAMirrorSymmetricProfile) {
  constexpr double kWindow = 1000.0;
  std::vector<double> offsets;
  double left = 0.0, right = 0.0;
  for (const IonRecord& ion : RestingIons(MaskInput(3000, kWindow, 1500, 1000), "window.in")) {
    if (!(ion.X > 0.0)) continue;
    const double offset = ion.Y - 0.5 * kWindow;
    offsets.push_back(offset);
    (offset < 0.0 ? left : right) += 1.0;
  }
  const Moments m = MomentsOf(offsets);
  ASSERT_GT(m.n, 100);
  EXPECT_NEAR(m.mean, 0.0, 4.0 * m.error);
  EXPECT_NEAR(left - right, 0.0, 4.0 * std::sqrt(left + right));
  // The opening is the source: the wafer's ions stay within it and its lateral straggle.
  EXPECT_LT(m.sigma, 0.5 * kWindow);
}

TEST_F(MaskEdgeTest, AtATiltTheMaskShadowsTheOpeningByItsThicknessTimesTheTangent) {
  // A beam tilted towards the opening reaches the wafer only beyond t tan(tilt) from the
  // edge: every ion that crosses the gas to the wafer, whether it came past the edge or out
  // of the mask's side face, lands t tan(tilt) further on. Two masks thick enough to stop
  // every ion they cover then differ, in the mean lateral position of the wafer's ions, by
  // the difference of their thicknesses times the tangent.
  constexpr double kTilt = 7.0, kThin = 2000.0, kThick = 4000.0;
  auto waferLaterals = [&](double thickness, const char* name) {
    std::vector<double> laterals;
    for (const IonRecord& ion : RestingIons(MaskInput(thickness, 0, 400, 1500, kTilt), name)) {
      if (ion.X > 0.0) laterals.push_back(ion.Y);
    }
    return MomentsOf(laterals);
  };
  const Moments thin = waferLaterals(kThin, "thin.in"), thick = waferLaterals(kThick, "thick.in");
  ASSERT_GT(thin.n, 300);
  ASSERT_GT(thick.n, 300);
  const double shadow = (kThick - kThin) * std::tan(kTilt * kDegree);  // 245.6 A
  // Within a bin of the 2-D profile (50 A), or four standard errors when those are wider.
  const double tolerance = std::max(50.0, 4.0 * std::hypot(thin.error, thick.error));
  EXPECT_NEAR(thick.mean - thin.mean, shadow, tolerance)
      << "thin " << thin.mean << " thick " << thick.mean;
}

}  // namespace
}  // namespace ruvak
