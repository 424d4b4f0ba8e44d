#pragma once
// Atomic number and mass of every element of the run, indexed by element number (1-based;
// slot 0 is "none"). The transport reads them at every collision, so they are copied out of
// the element list once instead of walking the list on the hot path.

#include "core/atom.h"
#include "core/constants.h"
#include "core/list.h"

namespace ruvak {

struct SpeciesTable {
  double Z[kMaxAtoms + 1] = {};  // atomic numbers
  double W[kMaxAtoms + 1] = {};  // masses in amu

  // Copies Z and W of every element of `atoms` (at most kMaxAtoms) into slots 1, 2, ...
  void Fill(const List<Atom>& atoms);
};

}  // namespace ruvak
