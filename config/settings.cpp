#include "config/settings.h"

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

Settings::~Settings() {
  if (!SharedWithLayer(CurrentLayer.basis, Layers)) CurrentLayer.basis.DeleteAll();
  ReleaseAll(Layers, [](LayerSpec& description) { description.basis.DeleteAll(); });
  Simulations.DeleteAll();
}

void SetDefaults(Settings& p) {
  static_cast<RunKeywords&>(p) = RunKeywords();
  p.PairTypes = PairTypeTable();
}

}  // namespace ruvak
