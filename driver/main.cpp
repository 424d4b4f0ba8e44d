// The program's entry: decide the run mode and hand over to it.
#include "driver/run_modes.h"

int main(int argc, char** argv) {
  return ruvak::RunProgram(argc, argv);
}
