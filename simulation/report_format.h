#pragma once
// Number format of the console reports. The per-ion lines are written in fixed notation
// with 4 digits; the first "Verbose" statistics report switches the stream to the general
// format for the rest of the process, per-ion lines of later simulations included. The
// switch is remembered on the stream itself.

#include <ios>
#include <ostream>

#include "core/constants.h"

namespace ruvak {

// Slot of the stream's private storage that says the general format is in force.
inline int GeneralFormatSlot() {
  static const int slot = std::ios_base::xalloc();
  return slot;
}

// Fixed notation with 4 digits, unless the general format has been switched on.
inline void UseIonLineFormat(std::ostream& out) {
  if (out.iword(GeneralFormatSlot()) == 0) out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(kOutputPrecision);
}

// The general format with 4 digits, from now on.
inline void UseGeneralFormat(std::ostream& out) {
  out.iword(GeneralFormatSlot()) = 1;
  out.unsetf(std::ios::floatfield);
  out.precision(kOutputPrecision);
}

}  // namespace ruvak
