#include "config/parameters.h"

namespace ruvak {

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
