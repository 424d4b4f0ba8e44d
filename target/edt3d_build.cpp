// Building a layer's density table by isolated-atom density superposition: the density of
// the solid is approximated by the sum of the free-atom densities of the sites around the
// cell, which keeps the core shells and the channel minima where they belong.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/constants.h"
#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"
#include "core/terminal.h"
#include "target/crystal.h"
#include "target/edt3d.h"

namespace ruvak {

namespace {

// One site of the neighbourhood as the superposition sees it: where it is and which
// isolated-atom densities it contributes (a shared site mixes two by its occupation).
struct DensitySource {
  double x, y, z;
  const EDT1D* first;
  const EDT1D* second;
  double fraction;
  bool mixed;
};

const EDT1D* LoadedSlot(const RadialSlots& slots, int element) {
  RUVAK_ASSERT(element >= 1 && element < kRadialSlots);
  RUVAK_ASSERT(slots[element].Loaded());
  return &slots[element];
}

std::vector<DensitySource> DensitySources(const List<Site>& sites, const RadialSlots& slots) {
  std::vector<DensitySource> sources;
  for (const Site& site : sites) {
    const Vector& r = site.R;
    if (site.fraction != 1.0) {
      sources.push_back({r.x, r.y, r.z, LoadedSlot(slots, site.elementA),
                         LoadedSlot(slots, site.elementB), site.fraction, true});
    } else {
      const EDT1D* only = LoadedSlot(slots, site.element);
      sources.push_back({r.x, r.y, r.z, only, only, 1.0, false});
    }
  }
  return sources;
}

// Fills one line of grid points along z, at fixed x and y: the squared distance of each
// site across the line is the same for all its points, so it is computed once.
void SuperposeLine(const std::vector<DensitySource>& sources, double x, double y,
                   const std::vector<double>& zs, std::vector<double>& across, double* line) {
  const size_t count = sources.size();
  const DensitySource* source = sources.data();
  for (size_t s = 0; s < count; ++s) {
    const double dx = x - source[s].x;
    const double dy = y - source[s].y;
    across[s] = dx * dx + dy * dy;
  }
  for (size_t k = 0; k < zs.size(); ++k) {
    double density = 0.0;
    for (size_t s = 0; s < count; ++s) {
      const double dz = zs[k] - source[s].z;
      const double d = std::sqrt(across[s] + dz * dz);
      if (source[s].mixed) {
        density += source[s].fraction * source[s].first->Density(d) +
                   (1.0 - source[s].fraction) * source[s].second->Density(d);
      } else {
        density += source[s].first->Density(d);
      }
    }
    line[k] = density;
  }
}

}  // namespace

void CreateIADS(EDT& table, const List<Site>& sites, const Vector& cell, const std::string& folder,
                const std::string& name, const RadialSlots& slots) {
  const int n = kIadsGridPoints;
  table.Allocate(cell.x, cell.y, cell.z, n, n, n);
  const std::vector<DensitySource> sources = DensitySources(sites, slots);
  std::vector<double> across(sources.size());
  std::vector<double> zs(n);
  std::vector<double> line(n);
  for (int k = 0; k < n; ++k) zs[k] = -0.5 * cell.z + k * cell.z / n;
  const std::time_t start = std::time(nullptr);
  const bool countdown = StandardErrorIsTerminal();
  for (int i = 0; i < n; ++i) {
    const double x = -0.5 * cell.x + i * cell.x / n;
    for (int j = 0; j < n; ++j) {
      const double y = -0.5 * cell.y + j * cell.y / n;
      SuperposeLine(sources, x, y, zs, across, line.data());
      for (int k = 0; k < n; ++k) table.SetValue(i, j, k, line[k]);
    }
    // Planes still to do, overwritten in place on a terminal.
    if (countdown) LogErrorf("%8d\b\b\b\b\b\b\b\b\b", n - i);
  }
  const double seconds = std::difftime(std::time(nullptr), start);
  LogErrorf("# %.0f seconds\n", seconds);
  table.NoteEmptyPoints();
  table.SaveBinTable3D(folder + name);
}

void CreateIADS(EDT& table, const Crystal& crystal, const std::string& folder,
                const std::string& name, const RadialSlots& slots) {
  CreateIADS(table, crystal.Sites(), crystal.LatticeParameter(), folder, name, slots);
}

}  // namespace ruvak
