#include "config/value_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "config/settings.h"
#include "core/atom.h"
#include "core/error.h"
#include "physics/indexes.h"

namespace ruvak {

namespace {

// Largest group of ions a worker sends at once.
constexpr int kMaxIonBatch = 1000;

// The scattering tables end at their last energy and impact-parameter nodes; a collision
// beyond either has nothing to interpolate in.
constexpr double kLargestEnergy = kEnergyGrid[N_ENERGY - 1];
constexpr double kLargestImpact = kImpactGrid[N_S - 1];

// The polar method draws a gaussian deviate from two uniforms on a grid of 2^-24: the
// smallest radius it can reach is 2^-46, so no draw lies beyond sqrt(2 * 46 ln 2) = 7.99
// standard deviations.
constexpr double kLargestGaussianDeviate = 8.0;

// Angles are given in degrees. A value beyond a full turn is a typing error, and one
// large enough loses every digit in the reduction of the trigonometric functions.
constexpr double kLargestAngle = 360.0;

// Lattice parameters of the solids that are implanted lie between 2.5 and a few tens of
// Angstrom. Below 1 Angstrom the cell holds more sites within the interaction radius
// than the partner search keeps; above 100 Angstrom a path meets too few atoms for a
// binary-collision transport.
constexpr double kSmallestLatticeParameter = 1.0;
constexpr double kLargestLatticeParameter = 100.0;

// Doses of practical implants stay below a few 1e18 at/cm^2 (buried oxides); far above,
// the concentrations of the profiles overflow.
constexpr double kLargestDose = 1e20;

// Atomic masses run from hydrogen's 1.008 to about 300 amu for the heaviest nuclei; far
// outside, the energy shared in a collision and the weights of the profiles overflow.
constexpr double kLightestMass = 1.0;
constexpr double kHeaviestMass = 300.0;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string Triple(const Vector& v) {
  return Number(v.x) + " " + Number(v.y) + " " + Number(v.z);
}

bool Finite(const Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A direction needs a length that can be normalised: its square must be finite and not 0.
bool HasLength(const Vector& v) {
  const double square = v.x * v.x + v.y * v.y + v.z * v.z;
  return Finite(v) && std::isfinite(square) && square > 0.0;
}

class Problems {
 public:
  void Add(const std::string& keyword, const std::string& value, const std::string& reason) {
    list_.push_back({keyword, value, reason});
  }
  void Positive(const char* keyword, double value) {
    if (!(std::isfinite(value) && value > 0.0))
      Add(keyword, Number(value), "must be a positive number");
  }
  void NotNegative(const char* keyword, double value) {
    if (!(std::isfinite(value) && value >= 0.0)) {
      Add(keyword, Number(value), "must be a finite number, 0 or more");
    }
  }
  void FiniteValue(const char* keyword, double value) {
    if (!std::isfinite(value)) Add(keyword, Number(value), "must be a finite number");
  }
  void Angle(const char* keyword, double degrees) {
    if (!(std::fabs(degrees) <= kLargestAngle)) {
      Add(keyword, Number(degrees), "must be an angle in degrees between -360 and 360");
    }
  }
  void Direction(const char* keyword, const Vector& v) {
    if (!HasLength(v)) {
      Add(keyword, Triple(v), "must be a direction: finite components, not all 0");
    }
  }
  std::vector<ValueProblem> Take() { return std::move(list_); }

 private:
  std::vector<ValueProblem> list_;
};

// The beam energy and the widest energy the spread can draw, all inside the tables.
void CheckEnergy(Problems& out, const Settings& p, const Simulation& s) {
  if (!(std::isfinite(s.ENERGY) && s.ENERGY > 0.0 && s.ENERGY < kLargestEnergy)) {
    out.Add("ENERGY", Number(s.ENERGY),
            "must be positive and below the largest tabulated energy " + Number(kLargestEnergy) +
                " eV");
    return;
  }
  double sigma = p.EnergyPercentage != 0.0 ? p.EnergyPercentage * s.ENERGY / 100.0 : p.EnergySigma;
  double reach = 0.0;
  if (p.EnergySpread == 1) reach = 0.5 * std::fabs(sigma);
  if (p.EnergySpread == 2) reach = kLargestGaussianDeviate * std::fabs(sigma);
  if (p.EnergySpread != 1 && p.EnergySpread != 2) return;
  const char* keyword = p.EnergyPercentage != 0.0 ? "EnergyPercentage" : "EnergySigma";
  const double width = p.EnergyPercentage != 0.0 ? p.EnergyPercentage : p.EnergySigma;
  if (!std::isfinite(reach) || !(s.ENERGY - reach > 0.0) || !(s.ENERGY + reach < kLargestEnergy)) {
    out.Add(keyword, Number(width),
            "the energy spread around ENERGY " + Number(s.ENERGY) +
                " eV can draw energies that are not positive or beyond the tables");
  }
}

// Each projectile (up to the list's first 0; the implanted atom when the list is empty)
// must be a declared element: its mass shares the energy and its number picks its profile.
void CheckProjectiles(Problems& out, const Settings& p, const Simulation& s) {
  const int declared = p.Atoms.NumberOfElements();
  auto check = [&](int atom) {
    if (atom >= 1 && atom <= declared) return;
    out.Add("Projectiles", std::to_string(atom),
            "names no declared element (" + std::to_string(declared) +
                " atoms are declared, numbered from 1 in the order of the Atom lines)");
  };
  if (s.Projectiles[0] == 0) {
    check(s.ImplantedAtom);
    return;
  }
  for (int i = 0; i < kMaxProjectiles && s.Projectiles[i] != 0; ++i) check(s.Projectiles[i]);
}

void CheckSimulation(Problems& out, const Settings& p, const Simulation& s) {
  CheckEnergy(out, p, s);
  CheckProjectiles(out, p, s);
  if (s.Miller != 0) {
    out.Direction("DIR", s.DIR);
  } else {
    out.Angle("Tha", s.Tha);
    out.Angle("Phi", s.Phi);
  }
  out.Angle("Divergence", s.Divergence);
  if (s.NumberOfImplants < 1) {
    out.Add("NumberOfImplants", std::to_string(s.NumberOfImplants), "must be at least 1");
  }
  if (!(std::isfinite(s.Dose) && s.Dose > 0.0 && s.Dose <= kLargestDose)) {
    out.Add("Dose", Number(s.Dose),
            "must be positive and at most " + Number(kLargestDose) + " at/cm^2");
  }
  out.NotNegative("Temperature", s.Temperature);
  for (double rs0 : s.RS0) out.Positive("RS0", rs0);
  for (double piece : s.DoseDistribution) out.NotNegative("DoseDistribution", piece);
}

void CheckTransport(Problems& out, const Settings& p) {
  out.NotNegative("EnergySigma", p.EnergySigma);
  out.NotNegative("EnergyPercentage", p.EnergyPercentage);
  if (!(std::isfinite(p.InteractionRadius) && p.InteractionRadius > 0.0 &&
        p.InteractionRadius < kLargestImpact)) {
    out.Add("InteractionRadius", Number(p.InteractionRadius),
            "must be positive and below the largest tabulated impact parameter " +
                Number(kLargestImpact) + " Angstrom");
  }
  out.Positive("ThresholdEnergy", p.ThresholdEnergy);
  out.FiniteValue("GhiLimit", p.GhiLimit);
  out.FiniteValue("SimultaneousDistance", p.SimultaneousDistance);
  out.FiniteValue("SD2", p.SD2);
  if (!Finite(p.POS)) out.Add("POS", Triple(p.POS), "must have finite components");
  out.Direction("ABC", p.ABC);
  out.Direction("FLAT", p.FLAT);
  if (HasLength(p.ABC) && HasLength(p.FLAT) &&
      !HasLength(Cross(p.ABC.Normalized(), p.FLAT.Normalized()))) {
    out.Add("FLAT", Triple(p.FLAT), "must not be parallel to ABC " + Triple(p.ABC));
  }
  out.Angle("Cut_Tha", p.Cut_Tha);
  out.Angle("Cut_Phi", p.Cut_Phi);
  out.Positive("WinA", p.WinA);
  out.Positive("WinB", p.WinB);
  out.Positive("MaxDepth", p.MaxDepth);
}

void CheckBasis(Problems& out, const BasisAtom& atom) {
  const Vector& r = atom.position;
  auto inside = [](double f) { return f >= 0.0 && f < 1.0; };
  if (!(inside(r.x) && inside(r.y) && inside(r.z))) {
    out.Add("XTal", Triple(r),
            "a basis position is a fraction of the cell: each component from 0 up to 1");
  }
  if (!(atom.fraction >= 0.0 && atom.fraction <= 1.0)) {
    out.Add("XTal2", Number(atom.fraction), "the occupation fraction must lie from 0 to 1");
  }
  out.NotNegative("XTal", atom.energyA);
  out.NotNegative("XTal", atom.energyB);
}

// A table name is taken relative to the table directory, where tables are written too: an
// absolute name, or one that climbs out with "..", would write a table of megabytes
// anywhere.
bool LeavesItsDirectory(const std::string& name) {
  if (!name.empty() && name[0] == '/') return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return true;
    start = slash + 1;
  }
  return false;
}

void CheckLayer(Problems& out, const LayerSpec& layer) {
  const Vector& a = layer.LatticeParameter;
  for (double side : {a.x, a.y, a.z}) {
    if (!(side >= kSmallestLatticeParameter && side <= kLargestLatticeParameter)) {
      out.Add("LatticeParameter", Triple(a),
              "each side of the cell must lie from " + Number(kSmallestLatticeParameter) + " to " +
                  Number(kLargestLatticeParameter) + " Angstrom");
      break;
    }
  }
  const Vector& angles = layer.Angles;
  for (double angle : {angles.x, angles.y, angles.z}) {
    if (!(angle > 0.0 && angle < 180.0)) {
      out.Add("Angles", Triple(angles), "each cell angle must lie between 0 and 180 degrees");
      break;
    }
  }
  if (std::isnan(layer.XMin) || std::isnan(layer.XMax) || !(layer.XMin < layer.XMax)) {
    out.Add("XMin", Number(layer.XMin) + " " + Number(layer.XMax),
            "the front of a layer (XMin) must lie before its back (XMax)");
  }
  for (const BasisAtom& atom : layer.basis) CheckBasis(out, atom);
  if (LeavesItsDirectory(layer.EDTFile)) {
    out.Add("EDTFile[", layer.EDTFile,
            "a density table is named inside the table directory: no leading '/' and no \"..\"");
  }
}

void CheckAtoms(Problems& out, const List<Atom>& elements) {
  for (const Atom& atom : elements) {
    if (!(std::isfinite(atom.TDebye) && atom.TDebye > 0.0)) {
      out.Add("Atom", atom.Name() + " " + Number(atom.TDebye),
              "the Debye temperature must be a positive number");
    }
    if (!(std::isfinite(atom.W) && atom.W > 0.0)) {
      out.Add("Atom", atom.Name() + " " + Number(atom.W), "the mass must be a positive number");
    } else if (!(atom.W >= kLightestMass && atom.W <= kHeaviestMass)) {
      out.Add("Atom", atom.Name() + " " + Number(atom.W),
              "the mass must lie from " + Number(kLightestMass) + " to " + Number(kHeaviestMass) +
                  " amu");
    }
  }
}

// The damage profile keeps its bins in single precision: a width that is 0 or not finite
// there (1e-48 is 0 as a float) would leave the profile without bins.
void CheckDamageBinWidth(Problems& out, double width) {
  const float binWidth = static_cast<float>(width);
  const float span = static_cast<float>(width * kDamageProfileBins);
  if (width == 0.0) return;
  if (!(width > 0.0 && std::isnormal(binWidth) && std::isfinite(span))) {
    out.Add("AnchoCajas", Number(width),
            "the damage bin width must be positive and a normal single-precision number, " +
                Number(std::numeric_limits<float>::min()) + " to " +
                Number(std::numeric_limits<float>::max() / kDamageProfileBins) +
                " Angstrom (or 0 for the automatic width)");
  }
}

void CheckOutput(Problems& out, const Settings& p) {
  // Result files go to the output directory only.
  if (std::strchr(p.HSTFile, '/') != nullptr) {
    out.Add("HSTFile[", p.HSTFile, "a profile name may not contain '/'");
  }
  CheckDamageBinWidth(out, p.AnchoCajas);
  // A worker holds the results of a whole group until it sends them; beyond a thousand ions
  // the messages per ion are already negligible, and a typo would only exhaust its memory.
  if (p.IonBatch < 1 || p.IonBatch > kMaxIonBatch) {
    out.Add("IonBatch", std::to_string(p.IonBatch),
            "a worker sends from 1 to " + std::to_string(kMaxIonBatch) + " ions at a time");
  }
  if (p.ChannelStopping != 0 && p.ChannelStopping != 1) {
    out.Add("ChannelStopping", std::to_string(p.ChannelStopping),
            "0 (the density model) or 1 (the random stopping shared with the collisions)");
  }
  out.NotNegative("NonLocalShare", p.NonLocalShare);
  out.Positive("ImplantationArea", p.ImplantationArea);
  out.Positive("AmorphizationDensity", p.AmorphizationDensity);
  out.Positive("DisplacementEnergy", p.DisplacementEnergy);
  out.NotNegative("DoseRate", p.DoseRate);
  out.NotNegative("CutOffEnergy", p.CutOffEnergy);
  out.NotNegative("RecombinationFactor", p.RecombinationFactor);
  out.NotNegative("KinchinPeaseConstant", p.KinchinPeaseConstant);
  out.FiniteValue("pE", p.pE);
  out.FiniteValue("pX", p.pX);
  const std::pair<const char*, double> annealing[] = {
      {"CteA", p.CteA}, {"CteB", p.CteB}, {"CteC", p.CteC}, {"CteD", p.CteD}, {"CteK", p.CteK}};
  for (const auto& [name, value] : annealing) out.FiniteValue(name, value);
}

// The weight of one trajectory, dose times area over the ions, must be a number.
// A mask stands on the wafer: its layer ends where every other layer begins, and the ions
// need a lateral range to land on it and in the opening.
void CheckMask(Problems& out, const Settings& p) {
  out.NotNegative("MaskWindow", p.MaskWindow);
  out.NotNegative("DepthBin2D", p.DepthBin2D);
  out.NotNegative("LateralBin2D", p.LateralBin2D);
  out.FiniteValue("LateralProfileDepth", p.LateralProfileDepth);
  if (p.MaskLayer == 0) return;
  const int layers = p.Layers.NumberOfElements();
  if (p.MaskLayer < 0 || p.MaskLayer > layers || layers < 2) {
    out.Add("MaskLayer", std::to_string(p.MaskLayer),
            "names one of the layers, and another layer is the wafer under it");
    return;
  }
  out.Positive("LateralRange", p.LateralRange);
  int number = 0;
  double mask = 0.0, wafer = kStackDepthLimit;
  for (const LayerSpec& layer : p.Layers) {
    if (++number == p.MaskLayer) {
      mask = layer.XMax;
    } else {
      wafer = std::min(wafer, layer.XMin);
    }
  }
  if (mask != wafer) {
    out.Add("MaskLayer", std::to_string(p.MaskLayer),
            "the mask's XMax must be the XMin of the front layer of the wafer under it");
  }
}

void CheckWeight(Problems& out, const Settings& p, const Simulation& s) {
  if (s.NumberOfImplants < 1 || !(s.Dose > 0.0) || !(p.ImplantationArea > 0.0)) return;
  const double weight =
      s.Dose * p.ImplantationArea / (s.NumberOfImplants * kSquareAngstromsPerSquareCm);
  if (!(std::isfinite(weight) && weight > 0.0)) {
    out.Add("ImplantationArea", Number(p.ImplantationArea),
            "with Dose " + Number(s.Dose) + " the weight of a trajectory is not a number");
  }
}

}  // namespace

std::vector<ValueProblem> FindValueProblems(const Settings& p) {
  Problems out;
  for (const Simulation& s : p.Simulations) {
    CheckSimulation(out, p, s);
    CheckWeight(out, p, s);
  }
  CheckTransport(out, p);
  CheckAtoms(out, p.Atoms);
  for (const LayerSpec& layer : p.Layers) CheckLayer(out, layer);
  CheckOutput(out, p);
  CheckMask(out, p);
  return out.Take();
}

void CheckValues(const Settings& p) {
  const std::vector<ValueProblem> problems = FindValueProblems(p);
  if (problems.empty()) return;
  const ValueProblem& first = problems.front();
  Fail(kStatusMalformedInput, "CheckValues",
       "\"" + first.keyword + "\" " + first.value + ": " + first.reason);
}

}  // namespace ruvak
