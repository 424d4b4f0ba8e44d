#pragma once
// Local (impact-parameter dependent) electronic energy loss in a close nuclear encounter,
// after Firsov: while the electron clouds of the two atoms overlap, electrons crossing the
// plane between the nuclei carry momentum from one atom to the other. The friction
// coefficient F(d) at internuclear distance d is tabulated once per element pair and
// cached on disk; the loss of one collision sums F times a velocity factor along the
// incoming and the outgoing straight legs.

#include <memory>
#include <string>

#include "core/constants.h"
#include "core/table_files.h"
#include "core/vector.h"
#include "physics/screening_table.h"

namespace ruvak {

class Inel {
 public:
  // Firsov friction coefficient F at internuclear distance d (Angstrom) of the pair of
  // atomic numbers za, zb (either order, 1 .. 102), in J s / m^2: F times a velocity in m/s
  // is a force in N. The first call for a pair reads its table from the cache or builds it.
  double FFF(double d, double za, double zb) { return Pair(za, zb).At(d); }

  // The friction of one pair, its table looked up once for many distances.
  class PairFriction {
   public:
    PairFriction(Inel& inel, double big, double small)
        : inel_(&inel), table_(inel.PairTable(big, small)), big_(big), small_(small) {}
    double At(double d) const {
      const double u = d * kPerGridStep;
      if (u >= 0.0 && u < kInelGridSize - 1) {
        // The entries sit at 0.001 + 0.015 i but are read as if they sat at 0.015 i.
        const int j = static_cast<int>(u);
        return table_[j] + (table_[j + 1] - table_[j]) * (u - j);
      }
      return inel_->Beyond(d, big_, small_);
    }

   private:
    static constexpr double kPerGridStep = 1.0 / kInelGridStep;
    Inel* inel_;
    const double* table_;
    double big_, small_;
  };
  PairFriction Pair(double za, double zb) {
    const bool ordered = za >= zb;
    return PairFriction(*this, ordered ? za : zb, ordered ? zb : za);
  }

  // Name of the cache file of a pair: "InelLocal_14_05.dat" for silicon and boron (larger
  // atomic number first).
  static std::string FileName(int za, int zb);
  // Where the cache files are (TableFolders::tables); set before the first pair is used.
  void SetFolder(const std::string& folder) { folder_ = folder; }

 private:
  using Table = std::unique_ptr<double[]>;

  const double* PairTable(double big, double small) {
    const int b = static_cast<int>(big);
    const int s = static_cast<int>(small);
    if (s >= 1 && b <= kInelMaxAtomicNumber && tables_[b][s]) return tables_[b][s].get();
    return SetUp(b, s);
  }
  // Reads or generates the table of the pair (big >= small); cold path.
  const double* SetUp(int big, int small);
  void Generate(double* table, int big, int small);
  // F computed from its definition, for distances beyond the table.
  double Beyond(double d, double big, double small);
  // Makes `screening_` hold the universal function of the pair.
  void UseScreeningOf(int big, int small);
  // Firsov's integral of phi^2(x)/x from the reduced distance x0 outwards.
  double FirsovIntegral(double x0) const;
  double Firsov(double d, double big, double small) const;

  Table tables_[kInelMaxAtomicNumber + 1][kInelMaxAtomicNumber + 1];
  SSF screening_;  // universal screening, whatever the pair's "SpecificPotential"
  std::string folder_ = kDefaultTableFolder;
  int screening_big_ = 0;
  int screening_small_ = 0;
};

// Local electronic energy loss in eV of one collision. The moving atom (atomic number z1,
// mass m1 in amu) starts the incoming leg at p0 with direction dir_in and energy e_start,
// ending it with e_end; both legs have length `length` (Angstrom). The target atom
// (atomic number z2) moves from t0 to t1 during the incoming leg and then along dir_rec
// (any length); the moving atom leaves along dir_out.
double LocalLoss(Inel& inel, double z1, double m1, const Vector& p0, const Vector& dir_in,
                 double e_start, double e_end, double length, double z2, const Vector& t0,
                 const Vector& t1, const Vector& dir_rec, const Vector& dir_out);

}  // namespace ruvak
