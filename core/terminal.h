#pragma once
// Whether a stream goes to a terminal: texts that redraw themselves in place (backspaces,
// carriage returns) are for a person watching, never for a file or a pipe.

namespace ruvak {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// From now on both streams count as pipes. An MPI launcher hands its ranks a pseudo-terminal
// even when its own output goes to a file, and forwards what they write line by line, so
// texts redrawn in place would only garble the job's output.
void TreatStandardStreamsAsPipes();

}  // namespace ruvak
