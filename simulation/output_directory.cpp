#include "simulation/output_directory.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "config/input.h"
#include "core/error.h"
#include "core/log.h"
#include "core/result_file.h"

namespace ruvak {

namespace {

// The messages name the reading, where the directory used to be made: scripts match them.
constexpr char kWhere[] = "ReadInput";

// Created without a command interpreter, so no character of the name is special.
void MakeOutputDirectory(const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(name, error);
  if (error) {
    LogErr() << "# Warning: " << kWhere << ", Can't create the output directory " << name << " ("
             << error.message() << ")" << std::endl;
  }
}

// Two runs writing one directory would mix their profiles and echoes: the second one
// refuses before it writes anything.
void LockOutput(const std::string& directory) {
  if (LockOutputDirectory(directory)) return;
  Fail(kStatusOutputInUse, kWhere,
       "the output directory " + directory + " is in use by another run (lock " + directory + "/" +
           kOutputLockName + "); wait for it to end or run from another directory");
}

}  // namespace

void OpenOutputDirectory(const Settings& p) {
  MakeOutputDirectory(p.OutputDir);
  // A worker rewriting the echo in a shared directory would corrupt the master's copy.
  if (p.Slave) return;
  LockOutput(p.OutputDir);
  WriteParameterEcho(p.OutputDir + "/Parameters.out", p.ParameterEcho);
}

}  // namespace ruvak
