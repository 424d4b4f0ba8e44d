#include "config/simulation.h"

#include <ostream>

namespace ruvak {

namespace {

void LineEnd(std::ostream& out) {
  out.put('\n');
}

void WriteProjectiles(std::ostream& out, const Simulation& s) {
  if (s.Projectiles[0] != 0) {
    out << "Implanted atoms ";
    for (int i = 0; i < kMaxProjectiles; ++i) {
      out << s.Projectiles[i];
      if (i + 1 < kMaxProjectiles) out << ", ";
    }
  } else {
    out << "Implanted atom = " << s.ImplantedAtom;
  }
  LineEnd(out);
}

void WriteDoseSplitting(std::ostream& out, const Simulation& s) {
  out << "DoseSplitting  ";
  if (s.DoseSplitting) {
    out << "On";
    LineEnd(out);
    out << "DoseDistribution = ";
    for (double piece : s.DoseDistribution) {
      if (piece != 0.0) out << piece << ",";
    }
    out << "0.0";
  } else {
    out << "Off";
  }
  LineEnd(out);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Simulation& s) {
  WriteProjectiles(out, s);
  out << "Energy         = " << s.ENERGY << " eV";
  LineEnd(out);
  if (s.Miller != 0) {
    out << "DIR            = " << s.DIR;
  } else {
    out << "Tha, Phi       = " << s.Tha << ", " << s.Phi;
  }
  out << "\t";
  out << "Divergency     = " << s.Divergence;
  LineEnd(out);
  out << "Implants       = " << s.NumberOfImplants << "\t\t";
  out << "Dose           = " << s.Dose << "at/cm^2";
  LineEnd(out);
  WriteDoseSplitting(out, s);
  out << "Temperature    = " << s.Temperature << "\t\t";
  out << "Rare Event     = " << s.RareEvent;
  LineEnd(out);
  out << "RS0            = ";
  for (double value : s.RS0) out << value << ",";
  out << "0.0";
  LineEnd(out);
  // Shown only when set, so that the echo of the inputs without it stays as it was.
  if (s.UndamagedTarget != 0) {
    out << "Undamaged target = On";
    LineEnd(out);
  }
  LineEnd(out);
  return out;
}

}  // namespace ruvak
