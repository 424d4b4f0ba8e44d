/*
 * Turns the records that master and slaves exchange into typed Packer calls and reads them back
 * with the matching Unpacker calls. Small helpers carry single values, the particle, histogram and
 * counter pairs build on them, and the group functions repeat those for several ions. No field
 * names travel, so both halves of a pair must make the same calls, with the same types and counts,
 * in the same order. Nothing is kept here between calls: the read position belongs to the
 * Unpacker. For a group the final lists must be unpacked first, since they set how many ions the
 * damage and counter messages fill.
 */
#include "driver/messages.h"

#include <algorithm>

namespace ruvak {

namespace {

// Scalars travel one call each: the receiver of a PVM message unpacks with the same calls.
void Byte(Packer& out, uint8_t value) {
  out.Bytes(&value, 1);
}
void Short(Packer& out, int16_t value) {
  out.Shorts(&value, 1);
}
void Int(Packer& out, int32_t value) {
  out.Ints(&value, 1);
}
void ULong(Packer& out, uint32_t value) {
  out.ULongs(&value, 1);
}
void Double(Packer& out, double value) {
  out.Doubles(&value, 1);
}
void Vector3(Packer& out, const Vector& v) {
  Double(out, v.x);
  Double(out, v.y);
  Double(out, v.z);
}

// The readers share the writers' names; the argument list, an Unpacker alone or a Packer and a
// value, picks the direction.
uint8_t Byte(Unpacker& in) {
  uint8_t value = 0;
  in.Bytes(&value, 1);
  return value;
}
int16_t Short(Unpacker& in) {
  int16_t value = 0;
  in.Shorts(&value, 1);
  return value;
}
int32_t Int(Unpacker& in) {
  int32_t value = 0;
  in.Ints(&value, 1);
  return value;
}
uint32_t ULong(Unpacker& in) {
  uint32_t value = 0;
  in.ULongs(&value, 1);
  return value;
}
double Double(Unpacker& in) {
  double value = 0.0;
  in.Doubles(&value, 1);
  return value;
}
// Three separate one-double calls, as on the packing side. A single Doubles call of three would
// not match them: MemoryMessage compares the count of every call and would find 1 where 3 is
// asked.
Vector Vector3(Unpacker& in) {
  Vector v;
  v.x = Double(in);
  v.y = Double(in);
  v.z = Double(in);
  return v;
}

}  // namespace

void PackStart(Packer& out, const StartMessage& start) {
  // Both seeds go in one call of two values, unlike the scalars below, so the receiver must also
  // take them with one call of two. In a MemoryMessage that is 5 + 8 = 13 bytes, against 18 for
  // two calls.
  const int32_t seeds[2] = {start.seed1, start.seed2};
  out.Ints(seeds, 2);
  out.Ints(&start.simulation, 1);
  out.Ints(&start.ownFeedback, 1);
}

StartMessage UnpackStart(Unpacker& in) {
  StartMessage start;
  int32_t seeds[2] = {0, 0};
  in.Ints(seeds, 2);
  start.seed1 = seeds[0];
  start.seed2 = seeds[1];
  in.Ints(&start.simulation, 1);
  in.Ints(&start.ownFeedback, 1);
  return start;
}

// PartnerEnergy goes before Status and PathLength before the two counts: the wire order
// differs from the record's.
void PackParticle(Packer& out, const Particle& particle) {
  // A record is 32 calls whatever its values. In a MemoryMessage these take 204 bytes of values
  // and 32 headers of 5 bytes, 364 bytes in all. A field added here needs its twin at the same
  // place in UnpackParticle.
  Byte(out, particle.element);
  Byte(out, particle.basis);
  Vector3(out, particle.R);
  Byte(out, particle.elementA);
  Byte(out, particle.elementB);
  Double(out, particle.fraction);
  Vector3(out, particle.Abs);
  Vector3(out, particle.Org);
  Vector3(out, particle.Dir);
  Double(out, particle.Energy);
  Double(out, particle.Ghi);
  Double(out, particle.ImpactParameter);
  Double(out, particle.PartnerEnergy);
  Int(out, particle.Status);
  Short(out, particle.DepthSplits);
  Short(out, particle.BackSplits);
  Double(out, particle.Weight);
  Double(out, particle.PathLength);
  ULong(out, particle.Collisions);
  ULong(out, particle.FreeFlights);
  Double(out, particle.BirthTime);
  Double(out, particle.Time);
  Double(out, particle.LateralMean);
  Double(out, particle.LateralMax);
}

Particle UnpackParticle(Unpacker& in) {
  Particle particle;
  // One statement per field fixes the order of the reads. As arguments of a single function call
  // they could be evaluated in another order and take each other's values.
  particle.element = Byte(in);
  particle.basis = Byte(in);
  particle.R = Vector3(in);
  particle.elementA = Byte(in);
  particle.elementB = Byte(in);
  particle.fraction = Double(in);
  particle.Abs = Vector3(in);
  particle.Org = Vector3(in);
  particle.Dir = Vector3(in);
  particle.Energy = Double(in);
  particle.Ghi = Double(in);
  particle.ImpactParameter = Double(in);
  particle.PartnerEnergy = Double(in);
  particle.Status = Int(in);
  particle.DepthSplits = Short(in);
  particle.BackSplits = Short(in);
  particle.Weight = Double(in);
  particle.PathLength = Double(in);
  particle.Collisions = ULong(in);
  particle.FreeFlights = ULong(in);
  particle.BirthTime = Double(in);
  particle.Time = Double(in);
  particle.LateralMean = Double(in);
  particle.LateralMax = Double(in);
  return particle;
}

void PackFinalList(Packer& out, const List<Particle>& finalList) {
  Int(out, finalList.NumberOfElements());
  for (const Particle& particle : finalList) PackParticle(out, particle);
}

void UnpackFinalList(Unpacker& in, List<Particle>& finalList) {
  // A count of zero or less adds nothing. Particles already in the list stay, so a caller that
  // wants this ion alone must pass an empty list.
  const int32_t count = Int(in);
  for (int32_t i = 0; i < count; ++i) finalList.Add(UnpackParticle(in));
}

void PackVarHist(Packer& out, const VarHist& histogram) {
  // The three floats are gathered in an array so that they travel as one call, whatever the layout
  // of VarHist; the bins follow as a second call.
  const float range[3] = {histogram.min, histogram.max, histogram.width};
  out.Floats(range, 3);
  out.Floats(histogram.values, kVarHistBins);
}

void UnpackVarHist(Unpacker& in, VarHist& histogram) {
  float range[3] = {0.0f, 0.0f, 0.0f};
  in.Floats(range, 3);
  histogram.min = range[0];
  histogram.max = range[1];
  histogram.width = range[2];
  in.Floats(histogram.values, kVarHistBins);
}

void PackDamageExchange(Packer& out, const VarHist& factor, const VarHist& increment) {
  PackVarHist(out, factor);
  PackVarHist(out, increment);
}

void UnpackDamageExchange(Unpacker& in, VarHist& factor, VarHist& increment) {
  UnpackVarHist(in, factor);
  UnpackVarHist(in, increment);
}

void PackSplitting(Packer& out, const Hist (&histograms)[kHistogramSlots]) {
  for (const Hist& hist : histograms) {
    Int(out, hist.Levels);
    // The whole array travels, not just the first Levels entries, so the length of the call is
    // fixed and the receiver need not trust Levels to read on.
    out.Doubles(hist.SplitDepths, kMaxSplitLevels);
    Double(out, hist.DepthMax);
    Double(out, hist.DepthMin);
  }
}

void UnpackSplitting(Unpacker& in, Hist (&histograms)[kHistogramSlots]) {
  for (Hist& hist : histograms) {
    // Only these four members are overwritten; whatever else the slot holds is left as it was.
    hist.Levels = Int(in);
    in.Doubles(hist.SplitDepths, kMaxSplitLevels);
    hist.DepthMax = Double(in);
    hist.DepthMin = Double(in);
  }
}

void PackIonCounters(Packer& out, const IonCounters& counters) {
  Double(out, counters.neighbourSum);
  Double(out, counters.simultaneousCollisions);
  Int(out, counters.rotations);
  Double(out, counters.kinchinPease);
  Double(out, counters.surviving);
}

IonCounters UnpackIonCounters(Unpacker& in) {
  IonCounters counters;
  counters.neighbourSum = Double(in);
  counters.simultaneousCollisions = Double(in);
  counters.rotations = Int(in);
  counters.kinchinPease = Double(in);
  counters.surviving = Double(in);
  return counters;
}

void PackGroupFinalLists(Packer& out, const std::vector<FollowedIon>& ions) {
  Int(out, static_cast<int32_t>(ions.size()));
  for (const FollowedIon& ion : ions) {
    // Each ion is written as PackFinalList would write it, a count and then the records, but from
    // a vector instead of a List. An ion without particles still sends its 0, which keeps the
    // later ions in place.
    Int(out, static_cast<int32_t>(ion.finalList.size()));
    for (const Particle& particle : ion.finalList) PackParticle(out, particle);
  }
}

void UnpackGroupFinalLists(Unpacker& in, std::vector<FollowedIon>& ions) {
  // A negative count is taken as 0. Cast to size_t unchanged, -1 would become the largest size
  // there is and the resize would fail.
  const int32_t count = std::max(Int(in), 0);
  ions.resize(static_cast<std::size_t>(count));
  for (FollowedIon& ion : ions) {
    const int32_t particles = std::max(Int(in), 0);
    // The resize keeps ions left from an earlier group along with their particles, so the old list
    // must be emptied before the new one is appended.
    ion.finalList.clear();
    for (int32_t i = 0; i < particles; ++i) ion.finalList.push_back(UnpackParticle(in));
  }
}

void PackGroupDamage(Packer& out, const std::vector<FollowedIon>& ions) {
  // No ion count is sent: the receiver loops over its own vector, which UnpackGroupFinalLists must
  // have sized from the same group.
  for (const FollowedIon& ion : ions) PackDamageExchange(out, ion.factor, ion.increment);
}

void UnpackGroupDamage(Unpacker& in, std::vector<FollowedIon>& ions) {
  for (FollowedIon& ion : ions) UnpackDamageExchange(in, ion.factor, ion.increment);
}

void PackGroupCounters(Packer& out, const std::vector<FollowedIon>& ions) {
  for (const FollowedIon& ion : ions) PackIonCounters(out, ion.counters);
}

void UnpackGroupCounters(Unpacker& in, std::vector<FollowedIon>& ions) {
  // Counters are matched to ions by position alone, so the vector must not be reordered or
  // shortened between unpacking the final lists and this call.
  for (FollowedIon& ion : ions) ion.counters = UnpackIonCounters(in);
}

}  // namespace ruvak
