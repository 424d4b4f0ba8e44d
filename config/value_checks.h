#pragma once
// Values the reader accepts by their form but that the physics or the tables cannot take:
// an energy outside the tabulated range, a direction without length, a basis atom outside
// its cell, a bin width or an area that is not positive. They are checked once, after the
// input has been read and before any worker starts, so a bad value is named at once
// instead of crashing a worker or corrupting a profile later.

#include <string>
#include <vector>

namespace ruvak {

struct Settings;

struct ValueProblem {
  std::string keyword;  // as the input spells it ("ENERGY", "XTal", "HSTFile[")
  std::string value;    // the value as read
  std::string reason;   // what the physics or the tables need instead
};

// Every value that passes the reader but that the physics or the tables cannot take, in
// input order of the checks (simulations, transport, layers, output).
std::vector<ValueProblem> FindValueProblems(const Settings& p);

// Ends the process with the input-error status 600 and a message naming the keyword and
// value of the first problem, when there is one.
void CheckValues(const Settings& p);

}  // namespace ruvak
