#include "simulation/ion_lines.h"

namespace ruvak {

namespace {

bool ionLinesShown = true;

}  // namespace

void ShowIonLines(bool shown) {
  ionLinesShown = shown;
}

bool IonLinesShown() {
  return ionLinesShown;
}

}  // namespace ruvak
