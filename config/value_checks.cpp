#include "config/value_checks.h"

#include "config/parameters.h"
#include "core/error.h"

namespace ruvak {

std::vector<ValueProblem> FindValueProblems(const Parameters&) {
  return {};
}

void CheckValues(const Parameters& p) {
  const std::vector<ValueProblem> problems = FindValueProblems(p);
  if (problems.empty()) return;
  const ValueProblem& first = problems.front();
  Fail(kStatusMalformedInput, "CheckValues",
       "\"" + first.keyword + "\" " + first.value + ": " + first.reason);
}

}  // namespace ruvak
