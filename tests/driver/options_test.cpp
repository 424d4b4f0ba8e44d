// The command line for people: options parsed out of the run's arguments, and the program
// answering --help, --version, --keywords, --check and --strict as a user calls it.

#include "driver/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::RunProgram;
using testing::RunResult;
using testing::RuvakBinary;
using testing::SourceDir;
using testing::TempDir;
using testing::WriteWholeFile;

TEST(Options, ParseCommandLine) {
  struct Case {
    std::vector<std::string> words;  // after the program name
    OptionAction action;
    bool strict;
    std::vector<std::string> arguments;  // after the program name
  } cases[] = {
      {{"run.in"}, OptionAction::kRun, false, {"run.in"}},
      {{"run.in", "1"}, OptionAction::kRun, false, {"run.in", "1"}},
      {{"--strict", "run.in"}, OptionAction::kRun, true, {"run.in"}},
      {{"run.in", "--strict", "0"}, OptionAction::kRun, true, {"run.in", "0"}},
      {{"--check", "run.in"}, OptionAction::kCheck, false, {"run.in"}},
      {{"--help"}, OptionAction::kHelp, false, {}},
      {{"-h"}, OptionAction::kHelp, false, {}},
      {{"--version", "--help"}, OptionAction::kVersion, false, {}},
      {{"--keywords"}, OptionAction::kKeywords, false, {}},
      {{"--colour", "run.in"}, OptionAction::kUnknownOption, false, {"run.in"}},
      {{"--", "--odd-name.in"}, OptionAction::kRun, false, {"--odd-name.in"}},
      {{}, OptionAction::kRun, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage{"ruvak"};
    storage.insert(storage.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string name = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(line.action, c.action) << name;
    EXPECT_EQ(line.strict, c.strict) << name;
    ASSERT_EQ(line.arguments.size(), c.arguments.size() + 1) << name;
    EXPECT_STREQ(line.arguments[0], "ruvak");
    for (size_t i = 0; i < c.arguments.size(); ++i)
      EXPECT_EQ(line.arguments[i + 1], c.arguments[i]) << name;
  }
}

RunResult RunRuvak(const TempDir& dir, const std::vector<std::string>& arguments) {
  TempDir pvm;
  return RunProgram(RuvakBinary(), arguments, dir.path(), {"PVM_TMP=" + pvm.path()});
}

TEST(Options, InformationForPeople) {
  TempDir dir;
  const RunResult help = RunRuvak(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"Usage: ruvak", "--check", "--strict", "TABLES3DDIR", "EDTDIR",
                           "Exit statuses", "300 (44)", "600-602 (88-90)"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const RunResult version = RunRuvak(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ruvak 2003.10.13 (revision ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.find("revision )"), std::string::npos) << version.out;
  const RunResult keywords = RunRuvak(dir, {"--keywords"});
  EXPECT_EQ(keywords.status, 0);
  EXPECT_EQ(keywords.out, ReadWholeFile(SourceDir() + "/docs/keywords.md"));
  const RunResult unknown = RunRuvak(dir, {"--colour", "run.in"});
  EXPECT_EQ(unknown.status, kStatusUsage);
  EXPECT_NE(unknown.err.find("unknown option --colour"), std::string::npos) << unknown.err;
  // None of these is a run: nothing is written.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The options of the reading are kept for the workers' command line, which gives them
// back in the same form.
TEST(Options, ReadingOptionsReachTheWorkers) {
  // The words stay alive as long as the command lines that point into them.
  std::vector<std::vector<std::string>> kept;
  auto parse = [&kept](std::vector<std::string> words) {
    words.insert(words.begin(), "ruvak");
    kept.push_back(std::move(words));
    std::vector<char*> argv;
    for (std::string& word : kept.back()) argv.push_back(word.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  };
  const CommandLine line =
      parse({"--lenient", "--set", "ENERGY=20000", "--set=Tha=0", "--output", "e20", "run.in"});
  EXPECT_EQ(line.action, OptionAction::kRun);
  EXPECT_TRUE(line.reading.lenient);
  EXPECT_EQ(line.reading.overrides, (std::vector<std::string>{"ENERGY=20000", "Tha=0"}));
  EXPECT_EQ(line.reading.outputDir, "e20");
  ASSERT_EQ(line.arguments.size(), 2u);
  EXPECT_STREQ(line.arguments[1], "run.in");
  const std::vector<std::string> words = ReadingOptionWords(line.reading);
  EXPECT_EQ(words, (std::vector<std::string>{"--lenient", "--set", "ENERGY=20000", "--set", "Tha=0",
                                             "--output", "e20"}));
  std::vector<std::string> again = words;
  again.push_back("run.in");
  const CommandLine worker = parse(again);
  EXPECT_EQ(worker.reading.overrides, line.reading.overrides);
  EXPECT_EQ(worker.reading.outputDir, "e20");
  EXPECT_TRUE(ReadingOptionWords(ReadingOptions()).empty());
  // An option without its value is a usage error.
  for (const char* option : {"--set", "--output"}) {
    const CommandLine missing = parse({"run.in", option});
    EXPECT_EQ(missing.action, OptionAction::kUnknownOption) << option;
    EXPECT_EQ(missing.missingValue, option);
  }
}

// --check reads the file with the program's reader and reports without running; a run
// with --strict ends with the reader's input-error status on the same findings, before
// any table is built or worker started.
TEST(Options, CheckAndStrict) {
  const std::string typo =
      "Atom B 5 11.009 1480.0\nAtom Si 14 28.086 645.0\nEnergy 10000\nRareEvent 2\n"
      "NumberOfImplants 100\nTha 7,0\nPhi 22\n";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> out;  // pieces of standard output, in order
    std::vector<std::string> err;  // pieces of standard error
  } cases[] = {
      {"findings",
       typo,
       {"--check", "run.in"},
       kStatusCheckFindings,
       {"run.in:3: \"Energy\" is not a keyword and is skipped; did you mean ENERGY?\n",
        "run.in:6: reading stopped at the value of Tha: \"7,0\" is not a number",
        "; 1 keyword after it was never read\n",
        "run.in: simulation 1: RareEvent 2 has no effect with NumberOfImplants 100",
        // The input gives its layer no basis, which the run's set-up refuses.
        "run.in: XTal layer 1 has none: every layer needs at least one basis atom",
        "# run.in: 4 problems found\n"},
       {}},
      {"clean example",
       ReadWholeFile(SourceDir() + "/examples/boron_10keV_si100_7deg.in"),
       {"--check", "run.in"},
       0,
       {"# run.in: 0 problems found\n"},
       {}},
      {"unknown model", "Stopping[ Ours ]\n", {"--check", "run.in"}, 502 % 256, {}, {"Our"}},
      {"a stop with keywords after it",
       typo,
       {"run.in"},
       600 % 256,
       {},
       {"# Error: Input::ReadParameters, reading stopped at line 6 of run.in: the value of Tha "
        "is not a number: 7,0 (a decimal comma? write it with a point); the keywords after it "
        "would keep their defaults: Phi (line 7) (--lenient reads as before)\n"}},
      {"strict run",
       typo,
       {"--strict", "--lenient", "run.in"},
       600 % 256,
       {},
       {"run.in:3: \"Energy\" is not a keyword",
        "# Error: CheckInput, 4 findings in run.in (--strict)\n"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"), c.input);
    const RunResult result = RunRuvak(dir, c.arguments);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.out << result.err;
    size_t at = 0;
    for (const std::string& piece : c.out) {
      at = result.out.find(piece, at);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << piece << "\n" << result.out;
      if (at == std::string::npos) break;
    }
    for (const std::string& piece : c.err)
      EXPECT_NE(result.err.find(piece), std::string::npos) << c.name << ": " << piece << "\n"
                                                           << result.err;
    // A check leaves nothing behind; a strict run stops before any table or worker.
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tables"))) << c.name;
    if (c.arguments[0] == "--check") {
      EXPECT_FALSE(std::filesystem::exists(dir.File("Drun.in"))) << c.name;
    }
  }
}

}  // namespace
}  // namespace ruvak
