#include "config/keyword_docs.h"

#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>

#include "config/settings.h"

namespace ruvak {

namespace {

constexpr char kSimulation[] =
    "Simulation keywords (each simulation block; NextSimulation "
    "starts the next block, which inherits these values)";
constexpr char kTransport[] =
    "Beam, transport and geometry (one value for the whole run; the "
    "last one in the file wins)";
constexpr char kLayer[] =
    "Layer keywords (each layer; NextLayer starts the next layer from "
    "the defaults)";
constexpr char kOutput[] =
    "Statistics, output, models and damage (one value for the whole "
    "run, except DoseSplitting and DoseDistribution, which belong to "
    "the simulation block)";

constexpr KeywordDoc kDocs[] = {
    {kSimulation, "Projectiles", "atom numbers",
     "atoms implanted together as one molecular ion, closed by 0.0; empty: atom 1 alone"},
    {kSimulation, "ENERGY", "eV", "beam energy (of the whole molecular ion)"},
    {kSimulation, "DIR", "crystal direction",
     "beam direction in crystal axes, used when Miller is not 0"},
    {kSimulation, "Miller", "-", "0: the beam direction follows from Tha and Phi; otherwise DIR"},
    {kSimulation, "Tha", "degrees", "tilt of the beam from the surface normal ABC"},
    {kSimulation, "Phi", "degrees",
     "rotation of the tilt about the surface normal; 0 tilts towards -(ABC x FLAT), 90 towards "
     "FLAT"},
    {kSimulation, "Divergence", "degrees", "beam divergence half-angle (shape set by DivType)"},
    {kSimulation, "NumberOfImplants", "ions", "number of ion trajectories of the simulation"},
    {kSimulation, "Dose", "at/cm^2", "implanted dose; scales the concentration profiles"},
    {kSimulation, "Temperature", "K", "target temperature (thermal vibrations, damage model)"},
    {kSimulation, "RareEvent", "orders of magnitude",
     "rare-event enhancement of the deep tail: about 3.32 splitting levels per order, at most "
     "20 levels; 0 off"},
    {kSimulation, "RS0", "Bohr radii",
     "per-layer one-electron radius r_s0 of the \"Our\" stopping model, closed by 0.0; the last "
     "value fills the remaining layers"},
    {kSimulation, "UndamagedTarget", "On/Off",
     "On: the simulation starts from an undamaged target; Off (default): from the damage the "
     "simulations before it left in the same run"},
    {kSimulation, "NextSimulation", "-", "closes the current simulation and starts the next"},

    {kTransport, "EnergySpread", "-", "energy spread of the beam: 0 none, 1 uniform, 2 Gaussian"},
    {kTransport, "EnergySigma", "eV", "width of the energy spread"},
    {kTransport, "EnergyPercentage", "% of ENERGY",
     "when not 0, the width of the energy spread as a percentage of ENERGY"},
    {kTransport, "POS", "Angstrom", "entry point of every ion when Randomize is 0"},
    {kTransport, "DivType", "-",
     "divergence shape: 0 uniform cone of half-angle Divergence, 1 raised-cosine spread, 2 on "
     "the cone of half-angle Divergence/sqrt(2)"},
    {kTransport, "InteractionRadius", "Angstrom", "radius of the collision-partner search"},
    {kTransport, "ThresholdEnergy", "eV", "a moving atom below this energy stops"},
    {kTransport, "GhiLimit", "Angstrom", "least forward distance of the next collision"},
    {kTransport, "SimultaneousDistance", "Angstrom",
     "partners this close along the path collide simultaneously"},
    {kTransport, "SD2", "Angstrom", "second simultaneous-collision distance"},
    {kTransport, "Verbose", "-", "extra reports on standard output (and Layer_NN.xyz exports)"},
    {kTransport, "Seed1", "-", "first seed of the random generator"},
    {kTransport, "Seed2", "-", "second seed of the random generator"},
    {kTransport, "Randomize", "-", "not 0: random entry point in the window WinB x WinA; 0: POS"},
    {kTransport, "ABC", "crystal direction", "surface normal of the target (the depth axis)"},
    {kTransport, "FLAT", "crystal direction",
     "in-plane reference direction (Phi = 90 tilts towards it); derived for ABC (1 0 0) and "
     "(1 1 0) when left at 0 0 0"},
    {kTransport, "Cut_Tha", "degrees", "miscut: tilt of the surface normal away from ABC"},
    {kTransport, "Cut_Phi", "degrees", "miscut: direction of that tilt, from ABC towards FLAT"},
    {kTransport, "WinA", "Angstrom", "size of the entry window along the third axis"},
    {kTransport, "WinB", "Angstrom", "size of the entry window along FLAT"},
    {kTransport, "Therm", "-", "thermal vibrations of the lattice atoms (Debye model)"},
    {kTransport, "MaxIterationsPerImplant", "collisions", "collision limit of one moving atom"},
    {kTransport, "MaxDepth", "Angstrom", "depth beyond which an atom is no longer followed"},
    {kTransport, "LevelOfSimulation", "-",
     "1: only the implanted atoms are followed (recoils deposit damage only); otherwise recoils "
     "are followed too"},
    {kTransport, "Atom", "symbol, -, amu, K",
     "appends an element: symbol, Z, mass, Debye temperature; elements are numbered from 1"},
    {kTransport, "SpecificPotential", "-",
     "Z1 Z2 t: screening function t for the pair (Z1, Z2) instead of the universal one"},

    {kLayer, "Amorphous", "-",
     "layer kind: 0 crystalline, 1 polycrystalline, 2 amorphous (the lattice turned at every close "
     "approach), 3 amorphous as a random medium (composition and density only)"},
    {kLayer, "LatticeParameter", "Angstrom", "lattice constants a b c"},
    {kLayer, "Angles", "degrees", "lattice angles"},
    {kLayer, "XTal", "-, -, cell fractions, eV",
     "appends a basis atom: element, centring (1 primitive ... 6 face centred), position, "
     "displacement energy"},
    {kLayer, "XTal2", "-, -, fraction, -, cell fractions, eV, eV",
     "appends a mixed basis atom: elements A and B, fraction of A, centring, position, the two "
     "displacement energies"},
    {kLayer, "XMin", "Angstrom", "depth of the front face of the layer"},
    {kLayer, "XMax", "Angstrom", "depth of the back face of the layer"},
    {kLayer, "EDTFile[", "file name",
     "3-D electron density table of the layer in EDTDIR; empty: named from its composition"},
    {kLayer, "EDTCreate", "-",
     "not 0: build the density table again from the radial densities N<Z>.den"},
    {kLayer, "Material", "-",
     "a material of the library (docs/materials.md): sets the layer's kind and cell and, unless "
     "the layer gives its own, its basis or composition and density; keywords after it "
     "override"},
    {kLayer, "Thickness", "nm",
     "instead of XMin/XMax: the layer starts where the one above ends (or at its XMin); A, nm "
     "or um after the number is read as that unit"},
    {kLayer, "Composition", "-",
     "element symbols with their counts (Si 3 N 4): an amorphous cell of that composition at "
     "Density; makes a layer of kind 0 a random medium (kind 3)"},
    {kLayer, "Density", "g/cm^3",
     "mass density: with Composition it sets the cell's atomic density, with a lattice it "
     "scales the cell edges to it"},
    {kLayer, "NextLayer", "-", "closes the current layer and starts the next"},

    {kOutput, "REThreshold", "ions",
     "ions after which the splitting depths are first set and intermediate files written"},
    {kOutput, "REInterval", "ions", "period of that update"},
    {kOutput, "REShow", "-", "plot the splitting depths through gnuplot and write RE_Depths.NN"},
    {kOutput, "REType", "-", "0: rare-event splitting by depth; otherwise by path length"},
    {kOutput, "pE", "fraction of ENERGY", "energy below which the backward splitting applies"},
    {kOutput, "pX", "fraction of depth range", "depth fraction of the backward splitting"},
    {kOutput, "PearsonIV", "-", "write the moments and Pearson IV fit (PearsonIV_NN.dat)"},
    {kOutput, "ShowHisto1D", "-", "plot the depth profiles through gnuplot during the run"},
    {kOutput, "ShowDamage", "-", "plot the damage profile through gnuplot during the run"},
    {kOutput, "FullDoseOutput", "-",
     "On: profiles show the full Dose; Off: the dose of the ions implanted so far"},
    {kOutput, "HSTFile[", "file name", "base name of the profile files"},
    {kOutput, "GPInit[", "gnuplot text", "gnuplot commands sent before a profile plot"},
    {kOutput, "GPPlot[", "gnuplot text", "gnuplot plot options of a profile"},
    {kOutput, "GPInitDamage[", "gnuplot text", "gnuplot commands sent before a damage plot"},
    {kOutput, "GPPlotDamage[", "gnuplot text", "gnuplot plot options of a damage plot"},
    {kOutput, "Stopping[", "model name",
     "electronic stopping model: Our, ZBL or None (see docs/conventions.md)"},
    {kOutput, "Ionization[", "model name",
     "ionization (effective charge) model: ZBL, BK, CGJ or MP"},
    {kOutput, "ElectronicStopping", "On/Off",
     "Off removes both the local and the non-local electronic loss (nuclear stopping alone)"},
    {kOutput, "LocalLossFactor", "-", "factor on the local (impact-parameter) electronic loss"},
    {kOutput, "NonLocalLossFactor", "-", "factor on the non-local (path) electronic loss"},
    {kOutput, "PAUSE", "-", "not 0: wait for a number on standard input after each report"},
    {kOutput, "RecombinationFactor", "fraction",
     "surviving fraction of the Kinchin-Pease defects (damage model)"},
    {kOutput, "KinchinPeaseConstant", "-", "Kinchin-Pease efficiency (damage model)"},
    {kOutput, "AmorphizationDensity", "defects/cm^3",
     "defect density at which the crystal "
     "is seen amorphous (damage model)"},
    {kOutput, "CutOffEnergy", "fraction",
     "share of a dropped recoil's energy deposited as damage when only the ions are followed"},
    {kOutput, "DisplacementEnergy", "eV", "displacement energy of the damage model"},
    {kOutput, "PreviousDamageFile[", "file name", "Amorph1D.dat of an earlier run to start from"},
    {kOutput, "DoseSplitting", "-",
     "split this simulation's dose into pieces (1e14, 1e15, ... or DoseDistribution) run one "
     "after the other with damage carried over"},
    {kOutput, "DoseDistribution", "at/cm^2", "explicit dose pieces, at most five, closed by 0.0"},
    {kOutput, "ImplantationArea", "Angstrom^2",
     "implanted area the ions of a simulation represent (ion weight = Dose x area / ions)"},
    {kOutput, "ASCII", "-", "also write the 3-D histograms and ion coordinates as text"},
    {kOutput, "DoseRate", "at/(cm^2 s)", "dose rate of the damage model's surviving fraction"},
    {kOutput, "CteA", "-", "annealing constant, kept but not used by the damage formulas"},
    {kOutput, "CteB", "eV", "annealing constant of the surviving fraction"},
    {kOutput, "CteC", "eV", "annealing constant of the surviving fraction, per occupation"},
    {kOutput, "CteD", "-", "prefactor of the surviving fraction"},
    {kOutput, "CteK", "-", "annealing constant, kept but not used by the damage formulas"},
    {kOutput, "AnchoCajas", "Angstrom", "bin width of the damage profile; 0: automatic"},
    {kOutput, "CsvBinWidth", "nm",
     "fixed bin width of the CSV depth profiles, from the surface to the deepest ion; 0: the "
     "100 bins of the fixed profiles"},
    {kOutput, "Plot", "png/svg/off",
     "also draw profile_MM.png (or .svg) and damage.png through gnuplot, without a display"},
    {kOutput, "IonBatch", "ions",
     "ions (1 to 1000) a worker follows and sends together between two exchanges with the "
     "master; 1 (the default): every ion sees the damage and splitting depths of all ions "
     "collected before it. K > 1 lets one master serve many more workers, but an ion may "
     "miss the damage of up to (workers - 1) x K ions: acceptable only when that is a small "
     "fraction of the simulation's ions, or when the damage does not act back (no "
     "amorphization)"},
    {kOutput, "Background", "at/cm^3",
     "background doping of the substrate: summary.json gives the junction depth, the deepest "
     "depth where each profile falls through it; 0 (the default): none"},
    {kOutput, "ChannelStopping", "-",
     "0: electron-density model along the path plus Firsov's loss per collision; 1: the "
     "random stopping shared between path and collisions (docs/conventions.md)"},
    {kOutput, "NonLocalShare", "-",
     "with ChannelStopping 1: the path's share of the random stopping is NonLocalShare E^0.11 "
     "(E in eV)"},
    {kOutput, "MaskLayer", "layer number",
     "the layer whose description is a mask on the surface over the lateral half-plane y < 0 "
     "(y along FLAT, the edge along the third axis), between the layer's XMin and XMax: a 2-D "
     "target with profile2d files; 0 (the default): no mask"},
    {kOutput, "MaskWindow", "Angstrom",
     "with MaskLayer: the mask also covers y > MaskWindow, leaving an opening 0 < y < "
     "MaskWindow; 0 (the default): one edge"},
    {kOutput, "LateralRange", "Angstrom",
     "with MaskLayer and Randomize: ions enter over -LateralRange < y < LateralRange (+ "
     "MaskWindow) on the top of the mask, instead of WinB"},
    {kOutput, "DepthBin2D", "Angstrom", "depth bin of the 2-D profile; 0 (the default): 20"},
    {kOutput, "LateralBin2D", "Angstrom", "lateral bin of the 2-D profile; 0 (the default): 20"},
    {kOutput, "LateralProfileDepth", "Angstrom",
     "depth of the lateral profile cut from the 2-D profile; 0 (the default): the depth of "
     "the peak far in the opening"},
};

std::string ValueForm(ValueKind kind) {
  switch (kind) {
    case kInteger:
    case kCount:
      return "integer";
    case kReal:
      return "number";
    case kWord:
      return "word";
    case kVectorValue:
      return "x y z";
    case kAtomRecord:
      return "symbol Z mass T_Debye";
    case kBasisAtomShort:
      return "element centring x y z E_d";
    case kLayerSeparator:
    case kSimulationSeparator:
      return "(none)";
    case kText:
      return "words... ]";
    case kPairType:
      return "Z1 Z2 type";
    case kLayerValues:
      return "v1 [... v5] 0.0";
    case kBasisAtomFull:
      return "A B fraction centring x y z E_dA E_dB";
    case kProjectileList:
      return "atom [atom...] 0.0";
    case kSwitch:
      return "On/Off";
    case kDoseValues:
      return "dose [... dose5] 0.0";
    case kMaterialName:
      return "name";
    case kComposition:
      return "symbol count [symbol count...]";
    case kLength:
      return "number [unit]";
  }
  return "?";
}

std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string TextValue(const char* text) {
  const std::string value(text);
  return value.empty() ? "(empty)" : "`" + value + "`";
}

// The value the table's destination holds before reading, as the reference shows it.
std::string DefaultValue(const KeyEntry& entry) {
  const void* to = entry.destination;
  switch (entry.type) {
    case kInteger:
    case kCount:
      return std::to_string(*static_cast<const int32_t*>(to));
    case kReal:
      return Number(*static_cast<const double*>(to));
    case kVectorValue: {
      const Vector& v = *static_cast<const Vector*>(to);
      return Number(v.x) + " " + Number(v.y) + " " + Number(v.z);
    }
    case kSwitch:
      return *static_cast<const int32_t*>(to) != 0 ? "On" : "Off";
    case kWord:
    case kText:
      return TextValue(static_cast<const char*>(to));

    case kLayerValues: {
      const double* values = static_cast<const double*>(to);
      return Number(values[0]) + " (each layer)";
    }
    case kLayerSeparator:
    case kSimulationSeparator:
      return "-";
    default:
      return "none";
  }
}

std::string Cell(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void WriteHeader(std::ostream& out) {
  out << "# Input keywords\n\n"
      << "Generated from the keyword table by `ruvak --keywords`; do not edit (a test compares "
         "this file\nwith the table; regenerate it with `build/ruvak --keywords > "
         "docs/keywords.md`).\n\n"
      << "An input file is a sequence of words. A word spelled exactly like a keyword (case "
         "matters) is\nthat keyword and the words after it are its value; every other word is "
         "skipped, so comments\nmay stand anywhere as long as they never spell a keyword. "
         "`ruvak --check input.in` reports\nwords that look like misspelt keywords. Keywords are "
         "listed in the order of `Parameters.out`.\nThe frame, the units of the outputs and the "
         "models are described in `docs/conventions.md`.\n";
}

}  // namespace

std::span<const KeywordDoc> KeywordDocs() {
  return kDocs;
}

const KeywordDoc* FindKeywordDoc(const std::string& name) {
  for (const KeywordDoc& doc : kDocs)
    if (name == doc.name) return &doc;
  return nullptr;
}

std::string KeywordReference() {
  auto p = std::make_unique<Settings>();
  SetDefaults(*p);
  Simulation current;
  Input input("");
  RegisterKeywords(input, *p, current);
  std::ostringstream out;
  WriteHeader(out);
  std::string group;
  for (const KeyEntry& entry : input.Keys()) {
    const KeywordDoc* doc = FindKeywordDoc(entry.name);
    const std::string entryGroup = doc != nullptr ? doc->group : "Undocumented keywords";
    if (entryGroup != group) {
      group = entryGroup;
      out << "\n## " << group << "\n\n"
          << "| keyword | value | default | unit | meaning |\n"
          << "|---|---|---|---|---|\n";
    }
    out << "| `" << entry.name << "` | " << ValueForm(static_cast<ValueKind>(entry.type)) << " | "
        << Cell(DefaultValue(entry)) << " | " << (doc != nullptr ? doc->unit : "?") << " | "
        << Cell(doc != nullptr ? doc->meaning : "(undocumented)") << " |\n";
  }
  return out.str();
}

}  // namespace ruvak
