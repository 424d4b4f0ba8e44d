#include "simulation/parameters.h"

namespace ruvak {

Parameters& TheParameters() {
  static Parameters parameters;
  return parameters;
}

}  // namespace ruvak
