#include "target/random_medium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "target/layers.h"

namespace ruvak {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

TEST(ValenceElectrons, CountsTheShellsOutsideTheNobleGasCore) {
  struct Case {
    int z;
    int valence;
  };
  const Case cases[] = {
      {1, 1},  {2, 2},  {5, 3},   {6, 4},  {8, 6},   {10, 8},  {11, 1},  {14, 4},
      {15, 5}, {18, 8}, {19, 1},  {22, 4}, {29, 11}, {30, 12}, {31, 3},  {32, 4},
      {33, 5}, {36, 8}, {47, 11}, {49, 3}, {51, 5},  {54, 8},  {55, 1},  {56, 2},
      {57, 3}, {64, 3}, {71, 3},  {72, 4}, {74, 6},  {79, 11}, {80, 12}, {81, 3},
      {82, 4}, {86, 8}, {87, 1},  {88, 2}, {92, 3},  {102, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(ValenceElectrons(c.z), c.valence) << "Z = " << c.z;
}

BasisAtom Xtal(int elementA, int elementB, double fraction, int centring, const Vector& at) {
  BasisAtom atom;
  atom.elementA = elementA;
  atom.elementB = elementB;
  atom.fraction = fraction;
  atom.centring = centring;
  atom.position = at;
  atom.energyA = atom.energyB = 15.0;
  return atom;
}

// Silicon's diamond lattice, or beta-cristobalite (8 Si and 16 O per cell of 7.16 A).
LayerSpec Silicon(int kind) {
  LayerSpec layer;
  ResetLayerSpec(layer);
  layer.kind = kind;
  layer.basis.Add(Xtal(2, 2, 1.0, FACE_CENTERED, NullVector));
  layer.basis.Add(Xtal(2, 2, 1.0, FACE_CENTERED, Vector(0.25, 0.25, 0.25)));
  return layer;
}

LayerSpec Cristobalite(int kind) {
  LayerSpec layer = Silicon(kind);
  layer.LatticeParameter = Vector(7.16, 7.16, 7.16);
  for (const Vector& at : {Vector(0.125, 0.125, 0.125), Vector(0.125, 0.875, 0.875),
                           Vector(0.875, 0.125, 0.875), Vector(0.875, 0.875, 0.125)}) {
    layer.basis.Add(Xtal(3, 3, 1.0, FACE_CENTERED, at));
  }
  return layer;
}

// The elements B, Si, O (1, 2, 3).
List<Atom> Elements() {
  List<Atom> elements;
  elements.Add(Atom("B", 11.009, 5, 1480.0));
  elements.Add(Atom("Si", 28.086, 14, 645.0));
  elements.Add(Atom("O", 15.999, 8, 400.0));
  return elements;
}

// A stack of one layer, built as the processes that simulate build it when `tables` (the
// density table in place), otherwise as the master does.
struct OneLayer {
  testing::TempDir dir;
  LayerStack stack;
  List<LayerSpec> descriptions;
  List<Atom> elements = Elements();
  LayerState state;

  OneLayer(const LayerSpec& layer, bool tables) {
    stack.InteractionRadius = 2.7155;
    stack.GhiLimit = 0.1 + kTransportTolerance;
    stack.SimultaneousDistance = 0.5;
    descriptions.Add(layer);
    CaptureStdout();
    CaptureStderr();
    BuildTarget(stack, descriptions, tables ? 1 : 0, 0, Rotation(), elements, dir.path() + "/");
    GetCapturedStdout();
    GetCapturedStderr();
    SelectLayer(state, stack, 0);
  }
};

TEST(RandomMedium, TakesDensityAndCompositionFromTheCell) {
  struct Case {
    const char* name;
    LayerSpec layer;
    double atoms;      // per cell
    double electrons;  // valence electrons per cell
  };
  const Case cases[] = {
      {"silicon", Silicon(RANDOM_MEDIUM), 8.0, 32.0},
      {"silica", Cristobalite(RANDOM_MEDIUM), 24.0, 8.0 * 4 + 16.0 * 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneLayer one(c.layer, false);
    const RandomMedium& medium = one.state.medium;
    const Vector& cell = c.layer.LatticeParameter;
    const double volume = cell.x * cell.y * cell.z;
    EXPECT_NEAR(medium.AtomicDensity(), c.atoms / volume, 1e-12);
    EXPECT_NEAR(medium.ValenceDensity(), c.electrons / volume, 1e-12);
    // One atom per free path in the cylinder of radius p_max.
    EXPECT_NEAR(medium.FreePath() * medium.FreePath() * medium.FreePath() * medium.AtomicDensity(),
                1.0, 1e-12);
    EXPECT_NEAR(
        kPi * medium.MaxImpact() * medium.MaxImpact() * medium.FreePath() * medium.AtomicDensity(),
        1.0, 1e-12);
  }
  // Silicon's free path is the cube root of its atomic volume, 5.431 A / 2.
  EXPECT_NEAR(OneLayer(Silicon(RANDOM_MEDIUM), false).state.medium.FreePath(), 2.7155, 1e-9);
  // Other kinds keep no medium.
  EXPECT_FALSE(OneLayer(Silicon(AMORPHOUS), false).state.medium.Built());
}

struct Draws {
  std::vector<double> p2;  // squared impact parameters over p_max^2
  std::vector<double> cosines, sines;
  std::vector<int> elements;
};

// `count` partners of a particle deep in the layer, along a direction off every axis.
Draws Draw(OneLayer& one, int count) {
  RandomState random;
  InitRandom(random, 1802, 9373);
  ThermalTable thermal;
  CLibraryRand signs;
  Rotation orientation;
  std::vector<Vector> near;
  const SearchEnvironment environment{thermal, signs, orientation, near};
  const RandomMedium& medium = one.state.medium;
  const Vector direction = Normalize(Vector(0.6, -0.3, 0.2));
  Vector u = Normalize(Cross(direction, Vector(0.0, 0.0, 1.0)));
  Vector v = Cross(direction, u);
  Draws draws;
  for (int n = 0; n < count; ++n) {
    Particle particle;
    particle.Abs = Vector(5000.0, 10.0 * n, -3.0 * n);
    particle.R = Vector(1.0, -0.5, 0.25);
    particle.Dir = direction;
    List<Particle> partners;
    double minImpact2 = 0.0;
    EXPECT_EQ(FindLayerPartners(one.state, partners, particle, minImpact2, random, environment), 1);
    const Particle& partner = *partners.begin();
    const Vector offset = partner.R - particle.R;
    EXPECT_NEAR(Dot(offset, direction), medium.FreePath(), 1e-9);
    const Vector across = offset - Dot(offset, direction) * direction;
    EXPECT_NEAR(Dot(across, across), minImpact2, 1e-9);
    EXPECT_EQ(partner.Org, partner.R);
    EXPECT_EQ(partner.Status, kLatticeAtom);
    EXPECT_EQ(near.size(), 1u);
    if (!near.empty()) {
      EXPECT_NEAR(Distance(near[0], particle.Abs + offset), 0.0, 1e-9);
    }
    const double p = std::sqrt(minImpact2);
    draws.p2.push_back(minImpact2 / (medium.MaxImpact() * medium.MaxImpact()));
    if (p > 0.0) {
      draws.cosines.push_back(Dot(across, u) / p);
      draws.sines.push_back(Dot(across, v) / p);
    }
    draws.elements.push_back(partner.element);
  }
  return draws;
}

// Largest distance between the sample's distribution and the uniform one on [0, 1].
double UniformKolmogorovDistance(std::vector<double> sample) {
  std::sort(sample.begin(), sample.end());
  const double n = static_cast<double>(sample.size());
  double d = 0.0;
  for (size_t i = 0; i < sample.size(); ++i) {
    d = std::max({d, (i + 1) / n - sample[i], sample[i] - i / n});
  }
  return d;
}

double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / values.size();
}

TEST(RandomMedium, DrawsPartnersUniformlyOverTheDiscOnePathAhead) {
  OneLayer one(Cristobalite(RANDOM_MEDIUM), false);
  constexpr int kDraws = 40000;
  const Draws draws = Draw(one, kDraws);
  // Uniform over the disc: p^2 uniform on [0, p_max^2]. Kolmogorov's 0.1 % critical value.
  EXPECT_LT(UniformKolmogorovDistance(draws.p2), 1.95 / std::sqrt(kDraws));
  // Uniform azimuth: the mean cosine and sine vanish, each with error sqrt(1/2 / n).
  const double error = std::sqrt(0.5 / draws.cosines.size());
  EXPECT_LT(std::fabs(Mean(draws.cosines)), 4.0 * error);
  EXPECT_LT(std::fabs(Mean(draws.sines)), 4.0 * error);
  // Two thirds of silica's atoms are oxygen.
  const double oxygen =
      std::count(draws.elements.begin(), draws.elements.end(), 3) / static_cast<double>(kDraws);
  EXPECT_EQ(std::count(draws.elements.begin(), draws.elements.end(), 2) +
                std::count(draws.elements.begin(), draws.elements.end(), 3),
            kDraws);
  EXPECT_NEAR(oxygen, 2.0 / 3.0, 4.0 * std::sqrt(2.0 / 9.0 / kDraws));
}

TEST(RandomMedium, MixedSitesTakeEachElementByItsFraction) {
  // A face-centred lattice whose sites hold silicon with probability 0.3, else oxygen,
  // and a body-centred boron sub-lattice: 4 mixed sites and 2 boron sites per cell.
  LayerSpec layer = Silicon(RANDOM_MEDIUM);
  layer.basis.DeleteAll();
  layer.basis.Add(Xtal(2, 3, 0.3, FACE_CENTERED, NullVector));
  layer.basis.Add(Xtal(1, 1, 1.0, BODY_CENTERED, Vector(0.5, 0.5, 0.5)));
  OneLayer one(layer, false);
  constexpr int kDraws = 30000;
  const Draws draws = Draw(one, kDraws);
  const double shares[] = {2.0 / 6.0, 4.0 / 6.0 * 0.3, 4.0 / 6.0 * 0.7};
  for (int element = 1; element <= 3; ++element) {
    const double share = std::count(draws.elements.begin(), draws.elements.end(), element) /
                         static_cast<double>(kDraws);
    const double expected = shares[element - 1];
    EXPECT_NEAR(share, expected, 4.0 * std::sqrt(expected * (1.0 - expected) / kDraws))
        << "element " << element;
  }
  const double valence =
      (2.0 * 3 + 4.0 * (0.3 * 4 + 0.7 * 6)) /
      (kSiliconLatticeParameter * kSiliconLatticeParameter * kSiliconLatticeParameter);
  EXPECT_NEAR(one.state.medium.ValenceDensity(), valence, 1e-12);
}

TEST(RandomMedium, NoAtomBeyondTheLayersFaces) {
  LayerSpec layer = Silicon(RANDOM_MEDIUM);
  layer.XMin = 0.0;
  layer.XMax = 100.0;
  OneLayer one(layer, false);
  const double L = one.state.medium.FreePath();
  RandomState random;
  InitRandom(random, 11, 22);
  ThermalTable thermal;
  CLibraryRand signs;
  Rotation orientation;  // identity: depth is x
  std::vector<Vector> near{Vector(1.0, 2.0, 3.0)};
  const SearchEnvironment environment{thermal, signs, orientation, near};
  struct Case {
    const char* name;
    double depth;
    Vector direction;
    int partners;
  };
  const Case cases[] = {
      {"inside, going deeper", 50.0, UnitX, 1},
      {"at the back face, leaving", 100.0 - 0.5 * L, UnitX, 0},
      {"in front of the surface, leaving", -0.5, -1.0 * UnitX, 0},
      {"in front of the surface, entering", -0.5, UnitX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Particle particle;
    particle.Abs = Vector(c.depth, 0.0, 0.0);
    particle.Dir = c.direction;
    particle.Ghi = 0.3;
    List<Particle> partners;
    double minImpact2 = 0.0;
    EXPECT_EQ(FindLayerPartners(one.state, partners, particle, minImpact2, random, environment),
              c.partners);
    EXPECT_EQ(partners.NumberOfElements(), c.partners);
    EXPECT_EQ(near.size(), static_cast<size_t>(c.partners));
    if (c.partners == 0) {
      // The particle flies one free path on.
      EXPECT_EQ(particle.Ghi, L);
      EXPECT_EQ(minImpact2, kSearchUnset);
    }
  }
}

TEST(RandomMedium, TheElectronGasIsUniformAndNeedsNoTableFile) {
  OneLayer one(Cristobalite(RANDOM_MEDIUM), true);
  const EDT& table = one.state.crystal.DensityTable();
  ASSERT_TRUE(table.Loaded());
  const double valence = one.state.medium.ValenceDensity();
  for (const Vector& at : {NullVector, Vector(0.7, -1.3, 2.2), Vector(-812.5, 3.6e4, 1.0e-3)}) {
    // The lookups read the grid in single precision.
    EXPECT_FLOAT_EQ(table.DensityAt(at), valence) << at;
  }
  // Nothing was read or written for it.
  EXPECT_EQ(std::system(("test -z \"$(ls -A " + one.dir.path() + ")\"").c_str()), 0);
}

}  // namespace
}  // namespace ruvak
