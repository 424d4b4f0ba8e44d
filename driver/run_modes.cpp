#include "driver/run_modes.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/result_file.h"
#include "core/terminal.h"
#include "driver/backend.h"
#include "driver/channel.h"
#include "driver/options.h"
#include "driver/parallel_run.h"
#include "report/join.h"
#include "report/run_report.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"

namespace ruvak {

volatile std::sig_atomic_t StopRequested = 0;

namespace {

constexpr char kInterruptMessage[] = "Exiting PVM processes: be patient\n";

// The result files of a run besides its profiles, by the way their names begin and end. A
// rerun that collects no ion writes none of them: those of the run before would stay, and
// its summary would list them as its own when both started in the same second.
// "Amorph1D.dat" stays: an input may name it as the damage its run starts from.
void RemoveEarlierResults(const std::string& outputDir) {
  namespace fs = std::filesystem;
  const std::pair<const char*, const char*> results[] = {
      {"profile_", ".csv"},   {"profile_", ".png"},     {"profile_", ".svg"},
      {"PearsonIV_", ".dat"}, {"Ion.", ".histo3D.bin"}, {"damage_", ".csv"},
      {"summary.json", ""},   {"profile2d_", ".csv"},   {"profile2d_", ".png"},
      {"profile2d_", ".svg"}, {"lateral_", ".csv"}};
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(outputDir, error)) {
    const std::string name = entry.path().filename().string();
    for (const auto& [start, end] : results) {
      if (!name.starts_with(start) || !name.ends_with(end)) continue;
      std::error_code failed;
      fs::remove(entry.path(), failed);
      break;
    }
  }
}

int RunMaster(Parameters& p, int argc, char** argv, const ProcessRole& role, std::time_t start,
              bool strict) {
  WriteBanner(std::cout);
  SetDefaults(p);
  ReadInput(p, argc, argv);
  OpenOutputDirectory(p);
  if (DisplayRequested(argc, argv)) {
    ShowResults(p);
    return kStatusOk;
  }
  CheckInputBeforeRun(p, argv[1], strict);
  // Profiles an earlier run left (also of simulations this input no longer has) would be
  // joined and shown as this run's, and its other results listed in this run's summary.
  RemoveEarlierProfiles(p.OutputDir, p.HSTFile);
  RemoveEarlierResults(p.OutputDir);
  SlaveCommand command = OwnSlaveCommand(argc, argv);
  // The workers read the input as the master does.
  const std::vector<std::string> options = ReadingOptionWords(p.Reading);
  command.arguments.insert(command.arguments.begin(), options.begin(), options.end());
  // Static storage, as the record's: a run that ends through exit (a failure) still closes
  // its gnuplot windows after their last plot.
  static RunReport report;
  return RunMasterSimulations(p, report, argc, argv, role.backend, start, command);
}

int Finished(const ProcessRole& role, int status) {
  return role.session != nullptr ? role.session->Finish(status) : status;
}

}  // namespace

void OnInterrupt(int) {
  // Only async-signal-safe calls here.
  const ssize_t ignored = ::write(STDOUT_FILENO, kInterruptMessage, sizeof kInterruptMessage - 1);
  static_cast<void>(ignored);
  StopRequested = 1;
  // A second request, of either kind, ends the process at once.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void WriteBanner(std::ostream& out) {
  out << "\n"
      << "[RUVAK] "
      << "RUVAK (PVM Parallel version)"
      << " (Version 2003.10.13)"
      << " DAMAGE1D"
      << "\n\n";
}

bool DisplayRequested(int argc, char** argv) {
  return argc >= 3 && std::atoi(argv[2]) != 0;
}

void AppendTotalTime(const char* path, double seconds, const char* inputFile) {
  std::ostringstream out;
  out << " Elapsed time : ";
  out.width(8);
  out << seconds << " sec.\t\t" << inputFile << "\n";
  AppendResultFile(path, out.str(), "AppendTotalTime");
}

namespace {

// Runs `body`; an error it throws ends the process as a failing run always has: its text
// on standard error (and, from a worker, to its master), its status. The process ends here,
// at once, without leaving the scopes the error passed (a backend's session among them).
template <class Body>
int EndingOnError(Body body) {
  try {
    return body();
  } catch (const Error& error) {
    std::exit(ReportError(error));
  }
}

int RunRole(Parameters& p, int argc, char** argv, std::time_t start, bool strict) {
  // The role owns the backend's session, which this process leaves on returning.
  const ProcessRole role = FindProcessRole();
  StartMessageLinesOnTheirOwnLine();
  return Finished(role, EndingOnError([&] {
                    if (role.IsSlave()) return RunSlaveProcess(p, argc, argv, role);
                    // Batch schedulers ask a job to end with SIGTERM: the master ends as after an
                    // interrupt, with what it has collected written. A slave keeps the default
                    // action, by which its master stops it.
                    std::signal(SIGTERM, OnInterrupt);
                    return RunMaster(p, argc, argv, role, start, strict);
                  }));
}

int RunCommandLine(int argc, char** argv) {
  // Options are taken out here, so the run and its workers see "input-file [display-flag]".
  CommandLine line = ParseCommandLine(argc, argv);
  if (line.action != OptionAction::kRun) return RunOption(line);
  // A person who types the program's name alone learns how to call it; the message of the
  // missing input file stays the only text a script sees.
  if (line.arguments.size() < 2 && StandardErrorIsTerminal()) WriteUsage(std::cerr);
  argc = static_cast<int>(line.arguments.size());
  line.arguments.push_back(nullptr);
  argv = line.arguments.data();
  // NullVector and UnitX are compile-time constants, set before main.
  // Static storage: the record is large, and a run that ends through exit (a failure)
  // still destroys it, which closes its gnuplot pipes after the last plot.
  static Parameters p;
  p.Reading = line.reading;
  p.Folders = TableFoldersFromEnvironment();
  const std::time_t start = std::time(nullptr);
  StopRequested = 0;
  std::signal(SIGINT, OnInterrupt);
  return RunRole(p, argc, argv, start, line.strict);
}

}  // namespace

int RunProgram(int argc, char** argv) {
  return EndingOnError([&] { return RunCommandLine(argc, argv); });
}

}  // namespace ruvak
