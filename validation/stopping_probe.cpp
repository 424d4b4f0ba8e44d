// Measures the electronic stopping as the transport applies it. The ions of the first
// simulation of an input file are followed one by one; over the steps an ion makes while its
// energy is at least `window` times its starting energy and it lies deeper than `depth`,
// the electronic loss of each part (local, non-local) is summed against the path length.
//
//   ruvak-stopping-probe input-file [window] [depth-in-nm]
//
// Prints one line: starting energy (eV), mean energy of the measured steps (eV), local,
// non-local and total stopping (eV/nm), the statistical error of the total (eV/nm, from
// the spread between ions), the measured path (nm) and the number of ions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "simulation/mainloop.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"
#include "transport/final_status.h"

namespace ruvak {
namespace {

struct IonSums {
  double local = 0.0, path = 0.0, length = 0.0, energyLength = 0.0;
};

// The implanted ion after a step: at the head of the cascade while it flies, else the last
// finished particle.
const Particle& IonAfterStep(Parameters& p) {
  if (p.Cascade.NumberOfElements() != 0 && Head(p.Cascade).Status == kProjectile) {
    return Head(p.Cascade);
  }
  return *p.FinalList.GetNode(p.FinalList.NumberOfElements());
}

IonSums FollowMeasured(Parameters& p, double window, double minDepth) {
  IonSums sums;
  StartIon(p);
  const double e0 = Head(p.Cascade).Energy;
  // The ion is followed while it keeps the window's share of its energy.
  while (p.Cascade.NumberOfElements() != 0) {
    const Particle before = Head(p.Cascade);
    if (before.Status != kProjectile || before.Energy < window * e0) break;
    const double local = p.Electronic.spentLocal, path = p.Electronic.spentPath;
    if (!FollowStep(p)) break;
    const Particle& after = IonAfterStep(p);
    const double length = after.PathLength - before.PathLength;
    if (p.TargetOrientation.ProjectX(before.Abs) < minDepth || !(length > 0.0)) continue;
    sums.local += p.Electronic.spentLocal - local;
    sums.path += p.Electronic.spentPath - path;
    sums.length += length;
    sums.energyLength += before.Energy * length;
  }
  p.CurrentLayerState.crystal.ResetOrientation();
  return sums;
}

int Probe(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ruvak-stopping-probe input-file [window] [depth-in-nm]\n");
    return 1;
  }
  const double window = argc > 2 ? std::atof(argv[2]) : 0.9;
  const double minDepth = argc > 3 ? 10.0 * std::atof(argv[3]) : 0.0;
  auto p = std::make_unique<Parameters>();
  std::ostringstream quiet;
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  SetDefaults(*p);
  p->Folders = TableFoldersNamed(std::getenv("TABLES3DDIR"), std::getenv("EDTDIR"));
  char* args[] = {argv[0], argv[1], nullptr};
  ReadInput(*p, 2, args);
  OpenOutputDirectory(*p);
  SetUpRun(*p, 2, args, IonWork::kFollows);
  SetUpSimulation(*p, *p->Simulations.begin(), 0);
  std::vector<IonSums> ions;
  for (int i = 0; i < p->NumberOfImplants; ++i) {
    ions.push_back(FollowMeasured(*p, window, minDepth));
    p->Cascade.DeleteAll();
    p->FinalList.DeleteAll();
  }
  std::cout.rdbuf(saved);
  IonSums total;
  for (const IonSums& s : ions) {
    total.local += s.local;
    total.path += s.path;
    total.length += s.length;
    total.energyLength += s.energyLength;
  }
  const double S = (total.local + total.path) / total.length;
  double spread = 0.0;
  for (const IonSums& s : ions) {
    const double d = s.local + s.path - S * s.length;
    spread += d * d;
  }
  const double perNm = 10.0;  // Angstrom per nm
  std::printf("%g %g %.4g %.4g %.4g %.3g %.4g %zu\n", p->ENERGY, total.energyLength / total.length,
              perNm * total.local / total.length, perNm * total.path / total.length, perNm * S,
              perNm * std::sqrt(spread) / total.length, total.length / perNm, ions.size());
  return 0;
}

}  // namespace
}  // namespace ruvak

int main(int argc, char** argv) {
  return ruvak::Probe(argc, argv);
}
