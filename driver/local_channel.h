#pragma once
// The message channel without a PVM virtual machine: the master starts its slaves as child
// processes of its own on this machine, running the same program, each connected to it by
// a socket pair. Each message travels as a frame (int32 tag, uint32 length, then the
// MemoryMessage bytes) and carries the same values in the same order as over PVM. A slave
// that ends closes its socket, which the master reads as the end of that slave.

#include <iosfwd>
#include <memory>
#include <vector>

#include "driver/channel.h"
#include "driver/load_file.h"

namespace ruvak {

// Environment variable that makes a process a local slave: the number of the descriptor
// of its socket to the master.
inline constexpr char kLocalSlaveVariable[] = "RUVAK_SLAVE_FD";

// Starts the local slaves. With a "load" (`load` not null), the pairs that name this
// machine (IsThisMachine) start their processes here and the others are reported as
// needing a PVM virtual machine; without one, one slave per online processor. The lines
// are those of StartFromLoad. The slaves' standard input and output are /dev/null (the
// terminal's input is the master's, and their output would mix with the master's ion
// lines); their standard error is the master's.
std::unique_ptr<Channel> StartLocalSlaves(const std::vector<LoadEntry>* load,
                                          const SlaveCommand& command, std::ostream& out,
                                          std::ostream& err);

// A local slave's channel to its master, through descriptor `socket`.
std::unique_ptr<Channel> LocalParentChannel(int socket);

// Processors this process may run on (its affinity mask; at least 1).
int UsableProcessors();

}  // namespace ruvak
