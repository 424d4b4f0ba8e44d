#pragma once
// Whether the master writes one line per collected ion on standard output. Scripts and
// tests read those lines; on a terminal a status line that redraws itself replaces them.

namespace ruvak {

void ShowIonLines(bool shown);
bool IonLinesShown();

}  // namespace ruvak
