#include "driver/run_modes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

// After <cstdio>: pvm3.h declares its FILE* functions only when stdio is known.
#include <pvm3.h>

#include "config/parameters.h"
#include "core/error.h"
#include "simulation/join.h"
#include "simulation/single_process.h"

namespace ruvak {

volatile std::sig_atomic_t StopRequested = 0;

namespace {

constexpr char kInterruptMessage[] = "Exiting PVM processes: be patient\n";

int RunSlave(Parameters& p, int argc, char** argv) {
  p.Slave = 1;
  SetDefaults(p);
  ReadInput(p, argc, argv);
  // The slave's set-up, its start message from the master and its loop of ions follow
  // here once the transport exists; until then the slave leaves PVM after reading.
  pvm_exit();
  return kStatusOk;
}

int RunMaster(Parameters& p, int argc, char** argv, const ProcessRole& role, std::time_t start) {
  WriteBanner(std::cout);
  SetDefaults(p);
  ReadInput(p, argc, argv);
  if (DisplayRequested(argc, argv)) {
    // Replaying an earlier run's profiles needs the result files of the simulation loop;
    // until they exist the display mode ends after reading.
    if (role.enrolled) pvm_exit();
    return kStatusOk;
  }
  // Until the runs over workers replace it, the master follows its ions itself.
  std::cout << "# No slaves started: every simulation runs in this process" << std::endl;
  const int simulationsRun = RunSimulationsInProcess(p, argc, argv, /*pipes=*/1, &StopRequested);
  if (role.enrolled) pvm_exit();
  JoinSplitting(JoinRunOf(p, simulationsRun));
  AppendTotalTime("Total_time", std::difftime(std::time(nullptr), start), argv[1]);
  return kStatusOk;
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
  const ProcessRole role = FindProcessRole();
  if (role.IsSlave()) return RunSlave(p, argc, argv);
  return RunMaster(p, argc, argv, role, start);
}

}  // namespace ruvak
