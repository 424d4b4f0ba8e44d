#pragma once
// Export of a built layer as an XYZ file, so that the generated crystal block can be looked
// at with a molecular viewer: every site in the laboratory frame, named by its element.

#include <string>

#include "core/atom.h"
#include "core/list.h"
#include "core/vector.h"
#include "target/crystal.h"

namespace ruvak {

// Writes the crystal's current sites to `fileName` in XYZ form: the number of sites, an
// empty comment line, then per site the element symbol and the three coordinates in the
// laboratory frame (rows of the target frame `orientation` applied to the site, Angstrom).
// Element numbers are positions in `elements`; one naming no element is written as "X", the
// viewers' dummy atom. A file that cannot be opened ends the run with status 301.
void ShowToXMol(const Crystal& crystal, const std::string& fileName, const Rotation& orientation,
                const List<Atom>& elements);

// "Layer_%02d.xyz" for the 1-based layer number.
std::string LayerExportName(int layerNumber);

// When `verbose` is set, exports the crystal of layer `layerNumber` to LayerExportName in
// the current directory, in the target frame `orientation`, its element numbers naming
// positions in `elements`; does nothing otherwise.
void ExportLayer(const Crystal& crystal, int layerNumber, bool verbose, const Rotation& orientation,
                 const List<Atom>& elements);

}  // namespace ruvak
