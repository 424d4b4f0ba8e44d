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

// What a message to standard error begins with: on a terminal a carriage return and an
// erase to the end of the line, so that a message written while the master's status line
// stands there replaces it and keeps a line of its own (the status line is drawn again
// below it); elsewhere nothing.
const char* MessageLineStart();

// Every line written to std::cerr from now on begins with MessageLineStart(). For the
// master and its local workers, which share the terminal the status line is drawn on.
void StartMessageLinesOnTheirOwnLine();

}  // namespace ruvak
