#include <filesystem>
#include <system_error>

#include "driver/channel.h"

namespace ruvak {

// A slave is started by absolute path: PVM would look a bare or relative name up from its
// daemon's directory, not from the master's.
SlaveCommand OwnSlaveCommand(int argc, char** argv) {
  SlaveCommand command;
  std::error_code error;
  command.program = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || command.program.empty())
    command.program = std::filesystem::absolute(argc > 0 ? argv[0] : "ruvak", error).string();
  for (int i = 1; i < argc; ++i) command.arguments.push_back(argv[i]);
  return command;
}

}  // namespace ruvak
