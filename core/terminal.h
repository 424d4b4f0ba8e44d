#pragma once
// Whether a stream goes to a terminal: texts that redraw themselves in place (backspaces,
// carriage returns) are for a person watching, never for a file or a pipe.

namespace ruvak {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

}  // namespace ruvak
