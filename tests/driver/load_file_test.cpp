// The "load" file and the start-up lines of the slaves of a simulation.

#include "driver/load_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::TempDir;
using testing::WriteWholeFile;

TEST(LoadFile, Reading) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, int>> pairs;
  } cases[] = {
      {"two hosts", "alpha 3\nbeta 2\n", {{"alpha", 3}, {"beta", 2}}},
      {"line breaks do not matter", "  alpha\n\n 3 beta\t2", {{"alpha", 3}, {"beta", 2}}},
      {"zero and negative are read", "a 0 b -1", {{"a", 0}, {"b", -1}}},
      {"reading stops at a number that is not one", "a 4 b x c 2", {{"a", 4}}},
      {"a host without its number ends the pairs", "a 4 b", {{"a", 4}}},
      {"empty file", "", {}},
      {"host name of 255 characters", std::string(255, 'h') + " 1", {{std::string(255, 'h'), 1}}},
      {"a longer host name cannot be read", "a 1 " + std::string(256, 'h') + " 1 b 2", {{"a", 1}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.File("load"), c.text);
    std::vector<LoadEntry> entries{{"stale", 9}};
    ASSERT_TRUE(ReadLoadFile(dir.File("load"), entries)) << c.name;
    std::vector<std::pair<std::string, int>> pairs;
    for (const LoadEntry& entry : entries) pairs.emplace_back(entry.host, entry.count);
    EXPECT_EQ(pairs, c.pairs) << c.name;
  }
}

TEST(LoadFile, MissingFile) {
  TempDir dir;
  std::vector<LoadEntry> entries;
  EXPECT_FALSE(ReadLoadFile(dir.File("load"), entries));
}

// A starter that starts everything asked on "good" hosts and nothing elsewhere, and records
// what it was asked.
struct FakeStarter {
  std::vector<std::string> asked;
  StartResult operator()(const LoadEntry& entry) {
    asked.push_back(entry.host + ":" + std::to_string(entry.count));
    if (entry.host == "good") return {entry.count, ""};
    return {0, "\n\tUnknown host"};
  }
};

TEST(LoadFile, StartLines) {
  struct Case {
    const char* name;
    std::vector<LoadEntry> load;
    int started;
    std::string out;
    std::string err;
    std::vector<std::string> asked;
  } cases[] = {
      {"3 and 2 on one host",
       {{"good", 3}, {"good", 2}},
       5,
       "# Starting 3 processes in good\n# Starting 2 processes in good\n"
       "# Total slaves started : 5\n",
       "",
       {"good:3", "good:2"}},
      {"a pair of 0 says nothing",
       {{"good", 0}, {"good", 1}},
       1,
       "# Starting 1 processes in good\n# Total slaves started : 1\n",
       "",
       {"good:1"}},
      {"an unknown host is an error and the run goes on",
       {{"bad", 2}, {"good", 1}},
       1,
       "# Starting 2 processes in bad --> ERROR\n# Starting 1 processes in good\n"
       "# Total slaves started : 1\n",
       "\n\tUnknown host\n",
       {"bad:2", "good:1"}},
      {"60 then 50: the second pair and every later one are skipped",
       {{"good", 60}, {"good", 50}, {"good", 1}},
       60,
       "# Starting 60 processes in good\n# Starting 50 processes in good --> ERROR\n"
       "# Starting 1 processes in good --> ERROR\n# Total slaves started : 60\n",
       "\n\tMore than 99 processes requested\n\tMore than 99 processes requested\n",
       {"good:60"}},
      {"99 in all is allowed", {{"good", 98}, {"good", 1}}, 99, "", "", {"good:98", "good:1"}},
      {"nothing at all", {}, 0, "# Total slaves started : 0\n", "", {}},
  };
  for (const Case& c : cases) {
    FakeStarter starter;
    std::ostringstream out, err;
    const int started = StartFromLoad(
        c.load, [&](const LoadEntry& entry) { return starter(entry); }, out, err);
    EXPECT_EQ(started, c.started) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(out.str(), c.out) << c.name;
    }
    EXPECT_EQ(err.str(), c.err) << c.name;
    EXPECT_EQ(starter.asked, c.asked) << c.name;
  }
}

TEST(LoadFile, NamesOfThisMachine) {
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& host : {std::string("localhost"), std::string("LocalHost"),
                                  std::string("127.0.0.1"), std::string(name), upper})
    EXPECT_TRUE(IsThisMachine(host)) << host;
  for (const char* host : {"nosuchhost.invalid", "127.0.0.2", "local", ""})
    EXPECT_FALSE(IsThisMachine(host)) << host;
}

}  // namespace
}  // namespace ruvak
