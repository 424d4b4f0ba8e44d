#pragma once
// Helpers of the result-file tests. Files whose whole layout matters are compared with
// golden copies in tests/golden/simulation; run the tests with RUVAK_UPDATE_GOLDEN=1 to
// rewrite the copies after an intended change (and read them before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {

inline void ExpectGolden(const std::string& name, const std::string& actual) {
  std::string path = testing::SourceDir() + "/tests/golden/simulation/" + name;
  if (std::getenv("RUVAK_UPDATE_GOLDEN") != nullptr) {
    testing::WriteWholeFile(path, actual);
    return;
  }
  EXPECT_EQ(testing::ReadWholeFile(path), actual) << "golden file " << path;
}

// Replaces every occurrence of the temporary directory by "OUT", so that texts naming
// files can be compared with golden copies.
inline std::string WithoutDir(std::string text, const std::string& dir) {
  for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) {
    text.replace(at, dir.size(), "OUT");
  }
  return text;
}

// The numbers of every line that does not start with '#'.
inline std::vector<std::vector<double>> DataRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    for (double value; fields >> value;) row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ruvak
