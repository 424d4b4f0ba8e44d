// Splitting of a simulation's dose into successive pieces, so that the damage left by
// each piece feeds back into the transport of the next.
#include <utility>

#include "config/settings.h"
#include "core/error.h"

namespace ruvak {

namespace {

// The first automatic piece, at/cm^2; every further one is ten times larger.
constexpr double kFirstDosePiece = 1e14;

// Appends the pieces of `s` to `pieces`. Explicit pieces are taken as given; the
// remainder goes in decades from 1e14 on, no piece larger than what is left. Only the
// last piece of a split has DoseSplitting off, which is how the joining of the pieces
// finds the end of a group.
void AppendPieces(Simulation s, List<Simulation>& pieces) {
  double remaining = s.Dose;
  // A dose below the first automatic piece is one piece, not an error.
  double automatic = kFirstDosePiece < remaining ? kFirstDosePiece : remaining;
  for (int i = 0; remaining > 0.0 && i < kMaxDosePieces; ++i) {
    double& piece = s.DoseDistribution[i];
    if (piece != 0.0) {
      remaining -= piece;
      automatic = remaining;
    } else {
      piece = automatic;
      remaining -= automatic;
      automatic *= 10.0;
      if (automatic > remaining) automatic = remaining;
    }
    if (remaining < 0.0) {
      FailRaw(kStatusDoseDistribution, "# Error: Dose distribution greater than specified Dose\n");
    }
    Simulation copy = s;
    copy.Dose = piece;
    copy.DoseSplitting = remaining == 0.0 ? 0 : 1;
    // The pieces of one dose build on each other's damage; only the first may start from
    // an undamaged target.
    if (i > 0) copy.UndamagedTarget = 0;
    pieces.Add(copy);
  }
}

}  // namespace

void SplitDoses(List<Simulation>& simulations) {
  List<Simulation> expanded;
  for (const Simulation& s : simulations) {
    if (s.DoseSplitting) {
      AppendPieces(s, expanded);
    } else {
      expanded.Add(s);
    }
  }
  simulations = std::move(expanded);
}

}  // namespace ruvak
