#include "target/materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "core/error.h"
#include "support/test_support.h"
#include "target/crystal.h"

namespace ruvak {
namespace {

constexpr double kAvogadro = 6.02214076e23;  // 1/mol

// The crystal the target assembly builds from `layer`: its atomic density in at/cm^3.
double CrystalDensity(const LayerSpec& layer) {
  Crystal crystal(1.5, 2.7155, layer.LatticeParameter, 0.1, 0.5);
  for (const BasisAtom& atom : layer.basis) {
    crystal.MakeIt1(atom.position.x, atom.position.y, atom.position.z, atom.centring, atom.elementA,
                    atom.elementB, atom.fraction);
  }
  const Vector& cell = layer.LatticeParameter;
  crystal.SetLattice(cell.x, cell.y, cell.z, layer.Angles.x, layer.Angles.y, layer.Angles.z);
  return crystal.AtomicDensity();
}

// Each element's share of the sites of a cell, from the basis as built.
std::map<std::string, double> SiteShares(const LayerSpec& layer, const List<Atom>& elements) {
  std::map<std::string, double> shares;
  double sites = 0.0;
  auto symbol = [&](int number) {
    int position = 0;
    for (const Atom& atom : elements)
      if (++position == number) return atom.Name();
    return std::string("?");
  };
  for (const BasisAtom& atom : layer.basis) {
    const double weight = atom.centring == FACE_CENTERED ? 4.0 : atom.centring == 1 ? 1.0 : 2.0;
    shares[symbol(atom.elementA)] += weight * atom.fraction;
    shares[symbol(atom.elementB)] += weight * (1.0 - atom.fraction);
    sites += weight;
  }
  for (auto& [name, share] : shares) share /= sites;
  std::erase_if(shares, [](const auto& item) { return item.second == 0.0; });
  return shares;
}

LayerSpec CompositionLayer(std::initializer_list<std::pair<const char*, double>> parts,
                           double density) {
  LayerSpec layer;
  layer.kind = RANDOM_MEDIUM;
  for (const auto& [symbol, count] : parts) {
    Component& c = layer.material.composition[layer.material.components++];
    std::snprintf(c.symbol, sizeof c.symbol, "%s", symbol);
    c.count = count;
  }
  layer.material.density = density;
  return layer;
}

// The atomic density of a composition cell is the mass density over the mean atomic mass
// (N = rho N_A / M), and its sites hold the elements in their shares of the formula.
TEST(Materials, CompositionCellHasTheAtomicDensityAndShares) {
  struct Case {
    const char* name;
    LayerSpec layer;
    double meanMass;  // amu, from the standard atomic weights
    std::map<std::string, double> shares;
  };
  const Case cases[] = {
      {"Si3N4",
       CompositionLayer({{"Si", 3}, {"N", 4}}, 3.1),
       (3 * 28.086 + 4 * 14.007) / 7,
       {{"Si", 3.0 / 7}, {"N", 4.0 / 7}}},
      {"HfO2",
       CompositionLayer({{"Hf", 1}, {"O", 2}}, 9.68),
       (178.49 + 2 * 15.999) / 3,
       {{"Hf", 1.0 / 3}, {"O", 2.0 / 3}}},
      {"novolac",
       CompositionLayer({{"C", 8}, {"H", 8}, {"O", 1}}, 1.2),
       (8 * 12.011 + 8 * 1.008 + 15.999) / 17,
       {{"C", 8.0 / 17}, {"H", 8.0 / 17}, {"O", 1.0 / 17}}},
      // Shares too small for a cell of 8 sites with two elements per site: 27 sites.
      {"five elements",
       CompositionLayer({{"Si", 20}, {"O", 1}, {"N", 1}, {"C", 1}, {"H", 1}}, 2.0),
       (20 * 28.086 + 15.999 + 14.007 + 12.011 + 1.008) / 24,
       {{"Si", 20.0 / 24}, {"O", 1.0 / 24}, {"N", 1.0 / 24}, {"C", 1.0 / 24}, {"H", 1.0 / 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSpec layer = c.layer;
    List<Atom> elements;
    ExpandLayerMaterial(layer, elements, "layer 1");
    const double expected = c.layer.material.density * kAvogadro / c.meanMass;
    EXPECT_NEAR(CrystalDensity(layer) / expected, 1.0, 1e-6);
    const std::map<std::string, double> shares = SiteShares(layer, elements);
    ASSERT_EQ(shares.size(), c.shares.size());
    for (const auto& [symbol, share] : c.shares) EXPECT_NEAR(shares.at(symbol), share, 1e-12);
    // The elements come from the program's table, declared in the order of the formula.
    EXPECT_EQ(elements.NumberOfElements(), static_cast<int>(c.shares.size()));
    EXPECT_EQ(layer.kind, RANDOM_MEDIUM);
  }
}

// The crystals of the library against their measured densities (g/cm^3 at room
// temperature), which the cell and the masses must reproduce.
TEST(Materials, CrystalsHaveTheirMeasuredDensity) {
  struct Case {
    const char* name;
    double density;  // g/cm^3
    double meanMass;
    int kind;
  };
  const Case cases[] = {
      {"Si", 2.329, 28.086, CRYSTALLINE},
      {"poly-Si", 2.329, 28.086, POLYCRYSTALLINE},
      {"a-Si", 2.329, 28.086, RANDOM_MEDIUM},
      {"Ge", 5.323, 72.630, CRYSTALLINE},
      {"GaAs", 5.3176, (69.723 + 74.922) / 2, CRYSTALLINE},
      {"3C-SiC", 3.21, (28.086 + 12.011) / 2, CRYSTALLINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List<Atom> elements;
    const LayerSpec layer = MaterialLayer(c.name, 0.0, 0.0, elements);
    EXPECT_EQ(layer.kind, c.kind);
    EXPECT_EQ(layer.basis.NumberOfElements(), 2);
    EXPECT_NEAR(CrystalDensity(layer) * c.meanMass / kAvogadro / c.density, 1.0, 2e-3);
  }
}

// A density given with a lattice scales the cell to it: amorphous silicon 1.8 % less dense
// than the crystal.
TEST(Materials, DensityScalesACrystalCell) {
  List<Atom> elements;
  LayerSpec layer = MaterialLayer("Si", 0.0, 0.0, elements);
  const double crystal = CrystalDensity(layer);
  LayerSpec light;
  ApplyMaterial(light, *FindMaterial("a-Si"));
  light.material.density = 2.329 * 0.982;
  ExpandLayerMaterial(light, elements, "layer 1");
  EXPECT_NEAR(CrystalDensity(light) / crystal, 0.982, 1e-3);
  EXPECT_NEAR(light.LatticeParameter.x / 5.431, std::cbrt(1.0 / 0.982), 2e-4);
  // A random medium needs no 3-D density table; the crystal of the library shares the one
  // of silicon written out by hand.
  EXPECT_STREQ(light.EDTFile, "");
  EXPECT_STREQ(layer.EDTFile, "");
}

// A cell the material keywords built or scaled gets a density table of its own when its
// kind reads one: a cached table of another cell of the same elements would not fit it.
TEST(Materials, BuiltCellsHaveTheirOwnDensityTable) {
  List<Atom> elements;
  LayerSpec turned;
  ApplyMaterial(turned, *FindMaterial("a-Si"));
  turned.kind = AMORPHOUS;
  turned.material.density = 2.287;
  ExpandLayerMaterial(turned, elements, "layer 1");
  EXPECT_STREQ(turned.EDTFile, "EDT_Si_a5.4641");
  LayerSpec oxide;
  ApplyMaterial(oxide, *FindMaterial("SiO2"));
  oxide.kind = AMORPHOUS;
  ExpandLayerMaterial(oxide, elements, "layer 2");
  EXPECT_STREQ(oxide.EDTFile, "EDT_Si1O2_a4.9452");
}

TEST(Materials, ElementsAreDeclaredOnlyWhenMissing) {
  List<Atom> elements;
  elements.Add(Atom("B", 11.009, 5, 1480.0));
  elements.Add(Atom("O", 16.5, 8, 300.0));  // declared by the input: kept as it is
  const LayerSpec layer = MaterialLayer("SiO2", 0.0, 0.0, elements);
  ASSERT_EQ(elements.NumberOfElements(), 3);
  const Atom& silicon = *elements.Last();
  EXPECT_EQ(silicon.Name(), "Si");
  EXPECT_EQ(silicon.Z, 14);
  EXPECT_DOUBLE_EQ(silicon.TDebye, 645.0);
  // The declared oxygen's mass gives the cell: 2.2 g/cm^3 of Si O2 with O at 16.5 amu.
  EXPECT_NEAR(CrystalDensity(layer) * (28.086 + 2 * 16.5) / 3 / kAvogadro, 2.2, 1e-6);
}

TEST(Materials, NamesAreFoundWithoutCase) {
  EXPECT_EQ(FindMaterial("sio2"), FindMaterial("SiO2"));
  EXPECT_EQ(FindMaterial("SiC"), FindMaterial("3C-SiC"));
  EXPECT_EQ(FindMaterial("Silica"), nullptr);
  for (const MaterialEntry& entry : MaterialLibrary()) {
    EXPECT_EQ(FindMaterial(entry.name), &entry) << entry.name;
    EXPECT_NE(MaterialNames().find(entry.name), std::string::npos);
  }
}

// What cannot be built ends with an input error naming the layer.
TEST(Materials, LayersThatCannotBeBuilt) {
  struct Case {
    const char* name;
    LayerSpec layer;
    const char* message;
  };
  LayerSpec noDensity = CompositionLayer({{"Si", 1}, {"O", 2}}, 0.0);
  LayerSpec unknownElement = CompositionLayer({{"Xe", 1}}, 3.0);
  LayerSpec densityAlone;
  densityAlone.material.density = 2.0;
  LayerSpec both = CompositionLayer({{"Si", 1}}, 2.3);
  both.basis.Add(BasisAtom());
  LayerSpec tooFine = CompositionLayer({{"Si", 100}, {"O", 1}, {"N", 1}, {"C", 1}}, 2.3);
  LayerSpec negative = CompositionLayer({{"Si", 1}}, -2.3);
  const Case cases[] = {
      {"no density", noDensity, "layer 3 gives a composition but no density"},
      {"unknown element", unknownElement, "layer 3 needs the element Xe"},
      {"density alone", densityAlone, "layer 3 gives a density but no composition"},
      {"composition and basis", both, "layer 3 gives both a composition and basis atoms"},
      {"shares too small", tooFine, "do not fit a cell of 27 sites"},
      {"negative density", negative, "a density is a positive number of g/cm^3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSpec layer = c.layer;
    List<Atom> elements;
    try {
      ExpandLayerMaterial(layer, elements, "layer 3");
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.Status(), kStatusMalformedInput);
      EXPECT_NE(error.Text().find(c.message), std::string::npos) << error.Text();
    }
  }
}

// Layers given by thickness follow one another; a layer without one below them starts
// where they end.
TEST(Materials, ThicknessPlacesTheFaces) {
  auto layer = [](double xmin, double xmax, double thickness) {
    LayerSpec l;
    l.XMin = xmin;
    l.XMax = xmax;
    l.material.thickness = thickness;
    return l;
  };
  List<LayerSpec> layers;
  layers.Add(layer(0.0, kOpenLayerBack, 2.0));
  layers.Add(layer(0.0, kOpenLayerBack, 10.0));
  layers.Add(layer(0.0, kOpenLayerBack, 0.0));
  PlaceLayersByThickness(layers);
  const double faces[][2] = {{0.0, 20.0}, {20.0, 120.0}, {120.0, kOpenLayerBack}};
  int i = 0;
  for (const LayerSpec& l : layers) {
    EXPECT_DOUBLE_EQ(l.XMin, faces[i][0]) << "layer " << i + 1;
    EXPECT_DOUBLE_EQ(l.XMax, faces[i][1]) << "layer " << i + 1;
    ++i;
  }
  // A given front face is kept; a given back face as well as a thickness is refused.
  List<LayerSpec> shifted;
  shifted.Add(layer(50.0, kOpenLayerBack, 3.0));
  PlaceLayersByThickness(shifted);
  EXPECT_DOUBLE_EQ(shifted.begin()->XMax, 80.0);
  for (const LayerSpec& refused :
       {layer(0.0, 100.0, 3.0), layer(0.0, kOpenLayerBack, -3.0), layer(0.0, kOpenLayerBack, 1e300),
        layer(0.0, kOpenLayerBack, std::nan(""))}) {
    List<LayerSpec> one;
    one.Add(refused);
    EXPECT_THROW(PlaceLayersByThickness(one), Error) << refused.material.thickness;
  }
}

}  // namespace
}  // namespace ruvak
