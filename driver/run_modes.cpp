#include "driver/run_modes.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "config/parameters.h"
#include "core/error.h"
#include "driver/backend.h"
#include "driver/parallel_run.h"

namespace ruvak {

volatile std::sig_atomic_t StopRequested = 0;

namespace {

constexpr char kInterruptMessage[] = "Exiting PVM processes: be patient\n";

int RunMaster(Parameters& p, int argc, char** argv, const ProcessRole& role, std::time_t start) {
  WriteBanner(std::cout);
  SetDefaults(p);
  ReadInput(p, argc, argv);
  if (DisplayRequested(argc, argv)) {
    ShowResults(p);
    return kStatusOk;
  }
  return RunMasterSimulations(p, argc, argv, role.backend, start);
}

}  // namespace

void OnInterrupt(int) {
  // Only async-signal-safe calls here.
  const ssize_t ignored = ::write(STDOUT_FILENO, kInterruptMessage, sizeof kInterruptMessage - 1);
  static_cast<void>(ignored);
  StopRequested = 1;
  std::signal(SIGINT, SIG_DFL);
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
  std::ofstream out(path, std::ios::app);
  out << " Elapsed time : ";
  out.width(8);
  out << seconds << " sec.\t\t" << inputFile << std::endl;
}

int RunProgram(int argc, char** argv) {
  // NullVector and UnitX are compile-time constants, set before main.
  Parameters& p = TheParameters();
  const std::time_t start = std::time(nullptr);
  StopRequested = 0;
  std::signal(SIGINT, OnInterrupt);
  // The role owns the backend's session, which this process leaves on returning.
  const ProcessRole role = FindProcessRole();
  if (role.IsSlave()) return RunSlaveProcess(p, argc, argv, role);
  return RunMaster(p, argc, argv, role, start);
}

}  // namespace ruvak
