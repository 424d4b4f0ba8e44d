#pragma once
// Checks of the values read from the input, made once before any worker starts.

#include <string>
#include <vector>

#include "config/parameters.h"

namespace ruvak {

struct ValueProblem {
  std::string keyword;
  std::string value;
  std::string reason;
};

// Every value that the run could not use as given.
std::vector<ValueProblem> FindValueProblems(const Parameters& p);

// Ends the process with status 600 on the first problem.
void CheckValues(const Parameters& p);

}  // namespace ruvak
