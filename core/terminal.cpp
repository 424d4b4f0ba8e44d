#include "core/terminal.h"

#include <unistd.h>

namespace ruvak {

namespace {
bool streamsArePipes = false;
}  // namespace

bool StandardOutputIsTerminal() {
  return !streamsArePipes && ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
  return !streamsArePipes && ::isatty(STDERR_FILENO) == 1;
}

void TreatStandardStreamsAsPipes() {
  streamsArePipes = true;
}

}  // namespace ruvak
