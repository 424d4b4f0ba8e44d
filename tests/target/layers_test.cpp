#include "target/layers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/table_files.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

constexpr double kSi = kSiliconLatticeParameter;

BasisAtom Xtal(int element, int centring, const Vector& position) {
  BasisAtom atom;
  atom.elementA = atom.elementB = element;
  atom.centring = centring;
  atom.position = position;
  atom.energyA = atom.energyB = 15.0;
  return atom;
}

BasisAtom Xtal2(int elementA, int elementB, double fraction) {
  BasisAtom atom = Xtal(elementA, FACE_CENTERED, NullVector);
  atom.elementB = elementB;
  atom.fraction = fraction;
  return atom;
}

// Layer descriptions as the input reader leaves them.
struct Descriptions {
  List<LayerSpec> list;
  // A layer of the given depth range, cell and kind; `basis` empty means a diamond lattice
  // of `element`.
  LayerSpec& Add(double xmin, double xmax, const Vector& cell = Vector(kSi, kSi, kSi),
                 int kind = CRYSTALLINE, int element = 1) {
    LayerSpec description;
    description.XMin = xmin;
    description.XMax = xmax;
    description.LatticeParameter = cell;
    description.kind = kind;
    description.basis.Add(Xtal(element, FACE_CENTERED, NullVector));
    description.basis.Add(Xtal(element, FACE_CENTERED, Vector(0.25, 0.25, 0.25)));
    list.Add(description);
    return *list.Last();
  }
};

List<Atom>& Elements(List<Atom>& list, const std::vector<std::string>& symbols) {
  for (const std::string& s : symbols) {
    if (s == "B") list.Add(Atom("B", 11.0, 5, 519.0));
    if (s == "Si") list.Add(Atom("Si", 28.086, 14, 519.0));
    if (s == "O") list.Add(Atom("O", 15.999, 8, 250.0));
    if (s == "Ga") list.Add(Atom("Ga", 69.723, 31, 240.0));
    if (s == "As") list.Add(Atom("As", 74.922, 33, 285.0));
    if (s == "H") list.Add(Atom("H", 1.008, 1, 100.0));
  }
  return list;
}

LayerStack SearchStack(double interactionRadius = 2.7155) {
  LayerStack stack;
  stack.InteractionRadius = interactionRadius;
  stack.GhiLimit = 0.1 + kTransportTolerance;
  stack.SimultaneousDistance = 0.5;
  return stack;
}

// Sites of a crystal's working list, in order.
std::vector<Vector> Positions(const List<Site>& sites) {
  std::vector<Vector> positions;
  for (const Site& site : sites) positions.push_back(site.R);
  return positions;
}

class LayersTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path() + "/"; }

  // Builds the stack quietly as the master does (no density tables).
  void BuildQuietly(LayerStack& stack, Descriptions& descriptions, const List<Atom>& elements) {
    CaptureStdout();
    CaptureStderr();
    BuildTarget(stack, descriptions.list, 0, 0, Rotation(), elements, Dir());
    out_ = GetCapturedStdout();
    err_ = GetCapturedStderr();
  }

  testing::TempDir dir_;
  std::string out_, err_;
};

// --- Assembly --------------------------------------------------------------------------

TEST_F(LayersTest, InputWithoutLayersGetsOneDiamondLayerOfElementOne) {
  List<Atom> elements;
  Elements(elements, {"B", "Si"});  // the reader's default atoms
  Descriptions descriptions;
  LayerStack stack = SearchStack();
  BuildQuietly(stack, descriptions, elements);

  ASSERT_EQ(descriptions.list.NumberOfElements(), 1);
  ASSERT_EQ(stack.Count(), 1);
  const LayerSpec& description = *descriptions.list.GetNode(1);
  EXPECT_EQ(description.kind, CRYSTALLINE);
  EXPECT_EQ(description.LatticeParameter, Vector(kSi, kSi, kSi));
  EXPECT_EQ(description.Angles, Vector(90, 90, 90));
  EXPECT_EQ(description.XMin, 0.0);
  EXPECT_EQ(description.XMax, 1e9);
  EXPECT_STREQ(description.EDTFile, "");
  EXPECT_EQ(description.EDTCreate, 0);
  ASSERT_EQ(description.basis.NumberOfElements(), 2);
  const Vector positions[] = {NullVector, Vector(0.25, 0.25, 0.25)};
  int i = 0;
  for (const BasisAtom& atom : description.basis) {
    EXPECT_EQ(atom.position, positions[i++]);
    EXPECT_EQ(atom.elementA, 1);
    EXPECT_EQ(atom.elementB, 1);
    EXPECT_EQ(atom.fraction, 1.0);
    EXPECT_EQ(atom.centring, FACE_CENTERED);
    EXPECT_EQ(atom.energyA, 15.0);
    EXPECT_EQ(atom.energyB, 15.0);
  }
  EXPECT_EQ(stack.Front, 0.0);
  EXPECT_EQ(stack.Back, 1e9);

  // Diamond shells around an atom out to max(a) sqrt(3)/2 + 2.7155 = 7.419 A: the atom,
  // then 4, 12, 12, 6, 12, 24 and 16 neighbours at a sqrt(n/16) for n = 3, 8, 11, 16, 19,
  // 24, 27 (the next shell, n = 32, lies at 7.68 A).
  const Crystal& crystal = stack.crystals[0];
  EXPECT_EQ(crystal.Sites().NumberOfElements(), 1 + 4 + 12 + 12 + 6 + 12 + 24 + 16);
  EXPECT_NEAR(crystal.CellVolume(), kSi * kSi * kSi, 1e-9);
  EXPECT_EQ(stack.tableNames[0], "EDT_B");  // element 1 of the default atoms is boron
  // The master without EDTCreate loads no density table and says nothing; Verbose is off.
  EXPECT_FALSE(crystal.DensityTable().Loaded());
  EXPECT_EQ(err_, "");
  EXPECT_EQ(out_, "");
}

TEST_F(LayersTest, NullLatticeParameterMeansSiliconCell) {
  List<Atom> elements;
  Elements(elements, {"Si"});
  Descriptions descriptions;
  descriptions.Add(0, 1000, NullVector);
  LayerStack stack = SearchStack();
  BuildQuietly(stack, descriptions, elements);

  const Crystal& crystal = stack.crystals[0];
  EXPECT_EQ(crystal.LatticeParameter(), Vector(kSi, kSi, kSi));
  const double volume = kSi * kSi * kSi;
  EXPECT_NEAR(crystal.CellVolume(), volume, 1e-9);
  EXPECT_NEAR(crystal.AtomicDensity(), 8.0 / volume * 1e24, 1e-6 * 8.0 / volume * 1e24);
  // The mean atomic radius holds the volume per atom: 4/3 pi r^3 = V / 8.
  EXPECT_NEAR(4.0 / 3.0 * kPi * std::pow(crystal.MeanRadius2(), 1.5), volume / 8, 1e-9);
}

TEST_F(LayersTest, FrontAndBackSpanAllLayersAndNegativeSimultaneousDistanceIsZero) {
  List<Atom> elements;
  Elements(elements, {"Si"});
  Descriptions descriptions;
  descriptions.Add(800, 2000);
  descriptions.Add(100, 500);
  LayerStack stack = SearchStack();
  stack.SimultaneousDistance = -1.0;
  BuildQuietly(stack, descriptions, elements);
  EXPECT_EQ(stack.Front, 100.0);
  EXPECT_EQ(stack.Back, 2000.0);
  EXPECT_EQ(stack.SimultaneousDistance, 0.0);
  EXPECT_EQ(stack.crystals[1].SimultaneousDistance(), 0.0);
}

// --- Element census and table names ----------------------------------------------------

TEST(DensityTableNames, FormulaOfTheBasisOrTheGivenName) {
  struct Case {
    std::vector<std::string> elements;
    std::vector<BasisAtom> basis;
    const char* given;
    const char* expected;
  };
  const Vector o = NullVector, q(0.25, 0.25, 0.25);
  const Case cases[] = {
      // Two single-element atoms: each counts twice, the formula is Si.
      {{"B", "Si"}, {Xtal(2, 6, o), Xtal(2, 6, q)}, "", "EDT_Si"},
      // A shared site of Ga and As: symbols in the order of the element list.
      {{"Ga", "As"}, {Xtal2(1, 2, 0.5)}, "", "EDT_GaAs"},
      {{"As", "Ga"}, {Xtal2(2, 1, 0.5)}, "", "EDT_AsGa"},
      // One Si and two O atoms: counts 2 and 4, divisor 2.
      {{"Si", "O"}, {Xtal(1, 1, o), Xtal(2, 1, q), Xtal(2, 1, o)}, "", "EDT_SiO2"},
      // A ratio of 10 takes the character after '9'.
      {{"Si", "O"},
       {Xtal(1, 1, o), Xtal(2, 1, o), Xtal(2, 1, o), Xtal(2, 1, o), Xtal(2, 1, o), Xtal(2, 1, o),
        Xtal(2, 1, o), Xtal(2, 1, o), Xtal(2, 1, o), Xtal(2, 1, o), Xtal(2, 1, o)},
       "",
       "EDT_SiO:"},
      // A name from the input is used as the reader stored it.
      {{"Si"}, {Xtal(1, 6, o)}, "tables/my silicon", "tables/my silicon"},
  };
  for (const Case& c : cases) {
    List<Atom> elements;
    Elements(elements, c.elements);
    LayerSpec description;
    std::strcpy(description.EDTFile, c.given);
    for (const BasisAtom& atom : c.basis) description.basis.Add(atom);
    EXPECT_EQ(DensityTableName(description, elements), c.expected);
  }
}

TEST(DensityTableNames, CensusCountsBothElementsOfEverySite) {
  LayerSpec description;
  description.basis.Add(Xtal(1, 1, NullVector));
  description.basis.Add(Xtal(2, 1, NullVector));
  description.basis.Add(Xtal(2, 1, NullVector));
  description.basis.Add(Xtal2(3, 9, 0.3));
  const ElementCensus census = CountElements(description);
  EXPECT_EQ(census.count[1], 2);
  EXPECT_EQ(census.count[2], 4);
  EXPECT_EQ(census.count[3], 1);
  EXPECT_EQ(census.count[9], 1);
  EXPECT_EQ(census.divisor, 1);
}

// --- Report and export -----------------------------------------------------------------

// The expected text of the default-format number, as the stream writes it.
template <class T>
std::string Shown(T value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST_F(LayersTest, VerboseReportsAndExportsEachLayerQuietOtherwise) {
  List<Atom> elements;
  Elements(elements, {"Si"});
  Descriptions descriptions;
  descriptions.Add(0, 1000);
  descriptions.Add(1000, 5000, Vector(kSi, kSi, kSi), AMORPHOUS);
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);

  LayerStack quiet = SearchStack();
  BuildQuietly(quiet, descriptions, elements);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(FileSize("Layer_01.xyz"), -1);
  EXPECT_EQ(FileSize("Layer_02.xyz"), -1);

  LayerStack loud = SearchStack();
  CaptureStdout();
  BuildTarget(loud, descriptions.list, 0, 1, Rotation(), elements, Dir());
  const std::string report = GetCapturedStdout();
  // The whole block of 1728 sites, before it shrinks to the neighbourhood.
  const std::string xyz = testing::ReadWholeFile("Layer_02.xyz");
  EXPECT_EQ(xyz.substr(0, 6), "1728\n\n");
  EXPECT_GT(FileSize("Layer_01.xyz"), 0);
  ASSERT_EQ(::chdir(saved), 0);

  // Cell volume a^3, mean radius of a sphere holding the volume of one of the eight atoms,
  // eight atoms per cell volume.
  const double volume = kSi * kSi * kSi;
  const std::string cell = "    Cell volume        = " + Shown(volume) + " A^3\n" +
                           "    Mean atomic radius = " + Shown(std::cbrt(3 * volume / (32 * kPi))) +
                           " A\n" + "    Theorical density  = " + Shown(8 / volume * 1e24) +
                           " at/cm^3\n\n";
  std::ostringstream first, second;
  first << *descriptions.list.GetNode(1);
  second << *descriptions.list.GetNode(2);
  EXPECT_EQ(report, first.str() + cell + second.str() + cell +
                        "    Front surface at 0 A\n    Back surface at 5000 A\n\n");
  EXPECT_THAT(report, HasSubstr("\n==> AMORPHOUS layer ( 1000 to 5000 ) A\n"));
}

// --- Layer lookup ----------------------------------------------------------------------

class LayerLookupTest : public LayersTest {
 protected:
  // Two touching layers with different cells: 0-1000 A and 1000-5000 A.
  void Build(std::initializer_list<std::pair<double, double>> ranges) {
    Elements(elements_, {"Si"});
    double a = kSi;
    for (const auto& range : ranges) {
      specs_.Add(range.first, range.second, Vector(a, a, a));
      a += 0.25;
    }
    stack_ = SearchStack();
    BuildQuietly(stack_, specs_, elements_);
    SelectLayer(state_, stack_, 0);
  }
  List<Atom> elements_;
  Descriptions specs_;
  LayerStack stack_;
  LayerState state_;
  const double rs0_[kMaxLayers] = {1.1, 1.2, 1.3, 1.4, 1.5};
  double currentRS0_ = 1.1;
};

TEST_F(LayerLookupTest, StrictFacesAndSurfaces) {
  Build({{0, 1000}, {1000, 5000}});
  struct Case {
    int start;     // current layer before the step
    double depth;  // Angstrom
    int expected;  // current layer after it
    bool changed;
  };
  const Case cases[] = {
      {0, 999, 0, false},  {0, 1000, 0, false},  // a face still belongs to the current layer
      {0, 1001, 1, true},  {1, 999, 0, true},
      {1, 1000, 1, false}, {1, -5, 1, false},    // in front of the target: no lookup at all
      {0, 6000, 0, false},                       // behind it
      {1, 0, 1, false},    {1, 5000, 1, false},  // on the target's own faces
  };
  for (const Case& c : cases) {
    SelectLayer(state_, stack_, c.start);
    currentRS0_ = rs0_[c.start];
    const Vector position(c.depth, 1.0, 2.0);
    EXPECT_EQ(LookUpLayer(state_, stack_, c.depth, position, rs0_, currentRS0_), c.changed)
        << c.start << " " << c.depth;
    EXPECT_EQ(state_.index, c.expected) << c.start << " " << c.depth;
    EXPECT_EQ(currentRS0_, rs0_[c.expected]);
    EXPECT_EQ(state_.description.XMin, stack_.descriptions[c.expected].XMin);
    // The stack's planar geometry holds the same layer, whatever the lateral position.
    EXPECT_EQ(state_.regionIndex, c.expected);
    EXPECT_EQ(state_.region.front, stack_.descriptions[c.expected].XMin);
    EXPECT_EQ(state_.region.back, stack_.descriptions[c.expected].XMax);
    if (c.changed) {
      EXPECT_EQ(stack_.geometry.Locate(c.depth, 1e8), c.expected);
    }
    const double a = stack_.crystals[c.expected].LatticeParameter().x;
    EXPECT_EQ(state_.halfCell, Vector(1, 1, 1) * static_cast<float>(a / 2));
  }
}

TEST_F(LayerLookupTest, DepthOnTheFaceBetweenTwoOtherLayersEndsTheRun) {
  Build({{0, 500}, {500, 1000}, {1000, 5000}});
  EXPECT_ENDS(LookUpLayer(state_, stack_, 1000.0, Vector(1000, 3, 4), rs0_, currentRS0_),
              ::testing::ExitedWithCode(405 % 256),
              "^MAIN: No layers found at \\(      1000,         3,         4 \\)\n$");
}

TEST_F(LayerLookupTest, LayerChangeGivesAnUnrotatedCopySharingTheDensityTable) {
  Build({{0, 1000}, {1000, 5000}});
  // A small stand-in for the layer's table: the copy must refer to the same grid.
  stack_.crystals[1].DensityTable().Allocate(kSi, kSi, kSi, 4, 4, 4);
  RandomState random;
  InitRandom(random, 12, 34);
  state_.crystal.Orient(RandomRotation(random));
  ASSERT_NE(Positions(state_.crystal.Sites()), Positions(state_.crystal.NeighbourList(0)));

  LookUpLayer(state_, stack_, 2000.0, Vector(2000, 0, 0), rs0_, currentRS0_);
  EXPECT_EQ(state_.crystal.DensityTable().Data(), stack_.crystals[1].DensityTable().Data());
  state_.crystal.Orient(RandomRotation(random));
  LookUpLayer(state_, stack_, 10.0, Vector(10, 0, 0), rs0_, currentRS0_);
  EXPECT_EQ(state_.index, 0);
  EXPECT_EQ(Positions(state_.crystal.Sites()), Positions(stack_.crystals[0].Sites()));
  // The stack itself was never turned.
  EXPECT_EQ(Positions(stack_.crystals[1].Sites()), Positions(stack_.crystals[1].NeighbourList(0)));
}

// --- Orientation by kind ---------------------------------------------------------------

class OrientationTest : public LayersTest {
 protected:
  void SetUp() override {
    LayersTest::SetUp();
    Elements(elements_, {"Si"});
    const int kinds[] = {CRYSTALLINE, POLYCRYSTALLINE, AMORPHOUS, 7};
    double depth = 0;
    for (int kind : kinds) {
      specs_.Add(depth, depth + 1000, Vector(kSi, kSi, kSi), kind);
      depth += 1000;
    }
    stack_ = SearchStack();
    BuildQuietly(stack_, specs_, elements_);
    InitRandom(random_, 1802, 9373);
    particle_.R = Vector(0.9, -0.4, 1.3);
    particle_.Abs = Vector(57.0, 3.0, -2.0);
  }
  bool RandomUntouched(const RandomState& before) const {
    return std::memcmp(&before, &random_, sizeof before) == 0;
  }
  // Every working site keeps its distance from the origin: the lattice was turned, not
  // deformed, and it was turned.
  void ExpectRotated(const Crystal& crystal) const {
    const std::vector<Vector> turned = Positions(crystal.Sites());
    const std::vector<Vector> unturned = Positions(crystal.NeighbourList(crystal.WorkingBasis()));
    ASSERT_EQ(turned.size(), unturned.size());
    EXPECT_NE(turned, unturned);
    for (size_t i = 0; i < turned.size(); ++i) {
      EXPECT_NEAR(turned[i].Norm(), unturned[i].Norm(), 1e-12);
    }
  }
  List<Atom> elements_;
  Descriptions specs_;
  LayerStack stack_;
  LayerState state_;
  RandomState random_;
  Particle particle_;
};

TEST_F(OrientationTest, OnlyAPolycrystallineLayerIsTurnedAtTheStartOfAnIon) {
  for (int index : {0, 2, 3}) {  // crystalline, amorphous, unknown kind
    SelectLayer(state_, stack_, index);
    const RandomState before = random_;
    const Particle start = particle_;
    EXPECT_FALSE(OrientForIon(state_, particle_, random_));
    EXPECT_TRUE(RandomUntouched(before));
    EXPECT_EQ(particle_.R, start.R);
    EXPECT_EQ(Positions(state_.crystal.Sites()), Positions(state_.crystal.NeighbourList(0)));
  }
  SelectLayer(state_, stack_, 1);
  const Particle start = particle_;
  const RandomState before = random_;
  EXPECT_TRUE(OrientForIon(state_, particle_, random_));
  EXPECT_FALSE(RandomUntouched(before));
  ExpectRotated(state_.crystal);
  // Re-centred on the nearest site of the unturned lattice; no closer to any other.
  const Vector nearest = state_.crystal.LastSite().R;
  EXPECT_EQ(particle_.R, start.R - nearest);
  for (const Vector& site : Positions(state_.crystal.NeighbourList(0))) {
    EXPECT_GE(Distance(start.R, site), Distance(start.R, nearest) - 1e-12);
  }
  EXPECT_EQ(particle_.Abs, start.Abs);
}

TEST_F(OrientationTest, AmorphousLayerTurnsAfterEveryCloseApproachAndCountsIt) {
  uint32_t rotations = 0;
  const double r2 = stack_.crystals[2].MeanRadius2();
  // Not amorphous, or no approach closer than the mean atomic radius: nothing happens.
  for (int index : {0, 1, 3}) {
    SelectLayer(state_, stack_, index);
    EXPECT_FALSE(OrientAmorphousStep(state_, particle_, random_, 0.5 * r2, 1, rotations));
  }
  SelectLayer(state_, stack_, 2);
  const RandomState before = random_;
  EXPECT_FALSE(OrientAmorphousStep(state_, particle_, random_, r2, 1, rotations));
  EXPECT_TRUE(RandomUntouched(before));
  EXPECT_EQ(rotations, 0u);

  // After a search with partners: centred on the nearest site.
  Particle start = particle_;
  EXPECT_TRUE(OrientAmorphousStep(state_, particle_, random_, 0.5 * r2, 3, rotations));
  EXPECT_EQ(rotations, 1u);
  ExpectRotated(state_.crystal);
  EXPECT_EQ(particle_.R, start.R - state_.crystal.LastSite().R);
  // Without partners: centred on LastSite, the closest site the search passed.
  start = particle_;
  const Vector lastSite = state_.crystal.LastSite().R;
  EXPECT_TRUE(OrientAmorphousStep(state_, particle_, random_, 0.5 * r2, 0, rotations));
  EXPECT_EQ(rotations, 2u);
  EXPECT_EQ(particle_.R, start.R - lastSite);
  // The orientation stays until something resets it.
  ExpectRotated(state_.crystal);
}

// Ideal beta-cristobalite silica (element 1 silicon, element 2 oxygen): silicon on a diamond
// lattice of 7.16 A, an oxygen half-way along every silicon-silicon bond, 1.55 A from both.
LayerSpec Cristobalite(int kind) {
  LayerSpec layer;
  ResetLayerSpec(layer);
  layer.kind = kind;
  layer.LatticeParameter = Vector(7.16, 7.16, 7.16);
  layer.basis.Add(Xtal(1, FACE_CENTERED, NullVector));
  layer.basis.Add(Xtal(1, FACE_CENTERED, Vector(0.25, 0.25, 0.25)));
  for (const Vector& bond : {Vector(0.125, 0.125, 0.125), Vector(0.125, 0.875, 0.875),
                             Vector(0.875, 0.125, 0.875), Vector(0.875, 0.875, 0.125)}) {
    layer.basis.Add(Xtal(2, FACE_CENTERED, bond));
  }
  return layer;
}

// The amorphous turn of a lattice of several basis atoms, from wherever a close approach
// leaves the particle: the site it is centred on keeps its own surroundings (four oxygens
// around a silicon, two silicons and six oxygens around an oxygen), the lattice turns about
// that site, and no atom comes closer to the particle than that site was.
TEST_F(LayersTest, AmorphousTurnKeepsTheNearestAtomWithItsOwnNeighbours) {
  List<Atom> elements;
  Elements(elements, {"Si", "O"});
  Descriptions descriptions;
  descriptions.list.Add(Cristobalite(AMORPHOUS));
  LayerStack stack = SearchStack();
  BuildQuietly(stack, descriptions, elements);
  LayerState state;
  SelectLayer(state, stack, 0);
  RandomState random;
  InitRandom(random, 77, 5);
  // Neighbours within 1.6 A (bonds) and 2.6 A (the oxygens of a tetrahedron) of each kind of
  // centre, by element: {silicon, oxygen}.
  struct Shells {
    int bonds[2], within26[2];
  };
  const Shells expected[2] = {{{0, 4}, {0, 4}}, {{2, 0}, {2, 6}}};
  int centres[2] = {0, 0};
  uint32_t rotations = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Particle particle;
    particle.R = Vector(Uniform(random) - 0.5, Uniform(random) - 0.5, Uniform(random) - 0.5) * 7.16;
    const Site nearest = state.crystal.NearestSite(particle.R);
    const double distance = Distance(particle.R, nearest.R);
    // The transport turns the lattice only after approaches closer than the mean radius.
    if (distance * distance > state.crystal.MeanRadius2()) continue;
    const int approach = 1;  // the last search found partners
    ReorientForStep(state.crystal, particle, random, approach, rotations);
    ASSERT_EQ(state.crystal.WorkingBasis(), nearest.basis);
    EXPECT_NEAR(particle.R.Norm(), distance, 1e-9);
    const int element = nearest.elementA;
    ++centres[element - 1];
    Shells found{{0, 0}, {0, 0}};
    double closestOther = 1e9;
    bool first = true;
    for (const Site& site : state.crystal.Sites()) {
      if (first) {  // the centre itself, at the origin
        EXPECT_LT(site.R.Norm(), 1e-9);
        EXPECT_EQ(site.elementA, element);
        first = false;
        continue;
      }
      const double r = site.R.Norm();
      if (r < 1.6) ++found.bonds[site.elementA - 1];
      if (r < 2.6) ++found.within26[site.elementA - 1];
      closestOther = std::min(closestOther, Distance(particle.R, site.R));
    }
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(found.bonds[e], expected[element - 1].bonds[e]) << "trial " << trial;
      EXPECT_EQ(found.within26[e], expected[element - 1].within26[e]) << "trial " << trial;
    }
    EXPECT_GE(closestOther, distance) << "trial " << trial;
  }
  // Both kinds of atom were centres, oxygen about twice as often.
  EXPECT_EQ(rotations, static_cast<uint32_t>(centres[0] + centres[1]));
  EXPECT_GT(centres[0], 40);
  EXPECT_GT(centres[1], centres[0]);
  // The crystal as built comes back with the neighbourhood of basis atom 0.
  state.crystal.ResetOrientation();
  EXPECT_EQ(state.crystal.WorkingBasis(), 0);
  EXPECT_EQ(Positions(state.crystal.Sites()), Positions(stack.crystals[0].Sites()));
}

// --- Partners at an interface ---------------------------------------------------------

// Particles anywhere within a few Angstrom of the face between two layers, flying any way,
// search for partners as the transport does (the layer holding their depth, its orientation
// by kind, then its partners, thermal vibrations on): every partner lies within the faces of
// the layer the particle is in, on both sides of the interface. The same searches bounded
// by the whole target's surfaces instead do offer atoms from beyond the layer.
TEST_F(LayersTest, PartnersComeOnlyFromTheLayerTheParticleIsIn) {
  List<Atom> elements;
  Elements(elements, {"Si", "O"});
  ThermalTable thermal;
  CLibraryRand signs;
  Rotation orientation;  // identity: depth is x
  std::vector<Vector> nearSites;
  const SearchEnvironment environment{thermal, signs, orientation, nearSites};
  ComputeVibrations(thermal, elements, 300.0);
  constexpr double kFace = 12.0;  // depth of the interface, Angstrom
  struct Case {
    const char* name;
    int topKind;  // the top layer's kind; the bottom one is crystalline silicon
    bool oxide;   // the top layer holds oxygen as well
  } cases[] = {{"amorphous oxide over a crystal", AMORPHOUS, true},
               {"crystal of another orientation over a crystal", POLYCRYSTALLINE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Descriptions descriptions;
    LayerSpec& top = descriptions.Add(0.0, kFace, Vector(6.0, 6.0, 6.0), c.topKind, 1);
    if (c.oxide) top.basis.Add(Xtal(2, FACE_CENTERED, Vector(0.125, 0.125, 0.125)));
    descriptions.Add(kFace, 1000.0);
    LayerStack stack = SearchStack();
    BuildQuietly(stack, descriptions, elements);
    LayerState state;
    SelectLayer(state, stack, 0);
    RandomState random;
    InitRandom(random, 31, 41);
    const double rs0[kMaxLayers] = {1.0, 1.0, 1.0, 1.0, 1.0};
    double currentRS0 = 1.0;
    int partnersIn[2] = {0, 0}, nearFace[2] = {0, 0}, beyondWithTargetFaces = 0;
    for (int trial = 0; trial < 4000; ++trial) {
      Particle particle;
      particle.Abs = Vector(kFace + 12.0 * (Uniform(random) - 0.5), 50.0, -20.0);
      particle.R =
          Vector(Uniform(random) - 0.5, Uniform(random) - 0.5, Uniform(random) - 0.5) * 4.0;
      particle.Dir = RandomRotation(random).X;
      const double depth = particle.Abs.x;  // the target frame is the identity here
      LookUpLayer(state, stack, depth, particle.Abs, rs0, currentRS0);
      if (trial % 7 == 0) OrientForIon(state, particle, random);
      uint32_t rotations = 0;
      OrientAmorphousStep(state, particle, random, 0.0, 1, rotations);
      const Vector origin = particle.Abs - particle.R;
      Particle searched = particle;
      List<Particle> partners;
      double minImpact2 = 0;
      FindLayerPartners(state, partners, searched, minImpact2, random, environment);
      for (const Particle& partner : partners) {
        const double at = (partner.R + origin).x;
        EXPECT_GE(at, state.description.XMin) << trial;
        EXPECT_LE(at, state.description.XMax) << trial;
        ++partnersIn[state.index];
        nearFace[state.index] += std::fabs(at - kFace) < 1.0;
      }
      searched = particle;
      List<Particle> unbounded;
      state.crystal.FindPartners(unbounded, searched, minImpact2, random, stack.Front, stack.Back,
                                 environment);
      for (const Particle& partner : unbounded) {
        const double at = (partner.R + origin).x;
        beyondWithTargetFaces += at < state.description.XMin || at > state.description.XMax;
      }
    }
    // Both layers offered partners, many of them right at the interface.
    EXPECT_GT(partnersIn[0], 500);
    EXPECT_GT(partnersIn[1], 500);
    EXPECT_GT(nearFace[0], 50);
    EXPECT_GT(nearFace[1], 50);
    EXPECT_GT(beyondWithTargetFaces, 50);
  }
}

// --- Density tables --------------------------------------------------------------------

// A one-electron atom with an exponential density of decay length b (Angstrom), written as
// a radial table; the logarithmic interpolation reproduces it exactly between its points.
double ExponentialAtom(double b, double r) {
  return 1.0 / (8.0 * kPi * b * b * b) * std::exp(-r / b);
}
void WriteExponentialAtom(const std::string& path, double b) {
  std::ostringstream text;
  text.precision(17);
  for (double r = 1e-4; r < 8.0; r *= 1.02) text << r << ' ' << ExponentialAtom(b, r) << '\n';
  // With its checksum file, as ruvak-atom writes a radial density.
  const std::string written = text.str();
  ASSERT_TRUE(WriteCacheFile(path, [&](std::FILE* file) {
    return std::fwrite(written.data(), 1, written.size(), file) == written.size();
  }));
}

// A primitive cubic layer of 1 A cells whose neighbourhood, with a 0.1 A interaction
// radius, is its one central atom: each table build is quick.
class DensityDecisionTest : public LayersTest {
 protected:
  void SetUp() override {
    LayersTest::SetUp();
    Elements(elements_, {"H"});
    WriteExponentialAtom(Dir() + "N01.den", kDecay);
    LayerSpec description;
    description.LatticeParameter = Vector(1, 1, 1);
    description.basis.Add(Xtal(1, PRIMITIVE, NullVector));
    specs_.list.Add(description);
  }
  LayerSpec& Spec() { return *specs_.list.GetNode(1); }
  // Builds the stack as a process of the given role; returns what it said on stderr.
  std::string Build(int readDensity) {
    stack_ = SearchStack(0.1);
    CaptureStderr();
    BuildTarget(stack_, specs_.list, readDensity, 0, Rotation(), elements_, Dir());
    return GetCapturedStderr();
  }
  const EDT& Table() const { return stack_.crystals[0].DensityTable(); }
  // The lookup copy of the layer's table: a simulating process keeps only that.
  std::vector<float> Lookups() const {
    const FoldedGrid& lookup = Table().LookupGrid();
    return std::vector<float>(lookup.values, lookup.values + lookup.count);
  }

  static constexpr double kDecay = 0.1;
  List<Atom> elements_;
  Descriptions specs_;
  LayerStack stack_;
};

TEST_F(DensityDecisionTest, ReadBuildOrRebuildByRoleAndEDTCreate) {
  // The master without EDTCreate loads nothing.
  EXPECT_EQ(Build(0), "");
  EXPECT_FALSE(Table().Loaded());
  EXPECT_EQ(FileSize(Dir() + "EDT_H.lit"), -1);

  // A simulating process finds no table, reads the radial density and builds it.
  std::string messages = Build(1);
  EXPECT_THAT(messages,
              HasSubstr("# Error: EDT::ReadTable3D, File not found: " + Dir() +
                        "EDT_H\n# Not cached yet: the density table EDT_H is built now and kept "
                        "for later runs\n# Reading (N01.den) (" +
                        Dir() + "N01.den) ND = "));
  EXPECT_THAT(messages, HasSubstr("\n# Creating Isolate Atom Density Superposition in EDT_H\n"));
  ASSERT_TRUE(Table().Loaded());
  EXPECT_EQ(Table().Data(), nullptr);  // only the lookup copy stays
  EXPECT_EQ(FileSize(Dir() + "EDT_H.lit"), 301 + 112L * 112 * 112 * 8);
  // Grid point (i, j, k) lies at (-1/2 + i/112, ...) A from the atom.
  EDT cached;
  CaptureStderr();
  ASSERT_EQ(cached.ReadTable3D(Dir(), "EDT_H", false), 0);
  GetCapturedStderr();
  for (int i : {60, 70, 100}) {
    const double r = std::fabs(-0.5 + i / 112.0);
    EXPECT_NEAR(cached.Value(i, 56, 56), ExponentialAtom(kDecay, r),
                1e-9 * ExponentialAtom(kDecay, r));
  }
  const std::vector<float> built = Lookups();

  // The next process reads the cached table.
  messages = Build(1);
  EXPECT_THAT(messages, HasSubstr("# 3D binary density table read"));
  EXPECT_THAT(messages, Not(HasSubstr("# Reading (")));
  EXPECT_EQ(Lookups(), built);

  // EDTCreate rebuilds it in every process, the master included.
  Spec().EDTCreate = 1;
  messages = Build(0);
  EXPECT_THAT(messages, HasSubstr("# Reading (N01.den) ("));
  EXPECT_THAT(messages, HasSubstr("\n# Creating IADS in EDT_H\n"));
  EXPECT_THAT(messages, Not(HasSubstr("binary density table read")));
  ASSERT_TRUE(Table().Loaded());
}

TEST_F(DensityDecisionTest, TableNamedInTheInputIsReadFromItsTextForm) {
  // Two title lines, L and N of each axis, then the values: a 2 x 2 x 2 table.
  testing::WriteWholeFile(Dir() + "hydrogen.txt",
                          " title\n  LADO (A)   N_POINTS\n 1 2\n 1 2\n 1 2\n1 2 3 4 5 6 7 8\n");
  std::strcpy(Spec().EDTFile, "hydrogen.txt");
  const std::string messages = Build(1);
  EXPECT_THAT(messages, HasSubstr("# 3D ASCII density table read"));
  EXPECT_EQ(stack_.tableNames[0], "hydrogen.txt");
  ASSERT_TRUE(Table().Loaded());
  EXPECT_EQ(Table().DensityAt(0.0, 0.0, 0.0), 8.0);    // grid point (1, 1, 1)
  EXPECT_GT(FileSize(Dir() + "hydrogen.txt.lit"), 0);  // converted for later runs
}

TEST_F(LayersTest, CellThatCannotBeBuiltIsAnInputError) {
  List<Atom> elements;
  Elements(elements, {"Si"});
  struct Case {
    Vector cell, angles;
    const char* message;
  };
  const Case cases[] = {
      {Vector(kSi, -1.0, kSi), Vector(90, 90, 90), "Layer 2 has a LatticeParameter"},
      {Vector(kSi, kSi, kSi), Vector(60, 60, 150), "Layer 2 has Angles"},
      {Vector(kSi, kSi, kSi), Vector(120, 120, 120), "Layer 2 has Angles"},  // axes in a plane
  };
  for (const Case& c : cases) {
    Descriptions descriptions;
    descriptions.Add(0, 100);
    descriptions.Add(100, 200, c.cell).Angles = c.angles;
    LayerStack stack = SearchStack();
    EXPECT_ENDS(BuildTarget(stack, descriptions.list, 0, 0, Rotation(), elements, Dir()),
                ::testing::ExitedWithCode(600 % 256),
                std::string("# Error: BuildTarget, ") + c.message);
  }
}

// --- A real silicon layer, end to end --------------------------------------------------

TEST_F(LayersTest, SiliconLayerWithItsDensityTable) {
  const std::string source = testing::SourceDir() + "/Tables/N14.den";
  if (FileSize(source) <= 0) GTEST_SKIP() << "no " << source;
  testing::WriteWholeFile(Dir() + "N14.den", testing::ReadWholeFile(source));
  testing::WriteWholeFile(Dir() + "N14.den.sum", testing::ReadWholeFile(source + ".sum"));
  List<Atom> elements;
  Elements(elements, {"B", "Si"});
  Descriptions descriptions;
  descriptions.Add(0, 1e9, Vector(kSi, kSi, kSi), CRYSTALLINE, 2);
  LayerStack stack = SearchStack();
  CaptureStderr();
  BuildTarget(stack, descriptions.list, 1, 0, Rotation(), elements, Dir());
  const std::string messages = GetCapturedStderr();
  EXPECT_THAT(messages, HasSubstr("# Creating Isolate Atom Density Superposition in EDT_Si\n"));
  EXPECT_GT(FileSize(Dir() + "EDT_Si.lit"), 0);

  const EDT& table = stack.crystals[0].DensityTable();
  ASSERT_TRUE(table.Loaded());
  // The grid as its file holds it: the layer keeps only the lookup copy.
  EDT full;
  CaptureStderr();
  ASSERT_EQ(full.ReadTable3D(Dir(), "EDT_Si", false), 0);
  GetCapturedStderr();
  ASSERT_EQ(full.Nx(), 112);
  // Eight atoms of 14 electrons per cell (the coarse grid and the finite neighbourhood
  // allow some 10 %).
  double sum = 0.0;
  for (long n = 0; n < full.Bytes() / 8; ++n) sum += full.Data()[n];
  EXPECT_NEAR(sum * kSi * kSi * kSi / (112.0 * 112 * 112), 112.0, 11.2);
  // Diamond is symmetric under inversion through a bond centre: one grid step beyond atom
  // 0 (grid point 56, 56, 56) equals one step before atom 1 at (a/4, a/4, -a/4) (grid
  // point 84, 84, 28).
  EXPECT_NEAR(full.Value(57, 56, 56), full.Value(83, 84, 28), 1e-6 * full.Value(57, 56, 56));
  EXPECT_NEAR(full.Value(56, 56, 55), full.Value(84, 84, 29), 1e-6 * full.Value(56, 56, 55));

  // The density repeats with the face-centred translations, so the lookups keep a quarter
  // of the cell (and a plane more on each face) in single precision. A grid point of any
  // quarter is read at its image in the kept one, which the superposition of a finite
  // neighbourhood gives within a few 1e-3.
  const FoldedGrid& lookup = table.LookupGrid();
  EXPECT_TRUE(lookup.quartered);
  EXPECT_EQ(lookup.Bytes(), 57L * 57 * 113 * 4);
  const double step = kSi / 112;
  for (int i : {20, 60, 100}) {
    for (int j : {10, 70}) {
      for (int k : {5, 40, 90}) {
        EXPECT_NEAR(table.DensityAt(-kSi / 2 + i * step, -kSi / 2 + j * step, -kSi / 2 + k * step),
                    full.Value(i, j, k), 5e-3 * full.Value(i, j, k))
            << i << " " << j << " " << k;
      }
    }
  }

  // The current layer works on the same copy.
  LayerState state;
  SelectLayer(state, stack, 0);
  EXPECT_EQ(state.crystal.DensityTable().LookupGrid().values, lookup.values);
  EXPECT_EQ(state.crystal.DensityTable().DensityAt(0.3, -0.2, 0.1),
            table.DensityAt(0.3, -0.2, 0.1));
}

}  // namespace
}  // namespace ruvak
