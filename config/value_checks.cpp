#include "config/value_checks.h"

namespace ruvak {

std::vector<ValueProblem> FindValueProblems(const Parameters&) {
  return {};
}

void CheckValues(const Parameters&) {}

}  // namespace ruvak
