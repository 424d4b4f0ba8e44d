#pragma once
// The command line beyond "input-file [display-flag]": options for people (--help,
// --version, --keywords, --check) and --strict for runs. Options begin with "--"; what
// remains is the argument list the run reads, and the list its workers are started with.

#include <iosfwd>
#include <string>
#include <vector>

#include "config/input_check.h"
#include "config/settings.h"

namespace ruvak {

// Statuses of the options, outside the table of the run's statuses.
inline constexpr int kStatusUsage = 2;          // an unknown option
inline constexpr int kStatusCheckFindings = 3;  // --check found something to look at

enum class OptionAction { kRun, kHelp, kVersion, kKeywords, kCheck, kUnknownOption };

struct CommandLine {
  OptionAction action = OptionAction::kRun;
  bool strict = false;           // a finding of the input check is an input error
  ReadingOptions reading;        // --lenient, --set, --output: the workers get them too
  std::string missingValue;      // an option given without its value
  std::vector<char*> arguments;  // program name, then the words that are not options
  std::string unknown;           // the unknown option
};

CommandLine ParseCommandLine(int argc, char** argv);

void WriteUsage(std::ostream& out);
void WriteHelp(std::ostream& out);
void WriteVersion(std::ostream& out);

// --help, --version, --keywords, --check and unknown options; returns the exit status.
int RunOption(const CommandLine& line);

// What --check finds in `inputFile`: misspelt keywords, an early end of the reading, then
// the checks of what was read, with the tables in `folders`. Writes nothing.
std::vector<InputFinding> FindInputProblems(const std::string& inputFile,
                                            const TableFolders& folders);

// The table folders the user named in TABLES3DDIR and EDTDIR: the program's entry reads
// them once and hands them to the run.
TableFolders TableFoldersFromEnvironment();

// The options of `reading` as command-line words, for the workers' command line.
std::vector<std::string> ReadingOptionWords(const ReadingOptions& reading);

// Before a run starts its workers: the input check of `inputFile` on standard error when
// it finds something; with `strict`, a finding ends the run with status 600.
void CheckInputBeforeRun(const Settings& settings, const std::string& inputFile, bool strict);

}  // namespace ruvak
