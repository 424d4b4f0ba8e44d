#include "driver/run_preparation.h"

#include <vector>

#include "config/parameters.h"
#include "config/table_preparation.h"
#include "driver/load_file.h"

namespace ruvak {

bool WorkersMayStart(Backend backend) {
  if (backend == Backend::kMpi) return true;
  const bool overPvm = backend == Backend::kPvm;
  std::vector<LoadEntry> load;
  if (!ReadLoadFile("load", load)) return !overPvm;
  for (const LoadEntry& entry : load) {
    if (entry.count > 0 && (overPvm || IsThisMachine(entry.host))) return true;
  }
  return false;
}

void PrepareTablesForWorkers(Parameters& p, Backend backend) {
  if (WorkersMayStart(backend)) PrepareTables(p);
}

}  // namespace ruvak
