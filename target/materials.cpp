#include "target/materials.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <sstream>

#include "core/constants.h"
#include "core/error.h"
#include "target/element_data.h"
#include "target/layers.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "ExpandLayerMaterial";

// Sites of a cubic cell built from a composition: a grid of m x m x m, m from 2 (the edge
// of about 5 A that silicon's cell has) up to this, the first on which every site holds at
// most two elements. A crystal takes at most 30 basis atoms, so 27 sites is the most.
constexpr int kMaxCompositionGrid = 3;
// Shares of a site smaller than this are rounding, not an element.
constexpr double kShareTolerance = 1e-9;

const Vector kOrigin{0.0, 0.0, 0.0};
const Vector kQuarter{0.25, 0.25, 0.25};

// The sources of every figure are in docs/materials.md.
const std::vector<MaterialEntry> kLibrary = {
    {"Si",
     "c-Si",
     "crystalline silicon (diamond)",
     CRYSTALLINE,
     5.431,
     {{"Si", kOrigin, 15.0}, {"Si", kQuarter, 15.0}},
     2,
     {},
     0,
     0.0},
    {"a-Si",
     nullptr,
     "amorphous silicon (random medium of silicon's diamond cell)",
     RANDOM_MEDIUM,
     5.431,
     {{"Si", kOrigin, 15.0}, {"Si", kQuarter, 15.0}},
     2,
     {},
     0,
     0.0},
    {"poly-Si",
     nullptr,
     "polycrystalline silicon (diamond, one grain per ion)",
     POLYCRYSTALLINE,
     5.431,
     {{"Si", kOrigin, 15.0}, {"Si", kQuarter, 15.0}},
     2,
     {},
     0,
     0.0},
    {"Ge",
     nullptr,
     "crystalline germanium (diamond)",
     CRYSTALLINE,
     5.658,
     {{"Ge", kOrigin, 15.0}, {"Ge", kQuarter, 15.0}},
     2,
     {},
     0,
     0.0},
    {"GaAs",
     nullptr,
     "crystalline gallium arsenide (zincblende)",
     CRYSTALLINE,
     5.6533,
     {{"Ga", kOrigin, 10.0}, {"As", kQuarter, 10.0}},
     2,
     {},
     0,
     0.0},
    {"3C-SiC",
     "SiC",
     "cubic silicon carbide (zincblende)",
     CRYSTALLINE,
     4.3596,
     {{"Si", kOrigin, 35.0}, {"C", kQuarter, 20.0}},
     2,
     {},
     0,
     0.0},
    {"SiO2",
     nullptr,
     "amorphous silicon dioxide (thermal oxide, fused silica)",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"Si", 1.0}, {"O", 2.0}},
     2,
     2.20},
    {"Si3N4",
     nullptr,
     "amorphous silicon nitride (LPCVD)",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"Si", 3.0}, {"N", 4.0}},
     2,
     3.10},
    {"Al2O3",
     nullptr,
     "amorphous aluminium oxide (atomic-layer deposited)",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"Al", 2.0}, {"O", 3.0}},
     2,
     3.00},
    {"HfO2",
     nullptr,
     "amorphous hafnium oxide (high-k gate dielectric)",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"Hf", 1.0}, {"O", 2.0}},
     2,
     9.68},
    {"TiN",
     nullptr,
     "titanium nitride (fine-grained film, as amorphous)",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"Ti", 1.0}, {"N", 1.0}},
     2,
     5.39},
    {"Photoresist",
     "Novolac",
     "novolac photoresist (i-line, g-line), repeat unit C8H8O",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"C", 8.0}, {"H", 8.0}, {"O", 1.0}},
     3,
     1.20},
    {"PMMA",
     nullptr,
     "poly(methyl methacrylate) resist, C5H8O2",
     RANDOM_MEDIUM,
     0.0,
     {},
     0,
     {{"C", 5.0}, {"H", 8.0}, {"O", 2.0}},
     3,
     1.18},
};

bool SameWithoutCase(const std::string& a, const char* b) {
  if (b == nullptr || a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

[[noreturn]] void Refuse(const std::string& which, const std::string& text) {
  Fail(kStatusMalformedInput, kWhere, which + " " + text);
}

// The position of the element `symbol` in `elements`, appended from the program's data
// when the input does not declare it.
int ElementNumber(List<Atom>& elements, const std::string& symbol, const std::string& which) {
  int position = 0;
  for (const Atom& atom : elements) {
    ++position;
    if (atom.Name() == symbol) return position;
  }
  const ElementData* data = FindElementData(symbol);
  if (data == nullptr) {
    Refuse(which, "needs the element " + symbol +
                      ", which the input does not declare and the program's element table does "
                      "not hold: declare it with an Atom line");
  }
  elements.Add(Atom(data->symbol, data->mass, data->Z, data->debyeTemperature));
  return elements.NumberOfElements();
}

const Atom& ElementAt(const List<Atom>& elements, int number) {
  int position = 0;
  for (const Atom& atom : elements)
    if (++position == number) return atom;
  RUVAK_ASSERT(!"element number outside the list");
  return *elements.begin();
}

double DisplacementEnergyOf(const std::string& symbol) {
  const ElementData* data = FindElementData(symbol);
  return data != nullptr ? data->displacementEnergy : kDefaultDisplacementEnergy;
}

// Sites each basis atom gives a cell by its centring.
int SitesPerCell(int centring) {
  switch (centring) {
    case 1:
      return 1;
    case 6:
      return 4;
    default:
      return 2;
  }
}

double CellVolume(const LayerSpec& layer) {
  const Vector& e = layer.LatticeParameter;
  const double ca = std::cos(layer.Angles.x * kDegree), cb = std::cos(layer.Angles.y * kDegree),
               cg = std::cos(layer.Angles.z * kDegree);
  return e.x * e.y * e.z * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
}

// Mass of the atoms of one cell, amu.
double CellMass(const LayerSpec& layer, const List<Atom>& elements) {
  double mass = 0.0;
  for (const BasisAtom& atom : layer.basis) {
    const double site = atom.fraction * ElementAt(elements, atom.elementA).W +
                        (1.0 - atom.fraction) * ElementAt(elements, atom.elementB).W;
    mass += SitesPerCell(atom.centring) * site;
  }
  return mass;
}

void FillCrystalBasis(LayerSpec& layer, const MaterialEntry& material, List<Atom>& elements,
                      const std::string& which) {
  for (int i = 0; i < material.siteCount; ++i) {
    const MaterialSite& site = material.sites[i];
    BasisAtom atom;
    atom.elementA = atom.elementB = ElementNumber(elements, site.element, which);
    atom.centring = 6;  // face centred: diamond and zincblende are two fcc sub-lattices
    atom.position = site.position;
    atom.energyA = atom.energyB = site.displacementEnergy;
    layer.basis.Add(atom);
  }
}

// The composition the layer's cell is built from: the layer's own or its material's.
void TakeMaterialComposition(LayerMaterial& m, const MaterialEntry* material) {
  if (m.components > 0 || material == nullptr || material->partCount == 0) return;
  m.components = material->partCount;
  for (int i = 0; i < material->partCount; ++i) {
    std::strcpy(m.composition[i].symbol, material->parts[i].element);
    m.composition[i].count = material->parts[i].count;
  }
}

struct SiteShare {
  int elementA, elementB;  // indices into the composition
  double fraction;         // of elementA
};

// The sites of a cell of `sites` sites in the order of the composition: site k holds the
// shares that fall between k/sites and (k+1)/sites of the cumulated composition. False
// when a site would hold more than two elements.
bool ShareSites(const std::vector<double>& shares, int sites, std::vector<SiteShare>& out) {
  out.clear();
  for (int k = 0; k < sites; ++k) {
    const double low = static_cast<double>(k) / sites, high = static_cast<double>(k + 1) / sites;
    std::vector<std::pair<int, double>> held;
    double start = 0.0;
    for (size_t j = 0; j < shares.size(); ++j) {
      const double overlap = std::min(high, start + shares[j]) - std::max(low, start);
      if (overlap > kShareTolerance) held.push_back({static_cast<int>(j), overlap});
      start += shares[j];
    }
    if (held.empty() || held.size() > 2) return false;
    const int b = held.back().first;
    out.push_back({held[0].first, b, held.size() == 1 ? 1.0 : held[0].second * sites});
  }
  return true;
}

// Grid position of site k among m^3: a stride through the grid, so that the sites of one
// element are spread over the cell instead of filling one corner of it.
Vector GridPosition(int k, int m) {
  const int sites = m * m * m;
  int stride = static_cast<int>(std::ceil(0.618 * sites));
  while (std::gcd(stride, sites) != 1) ++stride;
  const int g = static_cast<int>((static_cast<long>(k) * stride) % sites);
  return Vector(g / (m * m), (g / m) % m, g % m) * (1.0 / m);
}

void BuildCompositionCell(LayerSpec& layer, List<Atom>& elements, const std::string& which) {
  LayerMaterial& m = layer.material;
  if (!(m.density > 0.0)) {
    Refuse(which, "gives a composition but no density: add Density (g/cm^3) to the layer");
  }
  std::vector<int> numbers;
  std::vector<double> shares;
  double total = 0.0, mass = 0.0;
  for (int i = 0; i < m.components; ++i) {
    numbers.push_back(ElementNumber(elements, m.composition[i].symbol, which));
    total += m.composition[i].count;
    mass += m.composition[i].count * ElementAt(elements, numbers.back()).W;
  }
  for (int i = 0; i < m.components; ++i) shares.push_back(m.composition[i].count / total);
  std::vector<SiteShare> sites;
  int grid = 2;
  while (!ShareSites(shares, grid * grid * grid, sites)) {
    if (++grid > kMaxCompositionGrid) {
      Refuse(which,
             "has a composition whose smallest shares do not fit a cell of " +
                 std::to_string(kMaxCompositionGrid * kMaxCompositionGrid * kMaxCompositionGrid) +
                 " sites");
    }
  }
  const double perAtom = 1.0 / AtomsPerCubicAngstrom(m.density, mass / total);
  const double edge = std::cbrt(grid * grid * grid * perAtom);
  layer.LatticeParameter = Vector(edge, edge, edge);
  layer.Angles = Vector(90.0, 90.0, 90.0);
  layer.basis = List<BasisAtom>();
  for (size_t k = 0; k < sites.size(); ++k) {
    BasisAtom atom;
    atom.elementA = numbers[sites[k].elementA];
    atom.elementB = numbers[sites[k].elementB];
    atom.fraction = sites[k].fraction;
    atom.centring = 1;
    atom.position = GridPosition(static_cast<int>(k), grid);
    atom.energyA = DisplacementEnergyOf(m.composition[sites[k].elementA].symbol);
    atom.energyB = DisplacementEnergyOf(m.composition[sites[k].elementB].symbol);
    layer.basis.Add(atom);
  }
}

// The cell edges scaled by one factor, so that the cell's mass over its volume is the
// density the layer gives.
void ScaleCellToDensity(LayerSpec& layer, const List<Atom>& elements) {
  const double density =
      CellMass(layer, elements) * kAtomicMassUnitGram / (CellVolume(layer) * kCubicAngstromToCm3);
  layer.LatticeParameter = layer.LatticeParameter * std::cbrt(density / layer.material.density);
}

// A cell these keywords built or scaled differs from every cell of the same elements
// written out by hand, so its 3-D electron density table (cached under the layer's table
// name) gets a name of its own: the formula and the cell edges.
void NameDensityTable(LayerSpec& layer, const List<Atom>& elements) {
  if (layer.EDTFile[0] != '\0' || layer.kind == RANDOM_MEDIUM) return;
  std::ostringstream name;
  const LayerMaterial& m = layer.material;
  if (m.components > 0) {
    name << "EDT_";
    for (int i = 0; i < m.components; ++i)
      name << m.composition[i].symbol << m.composition[i].count;
  } else {
    name << DensityTableName(layer, elements);
  }
  const Vector& cell = layer.LatticeParameter;
  name.setf(std::ios::fixed);
  name.precision(4);
  name << "_a" << cell.x;
  if (cell.y != cell.x || cell.z != cell.x) name << "_" << cell.y << "_" << cell.z;
  std::snprintf(layer.EDTFile, sizeof layer.EDTFile, "%s", name.str().c_str());
}

}  // namespace

const std::vector<MaterialEntry>& MaterialLibrary() {
  return kLibrary;
}

const MaterialEntry* FindMaterial(const std::string& name) {
  for (const MaterialEntry& entry : kLibrary)
    if (SameWithoutCase(name, entry.name) || SameWithoutCase(name, entry.alias)) return &entry;
  return nullptr;
}

std::string MaterialNames() {
  std::string names;
  for (const MaterialEntry& entry : kLibrary) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

void ApplyMaterial(LayerSpec& layer, const MaterialEntry& material) {
  std::strncpy(layer.material.name, material.name, kMaterialNameSize - 1);
  layer.kind = material.kind;
  layer.Angles = Vector(90.0, 90.0, 90.0);
  if (material.latticeParameter > 0.0) {
    const double a = material.latticeParameter;
    layer.LatticeParameter = Vector(a, a, a);
  }
}

void ExpandLayerMaterial(LayerSpec& layer, List<Atom>& elements, const std::string& which) {
  LayerMaterial& m = layer.material;
  if (m.density != 0.0 && !(m.density > 0.0 && std::isfinite(m.density))) {
    Refuse(which, "has Density " + std::to_string(m.density) +
                      ": a density is a positive number of g/cm^3");
  }
  const MaterialEntry* material = m.name[0] != '\0' ? FindMaterial(m.name) : nullptr;
  if (layer.basis.NumberOfElements() > 0) {
    if (m.components > 0) {
      Refuse(which,
             "gives both a composition and basis atoms (XTal, XTal2): the cell follows "
             "from one of them");
    }
  } else {
    TakeMaterialComposition(m, material);
    if (m.components > 0) {
      if (!(m.density > 0.0) && material != nullptr) m.density = material->density;
      BuildCompositionCell(layer, elements, which);
      NameDensityTable(layer, elements);
      return;
    }
    if (material != nullptr) FillCrystalBasis(layer, *material, elements, which);
  }
  if (!(m.density > 0.0)) return;
  if (layer.basis.NumberOfElements() == 0) {
    Refuse(which,
           "gives a density but no composition, material or basis atoms to build its "
           "cell from");
  }
  ScaleCellToDensity(layer, elements);
  NameDensityTable(layer, elements);
}

void PlaceLayersByThickness(List<LayerSpec>& layers) {
  int number = 0;
  double above = 0.0;  // back face of the layer above
  bool aboveByThickness = false;
  for (LayerSpec& layer : layers) {
    ++number;
    const double thickness = layer.material.thickness;
    // The back face stays within the open layer's back, deeper than any ion goes.
    if (thickness != 0.0 && !(thickness > 0.0 && thickness <= kOpenLayerBack * kAngstromToNm)) {
      Fail(kStatusMalformedInput, kWhere,
           "layer " + std::to_string(number) + " has Thickness " + std::to_string(thickness) +
               ": it must lie above 0 and at most " +
               std::to_string(static_cast<long>(kOpenLayerBack * kAngstromToNm)) + " nm");
    }
    if (thickness > 0.0) {
      if (layer.XMax != kOpenLayerBack) {
        Fail(kStatusMalformedInput, kWhere,
             "layer " + std::to_string(number) +
                 " gives both Thickness and XMax: its back face follows from one of them");
      }
      if (layer.XMin == 0.0) layer.XMin = above;
      layer.XMax = layer.XMin + thickness / kAngstromToNm;
    } else if (aboveByThickness && layer.XMin == 0.0) {
      layer.XMin = above;
    }
    above = layer.XMax;
    aboveByThickness = thickness > 0.0;
  }
}

LayerSpec MaterialLayer(const std::string& name, double front, double thicknessNm,
                        List<Atom>& elements) {
  const MaterialEntry* material = FindMaterial(name);
  if (material == nullptr) {
    Fail(kStatusMalformedInput, kWhere,
         "unknown material " + name + "; the library holds " + MaterialNames());
  }
  LayerSpec layer;
  ApplyMaterial(layer, *material);
  layer.XMin = front;
  if (thicknessNm > 0.0) {
    layer.material.thickness = thicknessNm;
    layer.XMax = front + thicknessNm / kAngstromToNm;
  }
  ExpandLayerMaterial(layer, elements, "material " + name);
  return layer;
}

double AtomsPerCubicAngstrom(double density, double meanMass) {
  return density / (meanMass * kAtomicMassUnitGram) * kCubicAngstromToCm3;
}

}  // namespace ruvak
