/*
 * Dumps a crystal to disk for viewing, one file per layer. ExportLayer is the gate: when verbose
 * is set it derives a name from the layer number and passes the crystal to ShowToXMol, which opens
 * the file and writes the site count and then each site.
 */
#include "target/exports.h"

#include <cstdio>
#include <fstream>

#include "core/error.h"

namespace ruvak {

namespace {

// Symbols of the elements by number, "X" for a number that names none.
std::string SymbolOf(int element, const List<Atom>& elements) {
  int position = 0;
  for (const Atom& atom : elements) {
    // The count rises before the test, so the first atom is element 1; 0 or a negative number
    // matches nothing.
    if (++position == element) return atom.Name();
  }
  return "X";
}

}  // namespace

void ShowToXMol(const Crystal& crystal, const std::string& fileName, const Rotation& orientation,
                const List<Atom>& elements) {
  std::ofstream out(fileName);
  if (!out) Fail(kStatusCannotWrite, "Crystal::ShowToXMol", "Can not open the file " + fileName);
  const List<Site>& sites = crystal.Sites();
  out << sites.NumberOfElements() << '\n' << '\n';
  for (const Site& site : sites) {
    out << SymbolOf(site.element, elements);
    WriteCoordinates(out, site, orientation);
  }
}

std::string LayerExportName(int layerNumber) {
  char name[32];
  // Layer 7 gives Layer_07.xyz and layer 100 gives Layer_100.xyz, since the width is a minimum.
  std::snprintf(name, sizeof name, "Layer_%02d.xyz", layerNumber);
  return name;
}

void ExportLayer(const Crystal& crystal, int layerNumber, bool verbose, const Rotation& orientation,
                 const List<Atom>& elements) {
  if (verbose) ShowToXMol(crystal, LayerExportName(layerNumber), orientation, elements);
}

}  // namespace ruvak
