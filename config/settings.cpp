#include "config/settings.h"

namespace ruvak {

void SetDefaults(Settings& p) {
  static_cast<RunKeywords&>(p) = RunKeywords();
  p.PairTypes = PairTypeTable();
}

}  // namespace ruvak
