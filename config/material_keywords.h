#pragma once
// The layer keywords of the material library: "Material" (a layer of the library by
// name), "Composition" (element symbols with their counts), lengths that take a unit word
// ("Thickness 2 nm"), and the expansion of every layer's material keywords once the whole
// input is read.

#include <string>

#include "core/atom.h"
#include "core/list.h"
#include "target/layer_spec.h"

namespace ruvak {

class ValueReader;

// "Material NAME": the layer takes the material's kind and cell at this point. A name the
// library does not hold ends the reading with an input error naming the line and the
// closest names. False when the value is missing.
bool ReadMaterialName(ValueReader& in, LayerSpec& layer);

// "Composition Si 3 N 4": element symbols, each followed by its count (positive), as long
// as the next word has the shape of a symbol. A layer of kind 0 becomes a random medium
// (kind 3): a composition gives no lattice. False when a count is not a number.
bool ReadComposition(ValueReader& in, LayerSpec& layer);

// One number in the keyword's unit; a length unit word after it (A, nm, um) is read too
// and the number converted from it. False when the value is not a number.
bool ReadLength(ValueReader& in, double& value);

// The closest names of the library to `name`, then all of them: "did you mean SiO2? The
// library holds Si, a-Si, ...".
std::string MaterialSuggestion(const std::string& name);

// Expands the material keywords of every layer (the cells, the elements they need, the
// faces of layers given by thickness). `inputFile` names the file in messages.
void ExpandMaterials(List<LayerSpec>& layers, List<Atom>& elements, const std::string& inputFile);

// True when `word` has the shape of a chemical symbol: an upper-case letter and at most one
// lower-case letter after it.
bool HasSymbolShape(const std::string& word);

// True when a layer uses a keyword of the material library.
bool UsesMaterialKeywords(const LayerSpec& layer);

}  // namespace ruvak
