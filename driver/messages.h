#pragma once
// What travels between the master and its slaves, packed once for every channel.
//
// Per ion, slave -> master:
//   kTagFinalList       int32 n, then n particle records (PackParticle) in list order;
//   kTagDamageExchange  the factor and the increment histogram of the damage exchange, each
//                       float x3 (min, max, width) then float x100 (bins);
//   kTagIonCounters     the transport statistics the ion added in the slave (IonCounters).
// Per ion, master -> that slave:
//   kTagSplitting       for every histogram slot 0..kHistogramSlots-1: int32 Levels,
//                       double x20 SplitDepths, double DepthMax, double DepthMin;
//   kTagAccumulatedDamage  the accumulated damage histogram, float x3 then float x100.
// Once per slave, master -> slave:
//   kTagStart           int32 x2 seeds, int32 simulation index (from 0).
//
// With "IonBatch" K > 1 a slave follows K ions before it sends, and the three messages
// carry a group of m ions (m = K) instead of one; the master answers once per group:
//   kTagFinalList       int32 m, then m final lists (each int32 n and n particle records);
//   kTagDamageExchange  m damage exchanges, one per ion, in the order of the final lists;
//   kTagIonCounters     m IonCounters, in the same order.
// Each ion keeps its own damage exchange so that the master merges the damage of exactly
// the ions it collects. With K = 1 the messages are the single-ion ones above.

#include <cstdint>
#include <vector>

#include "core/atom.h"
#include "core/list.h"
#include "driver/channel.h"
#include "simulation/histograms.h"
#include "simulation/varhst.h"

namespace ruvak {

struct StartMessage {
  int32_t seed1 = 0;
  int32_t seed2 = 0;
  int32_t simulation = 0;  // index in the expanded simulation list, from 0
  // A master's only slave follows this many ions (> 0) without waiting for an answer after
  // each, working out itself the damage the answer would carry; 0: it waits for the answer.
  int32_t ownFeedback = 0;
};
void PackStart(Packer& out, const StartMessage& start);
StartMessage UnpackStart(Unpacker& in);

// One particle record: element, basis (bytes); R x, y, z (one double each); elementA,
// elementB (bytes); fraction, Abs, Org, Dir, Energy, Ghi, ImpactParameter (thirteen
// doubles, one call each); PartnerEnergy (double); Status (int); DepthSplits, BackSplits
// (shorts); Weight, PathLength (doubles); Collisions, FreeFlights (ulongs); BirthTime,
// Time, LateralMean, LateralMax (doubles, one call each).
void PackParticle(Packer& out, const Particle& particle);
Particle UnpackParticle(Unpacker& in);

// The finished particles of one ion; UnpackFinalList appends them to `finalList`.
void PackFinalList(Packer& out, const List<Particle>& finalList);
void UnpackFinalList(Unpacker& in, List<Particle>& finalList);

void PackVarHist(Packer& out, const VarHist& histogram);
void UnpackVarHist(Unpacker& in, VarHist& histogram);

// The damage exchange of one ion: the factor histogram, then the increment histogram.
void PackDamageExchange(Packer& out, const VarHist& factor, const VarHist& increment);
void UnpackDamageExchange(Unpacker& in, VarHist& factor, VarHist& increment);

// The splitting data of every histogram slot, replaced in `histograms` on unpacking (the
// points and profiles are the master's alone).
void PackSplitting(Packer& out, const Hist (&histograms)[kHistogramSlots]);
void UnpackSplitting(Unpacker& in, Hist (&histograms)[kHistogramSlots]);

// The statistics of the transport that a slave's ion adds to the master's report and
// result files. Wire: double neighbourSum, double simultaneousCollisions, int32 rotations,
// double kinchinPease, double surviving (counts travel as doubles, exact to 2^53).
struct IonCounters {
  double neighbourSum = 0.0;            // partners of the ion's collision steps ("NSimMean")
  double simultaneousCollisions = 0.0;  // offered partners dropped as just hit
  int32_t rotations = 0;                // re-orientations of the crystal during steps
  double kinchinPease = 0.0;            // Kinchin-Pease defects ("Sigma_0")
  double surviving = 0.0;               // surviving defects ("DDBC_1D.dat")
};
void PackIonCounters(Packer& out, const IonCounters& counters);
IonCounters UnpackIonCounters(Unpacker& in);

// One ion followed by a slave, as a group of ions carries it.
struct FollowedIon {
  std::vector<Particle> finalList;
  VarHist factor;  // the ion's damage exchange
  VarHist increment;
  IonCounters counters;
};

// The three messages of a group of ions; each Unpack resizes or fills `ions` in order
// (UnpackGroupFinalLists sets the number of ions, the other two fill as many).
void PackGroupFinalLists(Packer& out, const std::vector<FollowedIon>& ions);
void UnpackGroupFinalLists(Unpacker& in, std::vector<FollowedIon>& ions);
void PackGroupDamage(Packer& out, const std::vector<FollowedIon>& ions);
void UnpackGroupDamage(Unpacker& in, std::vector<FollowedIon>& ions);
void PackGroupCounters(Packer& out, const std::vector<FollowedIon>& ions);
void UnpackGroupCounters(Unpacker& in, std::vector<FollowedIon>& ions);

}  // namespace ruvak
