#include "config/parameters.h"

namespace ruvak {

namespace {

// True when `basis` is the basis of one of `layers` (a closed layer shares its basis
// nodes with the layer being read, and the layer list owns them).
bool SharedWithLayer(const List<BasisAtom>& basis, const List<LayerSpec>& layers) {
  if (basis.NumberOfElements() == 0) return true;
  const BasisAtom* first = &*basis.begin();
  for (const LayerSpec& description : layers) {
    if (description.basis.NumberOfElements() != 0 && &*description.basis.begin() == first)
      return true;
  }
  return false;
}

}  // namespace

Parameters::~Parameters() {
  if (!SharedWithLayer(CurrentLayer.basis, Layers)) CurrentLayer.basis.DeleteAll();
  ReleaseAll(Layers, [](LayerSpec& description) { description.basis.DeleteAll(); });
  Simulations.DeleteAll();
}

Parameters& TheParameters() {
  static Parameters parameters;
  return parameters;
}

void SetDefaults(Parameters& p) {
  static_cast<RunKeywords&>(p) = RunKeywords();
  p.PairTypes = PairTypeTable();
  p.StoppingModel = 2;
  p.IonizationModel = 1;
  p.CurrentRS0 = 1.8;
}

}  // namespace ruvak
