#pragma once
// The message channel over PVM: the slaves are tasks of a PVM virtual machine, started by
// pvm_spawn on the hosts of "load", and the messages are PVM messages in the default
// (XDR) encoding. The PVM daemon reports every task that ends, so a slave that dies is
// noticed, and so is a master that dies by its slaves.

#include <iosfwd>
#include <memory>
#include <vector>

#include "driver/channel.h"
#include "driver/load_file.h"

namespace ruvak {

// Environment variable that tells a PVM slave the master's working directory: PVM starts
// tasks in its daemon's directory, where a relative input path would not be found.
inline constexpr char kMasterDirectoryVariable[] = "RUVAK_MASTER_DIR";

// Master side only: starts the slaves of `load` (StartFromLoad) with `command`, each on its
// named host, with the master's TABLES3DDIR, EDTDIR and working directory exported to them.
// This process must already be enrolled as a PVM task (JoinPvm).
std::unique_ptr<Channel> SpawnPvmSlaves(const std::vector<LoadEntry>& load,
                                        const SlaveCommand& command, std::ostream& out,
                                        std::ostream& err);

// A slave's channel to its master, task `parent`.
std::unique_ptr<Channel> PvmParentChannel(int parent);

// In a PVM slave: moves to the master's working directory when it exists on this host.
void EnterMasterDirectory();

// The text written to standard error when pvm_spawn started nothing, by PVM error code.
std::string SpawnErrorText(int code, const std::string& program);

}  // namespace ruvak
