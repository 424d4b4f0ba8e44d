#include "driver/options.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "config/input_check.h"
#include "config/keyword_docs.h"
#include "core/error.h"
#include "driver/run_modes.h"
#include "report/summary_json.h"
#include "simulation/parameters.h"

namespace ruvak {

namespace {

OptionAction ActionOf(const char* option) {
  if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0)
    return OptionAction::kHelp;
  if (std::strcmp(option, "--version") == 0) return OptionAction::kVersion;
  if (std::strcmp(option, "--keywords") == 0) return OptionAction::kKeywords;
  if (std::strcmp(option, "--check") == 0) return OptionAction::kCheck;
  return OptionAction::kUnknownOption;
}

// The check reads the file with the program's reader, which writes nothing.
std::vector<InputFinding> ReadAndCheck(Parameters& p, const std::string& inputFile) {
  // A worker's reading: no parameter echo is written. The reading of earlier versions, so
  // that a value that stops it or a unit word after a number is listed with the other
  // findings instead of ending the check.
  p.Slave = 1;
  p.Reading.lenient = true;
  SetDefaults(p);
  std::string name = inputFile;
  char* arguments[] = {const_cast<char*>("ruvak"), name.data(), nullptr};
  ReadInput(p, 2, arguments);
  // A model name that matches no model ends the check with its own message and status.
  StoppingSelection models;
  SelectModel(p.Stopping, p.Ionization, models);
  return CheckReadInput(p);
}

}  // namespace

std::vector<InputFinding> FindInputProblems(const std::string& inputFile,
                                            const TableFolders& folders) {
  std::vector<InputFinding> findings = ScanInputFile(inputFile, KeywordTable());
  const auto p = std::make_unique<Parameters>();
  p->Folders = folders;
  const std::vector<InputFinding> read = ReadAndCheck(*p, inputFile);
  findings.insert(findings.end(), read.begin(), read.end());
  return findings;
}

TableFolders TableFoldersFromEnvironment() {
  return TableFoldersNamed(std::getenv("TABLES3DDIR"), std::getenv("EDTDIR"));
}

namespace {

int CheckOnly(const CommandLine& line) {
  if (line.arguments.size() < 2) {
    WriteUsage(std::cerr);
    return kStatusUsage;
  }
  const std::string inputFile = line.arguments[1];
  const std::vector<InputFinding> findings =
      FindInputProblems(inputFile, TableFoldersFromEnvironment());
  WriteFindings(std::cout, inputFile, findings);
  return findings.empty() ? kStatusOk : kStatusCheckFindings;
}

// The value of `name` given as "name value" (the next word, which i then passes) or as
// "name=value"; nullptr when argv[i] is not that option or its value is missing.
const char* OptionValue(const char* name, int argc, char** argv, int& i) {
  const size_t length = std::strlen(name);
  if (std::strncmp(argv[i], name, length) != 0) return nullptr;
  if (argv[i][length] == '=') return argv[i] + length + 1;
  if (argv[i][length] != '\0' || i + 1 >= argc) return nullptr;
  return argv[++i];
}

bool IsOptionWithValue(const char* word) {
  return std::strcmp(word, "--set") == 0 || std::strcmp(word, "--output") == 0;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  if (argc > 0) line.arguments.push_back(argv[0]);
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    char* word = argv[i];
    const bool option = std::strncmp(word, "--", 2) == 0 || std::strcmp(word, "-h") == 0;
    if (optionsEnd || !option) {
      line.arguments.push_back(word);
    } else if (std::strcmp(word, "--") == 0) {
      optionsEnd = true;
    } else if (std::strcmp(word, "--strict") == 0) {
      line.strict = true;
    } else if (std::strcmp(word, "--lenient") == 0) {
      line.reading.lenient = true;
    } else if (const char* value = OptionValue("--set", argc, argv, i)) {
      line.reading.overrides.push_back(value);
    } else if (const char* value = OptionValue("--output", argc, argv, i)) {
      line.reading.outputDir = value;
    } else if (IsOptionWithValue(word)) {
      if (line.missingValue.empty()) line.missingValue = word;
      if (line.action == OptionAction::kRun) line.action = OptionAction::kUnknownOption;
    } else {
      const OptionAction action = ActionOf(word);
      if (action == OptionAction::kUnknownOption && line.unknown.empty()) line.unknown = word;
      // The first option that asks for something other than a run decides.
      if (line.action == OptionAction::kRun) line.action = action;
    }
  }
  return line;
}

std::vector<std::string> ReadingOptionWords(const ReadingOptions& reading) {
  std::vector<std::string> words;
  if (reading.lenient) words.push_back("--lenient");
  for (const std::string& assignment : reading.overrides) {
    words.push_back("--set");
    words.push_back(assignment);
  }
  if (!reading.outputDir.empty()) {
    words.push_back("--output");
    words.push_back(reading.outputDir);
  }
  return words;
}

void WriteUsage(std::ostream& out) {
  out << "Usage: ruvak [--strict] [--lenient] [--set KEYWORD=VALUE]... [--output DIR]\n"
      << "             input-file [display-flag]\n"
      << "       ruvak --check input-file | --keywords | --help | --version\n";
}

void WriteHelp(std::ostream& out) {
  WriteUsage(out);
  out << "\n"
      << "Monte Carlo simulation of ion implantation. Results go to the directory D<input-file>\n"
      << "(its base name); the per-ion lines and the reports go to standard output.\n"
      << "\n"
      << "Arguments:\n"
      << "  input-file        keyword input file (see docs/keywords.md or --keywords)\n"
      << "  display-flag      not 0: replay the profiles of an earlier run in gnuplot\n"
      << "\n"
      << "Options:\n"
      << "  --check           check the input file and exit: misspelt keywords (with line\n"
      << "                    numbers), reading stopped early, rare-event splitting that\n"
      << "                    cannot happen, missing tables, values the run cannot use\n"
      << "  --strict          run, but end with status 600 when the input check finds\n"
      << "                    anything (a normal run only reports the findings)\n"
      << "  --lenient         read the input as earlier versions did: a value that is not a\n"
      << "                    number stops the reading with a warning even when keywords\n"
      << "                    follow, and a unit word after a number is not looked at\n"
      << "  --set KEYWORD=VALUE  set a keyword over the input file's value, in every\n"
      << "                    simulation (repeatable; recorded in Parameters.out and\n"
      << "                    summary.json), for example --set ENERGY=20000\n"
      << "  --output DIR      write the results into DIR instead of D<input-file>\n"
      << "  --keywords        print the keyword reference (Markdown) and exit\n"
      << "  --help, -h        print this help and exit\n"
      << "  --version         print the version and the source revision and exit\n"
      << "  --                end of options\n"
      << "\n"
      << "Environment:\n"
      << "  TABLES3DDIR       directory of the cached nuclear, stopping and screening\n"
      << "                    tables (default ./Tables/)\n"
      << "  EDTDIR            directory of the electron density tables (default ./Tables/);\n"
      << "                    the radial densities N<Z>.den are also found beside the\n"
      << "                    program (source tree Tables/ or installed share/ruvak/)\n"
      << "  PVM_TMP           directory of a running PVM daemon; without a daemon the\n"
      << "                    workers run as processes of this machine\n"
      << "\n"
      << "Exit statuses (the shell sees them modulo 256):\n"
      << "  0                 normal end, or a clean --check\n"
      << "  2                 unknown option\n"
      << "  3                 --check found something (listed on standard output)\n"
      << "  -1 (255)          no worker could be started, or every worker ended early\n"
      << "  300 (44)          a file that must be read cannot be opened, or no input file\n"
      << "  301 (45)          a result or table file cannot be written\n"
      << "  302 (46)          memory cannot be allocated\n"
      << "  401-407 (145-151) limits of the simulation (crystal, splitting levels, 3-D\n"
      << "                    histogram, atoms, no layer at a depth, dose piece, energy)\n"
      << "  500-503 (244-247) inconsistent configuration (orientation, dose distribution,\n"
      << "                    stopping or ionization model name)\n"
      << "  600-602 (88-90)   malformed input (600 also: --strict with findings)\n";
}

void WriteVersion(std::ostream& out) {
  out << "ruvak " << kProgramVersion << " (revision " << SourceRevision() << ")\n";
}

int RunOption(const CommandLine& line) {
  switch (line.action) {
    case OptionAction::kHelp:
      WriteHelp(std::cout);
      return kStatusOk;
    case OptionAction::kVersion:
      WriteVersion(std::cout);
      return kStatusOk;
    case OptionAction::kKeywords:
      std::cout << KeywordReference();
      return kStatusOk;
    case OptionAction::kCheck:
      return CheckOnly(line);
    case OptionAction::kUnknownOption:
      if (!line.missingValue.empty()) {
        std::cerr << "ruvak: option " << line.missingValue << " needs a value\n";
      } else {
        std::cerr << "ruvak: unknown option " << line.unknown << "\n";
      }
      WriteUsage(std::cerr);
      return kStatusUsage;
    case OptionAction::kRun:
      break;
  }
  return kStatusOk;
}

void CheckInputBeforeRun(const Settings& settings, const std::string& inputFile, bool strict) {
  std::vector<InputFinding> findings = ScanInputFile(inputFile, KeywordTable());
  const std::vector<InputFinding> read = CheckReadInput(settings);
  findings.insert(findings.end(), read.begin(), read.end());
  if (findings.empty()) return;
  WriteFindings(std::cerr, inputFile, findings);
  if (strict) {
    Fail(kStatusMalformedInput, "CheckInput",
         std::to_string(findings.size()) + " findings in " + inputFile + " (--strict)");
  }
}

}  // namespace ruvak
