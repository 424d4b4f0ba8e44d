#include "report/run_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/error.h"
#include "report/profile2d.h"
#include "simulation/parameters.h"

namespace ruvak {

namespace {

// Any width gives the same integral; 1 nm keeps the bins few for a deep profile.
constexpr double kRetainedDoseBinNm = 1.0;

ElementResult ElementResultOf(const Parameters& p, int atom, int n) {
  const Hist& hist = p.Histograms[atom];
  ElementResult r;
  r.atom = atom;
  if (atom >= 1 && atom <= p.Atoms.NumberOfElements()) {
    const Atom& element = p.Atoms.begin()[atom - 1];
    r.symbol = element.Symbol;
    r.Z = element.Z;
    r.mass = element.W;
  }
  r.realIons = hist.RealIons;
  r.virtualIons = hist.Points.NumberOfElements();
  r.outcomes = p.Counters.Outcomes[atom];
  r.range = RangeMomentsOf(hist);
  r.pearsonRequested = p.PearsonIV != 0;
  r.binned = BinnedMomentsOf(hist);
  r.pearson = PearsonIVFitOf(r.binned);
  r.profile = ProfileTableOf(hist, p.CsvBinWidth);
  r.lateralStraggle = LateralStraggleOf(p.IonLists[atom]);
  r.peak = PeakOf(r.profile);
  r.junctionDepthNm = JunctionDepthNm(r.profile, p.Background);
  // From bins of its own, which hold every ion: the profile of 100 bins ends at the
  // deepest ion's depth and leaves that ion out.
  r.retainedDose = RetainedDose(ProfileTableOf(hist, kRetainedDoseBinNm));
  r.dualPearson = FitDualPearson(p.IonLists[atom], r.profile);
  r.profileFile = ProfileCsvName(n, atom);
  return r;
}

void WriteOrFail(bool written, const char* writer, const std::string& path) {
  if (!written) Fail(kStatusCannotWrite, writer, "Can't create " + path);
}

const char* SubstrateType(int kind) {
  switch (kind) {
    case CRYSTALLINE:
      return "crystalline";
    case POLYCRYSTALLINE:
      return "polycrystalline";
    default:
      return "amorphous";
  }
}

void DescribeSubstrate(const Parameters& p, SimulationResult& s) {
  if (p.Layers.NumberOfElements() == 0) return;
  const LayerSpec& substrate = *p.Layers.Last();
  std::vector<int> elements;
  for (const BasisAtom& atom : substrate.basis) {
    for (int element : {atom.elementA, atom.elementB}) {
      if (std::find(elements.begin(), elements.end(), element) == elements.end())
        elements.push_back(element);
    }
  }
  for (int element : elements) {
    if (element >= 1 && element <= p.Atoms.NumberOfElements())
      s.substrate += p.Atoms.begin()[element - 1].Name();
  }
  s.substrateType = SubstrateType(substrate.kind);
  s.screenThicknessNm = substrate.XMin * kAngstromToNm;
}

// "dual_pearson.csv": one row per simulation and implanted element, rewritten after every
// simulation, so that a sweep's table grows with it.
void WriteImplantTable(const Parameters& p, const RunSummary& summary) {
  std::vector<DualPearsonRow> rows;
  for (const SimulationResult& s : summary.simulations) {
    for (const ElementResult& e : s.elements) {
      rows.push_back({e.symbol, s.substrate, s.substrateType, s.energy / 1000.0, s.tilt, s.rotation,
                      s.dose, s.screenThicknessNm, e.dualPearson});
    }
  }
  const std::string path = p.OutputDir + "/" + kDualPearsonName;
  WriteOrFail(WriteDualPearsonCsv(path, rows), "WriteDualPearsonCsv", path);
}

// The bins of the 2-D profile: from the mask's top to the deepest ion, across the entry
// window's lateral range.
Profile2DGrid MaskEdgeGrid(const Parameters& p, const IonList& ions) {
  Profile2DGrid grid;
  grid.depthBin = p.DepthBin2D > 0.0 ? p.DepthBin2D : kDefaultBin2D;
  grid.lateralBin = p.LateralBin2D > 0.0 ? p.LateralBin2D : kDefaultBin2D;
  grid.depthMin = p.TargetLayers.Front;
  double deepest = 0.0;
  for (const IonRecord& ion : ions.Ions) {
    if (ion.X < p.MaxDepth) deepest = std::max(deepest, ion.X);
  }
  const double depthBins = std::ceil((deepest - grid.depthMin) / grid.depthBin);
  grid.depths = static_cast<int>(std::clamp(depthBins, 1.0, double{kMaxBins2D}));
  grid.lateralMin = -p.LateralRange;
  const double width = 2.0 * p.LateralRange + p.MaskWindow;
  grid.laterals =
      static_cast<int>(std::clamp(std::ceil(width / grid.lateralBin), 1.0, double{kMaxBins2D}));
  return grid;
}

// The 2-D profile of one element, its lateral cut and the spread under the edge at the
// depth of the open area's peak.
void RecordMaskEdge(const Parameters& p, ElementResult& element, int n) {
  const IonList& ions = p.IonLists[element.atom];
  const double width = 2.0 * p.LateralRange + p.MaskWindow;
  const Profile2D profile = BinProfile2D(ions, MaskEdgeGrid(p, ions), p.Dose, width);
  const double opening = p.MaskWindow > 0.0 ? p.MaskWindow : p.LateralRange;
  const std::vector<int> open = OpenColumns(profile, opening);
  const int peak = OpenPeakRow(profile, open);
  int cut = peak;
  if (p.LateralProfileDepth != 0.0) {
    cut = static_cast<int>(
        std::floor((p.LateralProfileDepth - profile.grid.depthMin) / profile.grid.depthBin));
  }
  element.maskEdge = true;
  element.profile2dFile = Profile2DCsvName(n, element.atom);
  element.lateralFile = LateralCsvName(n, element.atom);
  element.lateralProfileDepthNm = cut >= 0 && cut < profile.grid.depths
                                      ? profile.DepthAt(cut) * kAngstromToNm
                                      : std::numeric_limits<double>::quiet_NaN();
  element.lateralSpreadNm =
      LateralSpreadUnderEdge(profile, peak, open, kLateralSpreadFraction) * kAngstromToNm;
  const std::string grid = p.OutputDir + "/" + element.profile2dFile;
  WriteOrFail(WriteProfile2DCsv(grid, profile), "WriteProfile2DCsv", grid);
  const std::string lateral = p.OutputDir + "/" + element.lateralFile;
  WriteOrFail(WriteLateralCsv(lateral, profile, cut), "WriteLateralCsv", lateral);
}

void DescribeMask(const Parameters& p, SimulationResult& s) {
  if (p.TargetLayers.geometry.planar) return;
  s.mask = true;
  s.maskTopNm = p.TargetLayers.Front * kAngstromToNm;
  s.maskWindowNm = p.MaskWindow * kAngstromToNm;
  s.lateralRangeNm = p.LateralRange * kAngstromToNm;
}

double PeakAmorphization(const DamageProfile& damage) {
  float peak = 0.0f;
  for (float value : damage.accumulated.values) peak = std::max(peak, value);
  return 100.0 * peak / damage.AmorphizationDensity;
}

}  // namespace

void RecordSimulation(Parameters& p, RunSummary& summary, int n) {
  SimulationResult s;
  s.number = n;
  s.energy = p.ENERGY;
  s.tilt = p.Tha;
  s.rotation = p.Phi;
  s.dose = p.Dose;
  s.temperature = p.Temperature;
  s.implants = p.NumberOfImplants;
  s.trajectories = static_cast<long>(p.Counters.IonCounter) - 1;
  s.interrupted = summary.interrupted;
  s.weightPerTrajectory = p.WEffective;
  s.rareEvent = p.RareEvent;
  s.doseSplitting = p.DoseSplitting != 0;
  s.workers = summary.workers;
  s.workerSeeds = summary.workerSeeds;
  s.survivingCrystal = SurvivingFraction(p.Damage, 0.0, p.Temperature);
  s.survivingAmorphous = SurvivingFraction(p.Damage, 1.0, p.Temperature);
  s.peakAmorphization = PeakAmorphization(p.Damage);
  s.damageFile = DamageCsvName(n);
  DescribeSubstrate(p, s);
  DescribeMask(p, s);
  for (const LayerSpec& layer : p.Layers) {
    // The faces below the surface that end one layer: the open back of the last is none.
    if (layer.XMax > 0.0 && layer.XMax < kOpenLayerBack)
      s.layerBoundariesNm.push_back(layer.XMax * kAngstromToNm);
  }
  WriteOrFail(WriteDamageCsv(p.OutputDir + "/" + s.damageFile, p.Damage), "WriteDamageCsv",
              p.OutputDir + "/" + s.damageFile);
  for (int i = 0; i < p.ProjectileCount; ++i) {
    // The atoms of one element in a molecular ion share its histogram: one entry for them.
    auto same = [&](const ElementResult& e) { return e.atom == p.Projectiles[i]; };
    const auto counted = std::find_if(s.elements.begin(), s.elements.end(), same);
    if (counted != s.elements.end()) {
      ++counted->atomsPerMolecule;
      continue;
    }
    ElementResult element = ElementResultOf(p, p.Projectiles[i], n);
    const std::string path = p.OutputDir + "/" + element.profileFile;
    WriteOrFail(WriteProfileCsv(path, element.profile), "WriteProfileCsv", path);
    if (!p.TargetLayers.geometry.planar) RecordMaskEdge(p, element, n);
    s.elements.push_back(std::move(element));
  }
  // A simulation run again (a test running the same list twice) replaces its record.
  std::vector<SimulationResult>& all = summary.simulations;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [n](const SimulationResult& old) { return old.number >= n; }),
            all.end());
  all.push_back(std::move(s));
  WriteImplantTable(p, summary);
}

void WriteJoinedProfileCsv(const Parameters& p, const RunSummary& summary) {
  const std::vector<SimulationResult>& recorded = summary.simulations;
  size_t m = 0;  // index of the next piece in the expanded list
  int group = 1;
  std::vector<bool> splitGoesOn;
  for (const Simulation& simulation : p.Simulations)
    splitGoesOn.push_back(simulation.DoseSplitting != 0);
  while (m < splitGoesOn.size()) {
    const size_t first = m;
    while (m < splitGoesOn.size() && splitGoesOn[m]) ++m;
    const size_t last = std::min(m, splitGoesOn.size() - 1);
    m = last + 1;
    // Only a group whose every piece was run and recorded is joined.
    if (last < recorded.size() && recorded[last].number == static_cast<int>(last) + 1) {
      std::map<int, std::vector<ProfileTable>> byElement;
      for (size_t piece = first; piece <= last; ++piece) {
        for (const ElementResult& element : recorded[piece].elements) {
          byElement[element.atom].push_back(element.profile);
        }
      }
      for (const auto& [atom, pieces] : byElement) {
        const std::string path = p.OutputDir + "/" + JoinedProfileCsvName(group, atom);
        WriteOrFail(WriteProfileCsv(path, JoinProfileTables(pieces)), "WriteProfileCsv", path);
      }
    }
    ++group;
  }
}

}  // namespace ruvak
