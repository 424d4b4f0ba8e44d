#pragma once
// Keywords set on the command line (--set KEYWORD=VALUE): a sweep over energies, tilts or
// doses runs one input file with a different value each time, without editing it.

#include <string>

namespace ruvak {

struct Settings;

// Applies every "KEYWORD=VALUE" of p.Reading.overrides, in order, after the file has been
// read and before the doses are split: a keyword of the simulation block in every
// simulation, any other keyword once for the run (as if it stood last in the file). A
// layer keyword, a list that appends (Atom, XTal) or a separator cannot be set so; these,
// a word that is not a keyword and a value the reader cannot take end the process with
// status 600.
void ApplyCommandLineSettings(Settings& p);

// The lines the parameter echo ends with: every setting of the command line, or nothing.
std::string CommandLineSettingsNote(const Settings& p);

}  // namespace ruvak
