#include "transport/species.h"

namespace ruvak {

void SpeciesTable::Fill(const List<Atom>& atoms) {
  *this = SpeciesTable();
  int element = 0;
  for (const Atom& atom : atoms) {
    RUVAK_ASSERT(element < kMaxAtoms);
    ++element;
    Z[element] = atom.Z;
    W[element] = atom.W;
  }
}

}  // namespace ruvak
