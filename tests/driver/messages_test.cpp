// The messages between master and slaves: every record survives the trip unchanged, and
// the packing calls come in the order and with the types the other end unpacks.

#include "driver/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/memory_message.h"

namespace ruvak {
namespace {

// Records the packing calls as "type x count".
class CallLog : public Packer {
 public:
  void Bytes(const uint8_t*, int n) override { Log("byte", n); }
  void Shorts(const int16_t*, int n) override { Log("short", n); }
  void Ints(const int32_t*, int n) override { Log("int", n); }
  void ULongs(const uint32_t*, int n) override { Log("ulong", n); }
  void Floats(const float*, int n) override { Log("float", n); }
  void Doubles(const double*, int n) override { Log("double", n); }
  std::vector<std::string> calls;

 private:
  void Log(const char* type, int n) {
    calls.push_back(std::string(type) + "x" + std::to_string(n));
  }
};

std::vector<std::string> Repeat(const std::string& call, int times) {
  return std::vector<std::string>(times, call);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A particle whose every field holds a value distinguishable from the others and from the
// defaults, with the edges of the narrow types.
Particle SampleParticle(int seed) {
  Particle p;
  p.element = static_cast<uint8_t>(10 - seed);
  p.basis = 7;
  p.R = Vector(1.5 + seed, -2.25, 3.125);
  p.elementA = 2;
  p.elementB = 255;
  p.fraction = 0.375;
  p.Abs = Vector(-1e-300, 4e300, 17.0 + seed);
  p.Org = Vector(0.1, 0.2, 0.3);
  p.Dir = Vector(0.6, -0.8, 0.0);
  p.Energy = 12345.678;
  p.Ghi = 0.1000108;
  p.ImpactParameter = 0.4;
  p.Status = kIonNotFollowed;
  p.PartnerEnergy = -3.5;
  p.DepthSplits = 32767;
  p.BackSplits = -32768;
  p.Weight = 1.0 / 1024.0;
  p.Collisions = 0xFFFFFFFFu;
  p.FreeFlights = 50u + static_cast<uint32_t>(seed);
  p.PathLength = 987.5;
  p.BirthTime = 1e-15;
  p.Time = 2.5e-13;
  p.LateralMean = 8.25;
  p.LateralMax = 16.5;
  return p;
}

void ExpectSameParticle(const Particle& a, const Particle& b) {
  EXPECT_EQ(a.element, b.element);
  EXPECT_EQ(a.basis, b.basis);
  EXPECT_EQ(a.R, b.R);
  EXPECT_EQ(a.elementA, b.elementA);
  EXPECT_EQ(a.elementB, b.elementB);
  EXPECT_EQ(a.fraction, b.fraction);
  EXPECT_EQ(a.Abs, b.Abs);
  EXPECT_EQ(a.Org, b.Org);
  EXPECT_EQ(a.Dir, b.Dir);
  EXPECT_EQ(a.Energy, b.Energy);
  EXPECT_EQ(a.Ghi, b.Ghi);
  EXPECT_EQ(a.ImpactParameter, b.ImpactParameter);
  EXPECT_EQ(a.Status, b.Status);
  EXPECT_EQ(a.PartnerEnergy, b.PartnerEnergy);
  EXPECT_EQ(a.DepthSplits, b.DepthSplits);
  EXPECT_EQ(a.BackSplits, b.BackSplits);
  EXPECT_EQ(a.Weight, b.Weight);
  EXPECT_EQ(a.Collisions, b.Collisions);
  EXPECT_EQ(a.FreeFlights, b.FreeFlights);
  EXPECT_EQ(a.PathLength, b.PathLength);
  EXPECT_EQ(a.BirthTime, b.BirthTime);
  EXPECT_EQ(a.Time, b.Time);
  EXPECT_EQ(a.LateralMean, b.LateralMean);
  EXPECT_EQ(a.LateralMax, b.LateralMax);
}

// The wire layout every implementation of the exchange agrees on.
TEST(Messages, PackingOrderAndTypes) {
  const auto d1 = Repeat("doublex1", 1);
  const std::vector<std::string> particle = Join({
      Repeat("bytex1", 2),     // element, basis
      Repeat("doublex1", 3),   // R
      Repeat("bytex1", 2),     // elementA, elementB
      Repeat("doublex1", 13),  // fraction, Abs, Org, Dir, Energy, Ghi, ImpactParameter
      d1,                      // PartnerEnergy before Status
      {"intx1"},               // Status
      Repeat("shortx1", 2),    // DepthSplits, BackSplits
      Repeat("doublex1", 2),   // Weight, PathLength before the counts
      Repeat("ulongx1", 2),    // Collisions, FreeFlights
      Repeat("doublex1", 4),   // BirthTime, Time, LateralMean, LateralMax
  });
  const std::vector<std::string> histogram = {"floatx3", "floatx100"};
  const std::vector<std::string> split = {"intx1", "doublex20", "doublex1", "doublex1"};

  struct Case {
    const char* message;
    void (*pack)(Packer&);
    std::vector<std::string> calls;
  } cases[] = {
      {"start",
       [](Packer& out) {
         PackStart(out, StartMessage{1, 2, 3, 4});
       },
       {"intx2", "intx1", "intx1"}},
      {"final list of two",
       [](Packer& out) {
         List<Particle> list;
         list.Add(SampleParticle(0));
         list.Add(SampleParticle(1));
         PackFinalList(out, list);
       },
       Join({{"intx1"}, particle, particle})},
      {"damage exchange",
       [](Packer& out) {
         VarHist factor, increment;
         PackDamageExchange(out, factor, increment);
       },
       Join({histogram, histogram})},
      {"accumulated damage",
       [](Packer& out) {
         VarHist accumulated;
         PackVarHist(out, accumulated);
       },
       histogram},
      {"splitting",
       [](Packer& out) {
         Hist histograms[kHistogramSlots];
         PackSplitting(out, histograms);
       },
       [&] {
         std::vector<std::string> all;
         for (int slot = 0; slot < kHistogramSlots; ++slot) all = Join({all, split});
         return all;
       }()},
      {"ion counters",
       [](Packer& out) { PackIonCounters(out, IonCounters{}); },
       {"doublex1", "doublex1", "intx1", "doublex1", "doublex1"}},
  };
  for (const Case& c : cases) {
    CallLog log;
    c.pack(log);
    EXPECT_EQ(log.calls, c.calls) << c.message;
  }
}

TEST(Messages, FinalListRoundTripKeepsEveryFieldAndTheOrder) {
  List<Particle> sent;
  for (int i = 0; i < 3; ++i) sent.Add(SampleParticle(i));
  MemoryMessage message;
  PackFinalList(message, sent);
  MemoryMessage received;
  received.Assign(message.Data());
  List<Particle> list;
  list.Add(SampleParticle(9));  // unpacking appends
  UnpackFinalList(received, list);
  EXPECT_TRUE(received.FullyRead());
  ASSERT_EQ(list.NumberOfElements(), 4);
  int i = -1;
  for (const Particle& p : list) {
    ExpectSameParticle(p, SampleParticle(i < 0 ? 9 : i));
    ++i;
  }
}

TEST(Messages, EmptyFinalList) {
  List<Particle> sent, list;
  MemoryMessage message;
  PackFinalList(message, sent);
  UnpackFinalList(message, list);
  EXPECT_TRUE(message.FullyRead());
  EXPECT_EQ(list.NumberOfElements(), 0);
}

TEST(Messages, StartDamageAndCountersRoundTrip) {
  MemoryMessage message;
  PackStart(message, StartMessage{29999, 0, 7, 1000});
  VarHist factor, increment;
  factor.Fill(0.5f);
  factor.min = 0.0f;
  factor.max = 123.0f;
  factor.width = 1.23f;
  increment.values[99] = 1e-30f;
  PackDamageExchange(message, factor, increment);
  const IonCounters counters{12345.0, 9007199254740992.0, 17, 0.125, 3e-9};
  PackIonCounters(message, counters);

  const StartMessage start = UnpackStart(message);
  EXPECT_EQ(start.seed1, 29999);
  EXPECT_EQ(start.seed2, 0);
  EXPECT_EQ(start.simulation, 7);
  EXPECT_EQ(start.ownFeedback, 1000);
  VarHist f, inc;
  UnpackDamageExchange(message, f, inc);
  EXPECT_EQ(std::memcmp(&f, &factor, sizeof f), 0);
  EXPECT_EQ(std::memcmp(&inc, &increment, sizeof inc), 0);
  const IonCounters back = UnpackIonCounters(message);
  EXPECT_EQ(back.neighbourSum, counters.neighbourSum);
  EXPECT_EQ(back.simultaneousCollisions, counters.simultaneousCollisions);
  EXPECT_EQ(back.rotations, counters.rotations);
  EXPECT_EQ(back.kinchinPease, counters.kinchinPease);
  EXPECT_EQ(back.surviving, counters.surviving);
  EXPECT_TRUE(message.FullyRead());
}

// A group of ions: each ion's final list (an empty one included), its own damage exchange
// and its counters come back in the group's order, and each message is read to its end.
TEST(Messages, IonGroupRoundTrip) {
  std::vector<FollowedIon> sent(3);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < i; ++j) sent[i].finalList.push_back(SampleParticle(10 * i + j));
    sent[i].factor.Fill(1.0f - 0.25f * i);
    sent[i].increment.values[i] = 1e-3f * (i + 1);
    sent[i].counters = IonCounters{1.0 * i, 2.0 * i, i, 0.5 * i, 0.25 * i};
  }
  MemoryMessage lists, damage, counters;
  PackGroupFinalLists(lists, sent);
  PackGroupDamage(damage, sent);
  PackGroupCounters(counters, sent);
  std::vector<FollowedIon> back(7);  // unpacking sets the number of ions
  UnpackGroupFinalLists(lists, back);
  UnpackGroupDamage(damage, back);
  UnpackGroupCounters(counters, back);
  EXPECT_TRUE(lists.FullyRead());
  EXPECT_TRUE(damage.FullyRead());
  EXPECT_TRUE(counters.FullyRead());
  ASSERT_EQ(back.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(back[i].finalList.size(), static_cast<std::size_t>(i));
    for (int j = 0; j < i; ++j)
      ExpectSameParticle(back[i].finalList[j], SampleParticle(10 * i + j));
    EXPECT_EQ(std::memcmp(&back[i].factor, &sent[i].factor, sizeof(VarHist)), 0);
    EXPECT_EQ(std::memcmp(&back[i].increment, &sent[i].increment, sizeof(VarHist)), 0);
    EXPECT_EQ(back[i].counters.rotations, i);
    EXPECT_EQ(back[i].counters.surviving, 0.25 * i);
  }
}

// The splitting data replace the slave's, slot by slot; the master's points stay its own.
TEST(Messages, SplittingReplacesOnlyTheSplittingFields) {
  static Hist master[kHistogramSlots];
  static Hist slave[kHistogramSlots];
  for (int slot = 0; slot < kHistogramSlots; ++slot) {
    master[slot].Levels = slot;
    for (int level = 0; level < kMaxSplitLevels; ++level)
      master[slot].SplitDepths[level] = 100.0 * slot + level;
    master[slot].DepthMax = 1000.0 + slot;
    master[slot].DepthMin = -1.0 * slot;
    slave[slot].AddPoint(1.0, 2.0, 3.0);
  }
  MemoryMessage message;
  PackSplitting(message, master);
  UnpackSplitting(message, slave);
  EXPECT_TRUE(message.FullyRead());
  for (int slot = 0; slot < kHistogramSlots; ++slot) {
    EXPECT_EQ(slave[slot].Levels, slot);
    EXPECT_EQ(slave[slot].SplitDepths[kMaxSplitLevels - 1], 100.0 * slot + kMaxSplitLevels - 1);
    EXPECT_EQ(slave[slot].DepthMax, 1000.0 + slot);
    EXPECT_EQ(slave[slot].DepthMin, -1.0 * slot);
    EXPECT_EQ(slave[slot].Points.NumberOfElements(), 1);
  }
}

// An unpacking call that does not match the packed one is a programming error.
TEST(MessagesDeathTest, MismatchedUnpackingIsCaught) {
  EXPECT_DEATH(
      {
        MemoryMessage message;
        PackStart(message, StartMessage{1, 2, 3});
        double wrong[2];
        message.Doubles(wrong, 2);
      },
      "memory_message");
}

}  // namespace
}  // namespace ruvak
