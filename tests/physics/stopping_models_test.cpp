#include "physics/stopping_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "support/test_support.h"

namespace ruvak {
namespace {

// Velocity in atomic units of an atom of mass m (amu) at kinetic energy e (eV), from
// E = m v^2 / 2 with the atomic units written out (CODATA values).
double AtomicVelocity(double e_ev, double m_amu) {
  const double joule_per_ev = 1.602176634e-19;
  const double kg_per_amu = 1.66053906660e-27;
  const double bohr_velocity = 2.18769126364e6;  // m/s
  return std::sqrt(2.0 * e_ev * joule_per_ev / (m_amu * kg_per_amu)) / bohr_velocity;
}

TEST(StoppingModels, SelectionByNameWithTrailingBlank) {
  struct Case {
    const char* stopping;
    const char* ionization;
    int stopping_index;
    int ionization_index;
  };
  const Case cases[] = {
      {"Our", "ZBL", 2, 0}, {"None", "BK", 0, 1}, {"ZBL", "CGJ", 1, 2}, {"?", "MP", 3, 3}};
  for (const Case& c : cases) {
    StoppingSelection selection;
    ::testing::internal::CaptureStderr();
    SelectModel(c.stopping, c.ionization, selection);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.stopping;
    EXPECT_EQ(selection.stopping, c.stopping_index) << c.stopping;
    EXPECT_EQ(selection.ionization, c.ionization_index) << c.ionization;
  }
}

TEST(StoppingModels, DefaultsBeforeSetUp) {
  const StoppingSelection selection;
  EXPECT_STREQ(StoppingModels[selection.stopping].name, "Our");
  EXPECT_STREQ(IonizationModels[selection.ionization].name, "BK");
  EXPECT_DOUBLE_EQ(selection.rs0, 1.8);
}

constexpr const char* kStoppingListing =
    "# The stopping you can select are:\n"
    "# \\?\n#  This help\n# Our\n#  Our model\n# ZBL\n#  BK stopping\n# None\n#  No stopping\n";
constexpr const char* kIonizationListing =
    "# The ionization you can select are:\n"
    "# MP\n#  MP  ionization\n# CGJ\n#  CGJ ionization\n# BK\n#  BK  ionization\n"
    "# ZBL\n#  ZBL ionization\n";

TEST(StoppingModelsDeathTest, UnknownNamesListTheModels) {
  StoppingSelection selection;
  EXPECT_ENDS(SelectModel("our", "ZBL", selection), ::testing::ExitedWithCode(502 % 256),
              std::string("^") + kStoppingListing + "$");
  EXPECT_ENDS(SelectModel("", "ZBL", selection), ::testing::ExitedWithCode(502 % 256),
              kStoppingListing);
  EXPECT_ENDS(SelectModel("Our", "Lindhard", selection), ::testing::ExitedWithCode(503 % 256),
              std::string("^") + kIonizationListing + "$");
  // The stopping name is checked first.
  EXPECT_ENDS(SelectModel("Nonsense", "Nonsense", selection), ::testing::ExitedWithCode(502 % 256),
              "stopping you can select");
}

TEST(StoppingModels, NoneAndHelpStopNothing) {
  for (int index : {0, 3}) {
    const StoppingSelection selection{index, 0, 1.85};
    for (double v : {0.001, 0.3, 2.0, 5.4}) {
      for (double rs : {0.5, 2.0, 5.9}) EXPECT_EQ(ModelStopping(v, 14.0, rs, selection), 0.0);
    }
  }
}

// A unit charge is not screened by bound electrons: both effective-charge models give the
// unit-charge stopping, whatever ionization model is selected.
TEST(StoppingModels, HydrogenGetsUnitChargeStopping) {
  for (int stopping : {1, 2}) {
    for (int ionization = 0; ionization < kIonizationModelCount; ++ionization) {
      const StoppingSelection selection{stopping, ionization, 1.3};
      for (double v : {0.01, 0.5, 1.7, 4.0}) {
        EXPECT_EQ(ModelStopping(v, 1.0, 2.1, selection), ProtonStopping(v, 2.1));
        EXPECT_EQ(ModelStopping(v, 1.9, 2.1, selection), ProtonStopping(v, 2.1));
      }
    }
  }
}

// Fast charges lose energy as Bethe's formula for a free-electron gas says:
// S = (omega_p / v)^2 ln(2 v^2 / omega_p) in Hartree/Bohr, with omega_p^2 = 4 pi n.
TEST(StoppingModels, FastUnitChargeFollowsBethe) {
  const double hartree_per_bohr_in_ev_per_angstrom = 27.211386 / 0.52917721;
  for (double rs : {1.5, 2.0, 3.0}) {
    const double density = 3.0 / (4.0 * std::numbers::pi * rs * rs * rs);
    const double omega = std::sqrt(4.0 * std::numbers::pi * density);
    for (double v : {3.0, 5.0}) {
      const double bethe = omega * omega / (v * v) * std::log(2.0 * v * v / omega) *
                           hartree_per_bohr_in_ev_per_angstrom;
      EXPECT_NEAR(ProtonStopping(v, rs) / bethe, 1.0, 1e-3) << rs << " " << v;
    }
  }
}

// A slow charge feels a friction force proportional to its velocity.
TEST(StoppingModels, SlowUnitChargeFeelsFriction) {
  for (double rs : {1.5, 2.0, 4.0}) {
    const double friction = ProtonStopping(0.01, rs) / 0.01;
    EXPECT_GT(friction, 0.0);
    for (double v : {0.05, 0.1, 0.2}) EXPECT_NEAR(ProtonStopping(v, rs) / v / friction, 1.0, 1e-12);
  }
}

TEST(StoppingModels, IonizationEdges) {
  const auto q = [](int model, double y) { return IonizationModels[model].function(y); };
  // Cai-Grande-Jakas keeps every electron up to y = 0.07.
  EXPECT_EQ(q(2, 0.0), 0.0);
  EXPECT_EQ(q(2, 0.07), 0.0);
  EXPECT_GT(q(2, 0.0701), 0.0);
  // The quadratic branch jumps down where the exponential branch takes over.
  EXPECT_NEAR(q(3, std::nextafter(0.6, 0.0)), 0.399999996, 1e-9);
  EXPECT_NEAR(q(3, 0.6), 1.0 - std::exp(-0.5034), 1e-15);
  EXPECT_NEAR(q(3, 0.6), 0.39553, 5e-6);
  // The ZBL fit is negative at small y and is clamped.
  EXPECT_EQ(q(0, 0.01), 0.0);
  for (int model = 0; model < kIonizationModelCount; ++model) {
    double previous = 0.0;
    for (double y = 0.6; y < 20.0; y += 0.1) {
      const double value = q(model, y);
      EXPECT_GE(value, previous) << IonizationModels[model].name << " y=" << y;
      EXPECT_LE(value, 1.0);
      previous = value;
    }
    EXPECT_GT(q(model, 20.0), 0.999) << IonizationModels[model].name;  // fully stripped
  }
}

// A fast ion is stripped bare: its effective charge tends to Z1. A slow one keeps
// electrons, but a screened nucleus still has a charge between 0 and Z1.
TEST(StoppingModels, EffectiveChargeLimits) {
  for (int ionization = 0; ionization < kIonizationModelCount; ++ionization) {
    for (double z1 : {5.0, 15.0, 33.0}) {
      EXPECT_NEAR(EffectiveCharge(60.0 * std::pow(z1, 2.0 / 3.0), z1, 2.0, ionization) / z1, 1.0,
                  1e-3);
      const double slow = EffectiveCharge(0.05, z1, 2.0, ionization);
      EXPECT_GT(slow, 0.0);
      EXPECT_LT(slow, z1);
    }
  }
}

// "ZBL" lets the charge state follow the local density; "Our" fixes it with the layer's
// r_s0, while the friction of the gas still follows the local density.
TEST(StoppingModels, OurModelTakesTheChargeFromTheLayer) {
  const double v = 0.4;
  const double z1 = 15.0;
  const StoppingSelection zbl{1, 0, 9.9};
  const StoppingSelection our{2, 0, 1.85};
  EXPECT_DOUBLE_EQ(ModelStopping(v, z1, 1.85, zbl), ModelStopping(v, z1, 1.85, our));
  const double charge = EffectiveCharge(v, z1, 1.85, 0);
  EXPECT_DOUBLE_EQ(ModelStopping(v, z1, 3.0, our), charge * charge * ProtonStopping(v, 3.0));
  EXPECT_NE(ModelStopping(v, z1, 3.0, zbl), ModelStopping(v, z1, 3.0, our));
}

// Units sanity check against the Lindhard-Scharff electronic stopping of boron in silicon,
// S_e = 1.212 Z1^(7/6) Z2 / ((Z1^(2/3) + Z2^(2/3))^(3/2) sqrt(M1)) sqrt(E) eV A^2 (E in eV),
// times 4.994e22 atoms/cm^3: about 65 eV/nm at 10 keV and 206 eV/nm at 100 keV. The
// model in the valence-electron gas of silicon (4 electrons per atom, r_s = 2.0 Bohr) must
// land within a factor 2.
TEST(StoppingModels, BoronInSiliconWithinFactorTwoOfLindhardScharff) {
  const double z1 = 5.0, z2 = 14.0, m1 = 10.811;
  const double silicon_atoms_per_cubic_angstrom = 4.994e22 * 1e-24;
  StoppingSelection selection;
  SelectModel("Our", "ZBL", selection);
  selection.rs0 = 2.0;
  for (double energy : {1e4, 1e5}) {
    const double lss =
        1.212 * std::pow(z1, 7.0 / 6.0) * z2 /
        (std::pow(std::pow(z1, 2.0 / 3.0) + std::pow(z2, 2.0 / 3.0), 1.5) * std::sqrt(m1)) *
        std::sqrt(energy) * silicon_atoms_per_cubic_angstrom;  // eV/A
    const double model = ModelStopping(AtomicVelocity(energy, m1), z1, 2.0, selection);
    EXPECT_GT(model / lss, 0.5) << energy << " eV: model " << model << " eV/A, LSS " << lss;
    EXPECT_LT(model / lss, 2.0) << energy << " eV: model " << model << " eV/A, LSS " << lss;
  }
}

}  // namespace
}  // namespace ruvak
