// The master's collection of one simulation, against scripted slaves: seeds, the count of
// ions, the answers, slaves that end, interrupts, and what the slaves' messages add to the
// master's damage profile and statistics.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "driver/memory_message.h"
#include "driver/messages.h"
#include "driver/parallel_run.h"
#include "driver/run_modes.h"
#include "report/run_report.h"
#include "simulation/histograms.h"
#include "simulation/run_fixture.h"
#include "simulation/setup.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::SimulationAt;
using run_test::WorkingDirectory;

// What a scripted slave sends with each ion.
struct ScriptedIon {
  double depth = 10.0;  // Angstrom, one implanted ion
  VarHist factor;       // the damage exchange
  VarHist increment;
  IonCounters counters;
};

struct ScriptedPeer {
  std::deque<ScriptedIon> ions;
  int diesAfterTag1 = -1;  // ends after sending tag 1 of its ion number n (from 0)
  int sent = 0;
  bool alive = true;
  std::vector<int> answers;  // tags received from the master, in order
  StartMessage start;
};

// Slaves that send their scripted ions in turn, one at a time, as real slaves would.
class ScriptedChannel : public Channel {
 public:
  explicit ScriptedChannel(int peers, bool stopEndsSlaves = true)
      : peers_(peers), stopEndsSlaves_(stopEndsSlaves) {}
  bool StopEndsSlaves() const override { return stopEndsSlaves_; }

  int Peers() const override { return static_cast<int>(peers_.size()); }
  bool Alive(int peer) const override { return peers_[peer].alive; }
  Packer& NewMessage() override {
    out_.Clear();
    return out_;
  }
  void Send(int peer, int tag) override {
    ScriptedPeer& p = peers_[peer];
    p.answers.push_back(tag);
    if (tag == kTagStart) {
      MemoryMessage start;
      start.Assign(out_.Data());
      p.start = UnpackStart(start);
    }
    if (tag == kTagAccumulatedDamage) {
      MemoryMessage damage;
      damage.Assign(out_.Data());
      UnpackVarHist(damage, lastAccumulated);
      waiting_ = -1;
    }
  }
  int Receive(int peer, int tag) override {
    if (peer == kAnyPeer) return ReceiveIon(tag);
    ScriptedPeer& p = peers_[peer];
    if (!p.alive) {
      waiting_ = -1;
      return kPeerGone;
    }
    const ScriptedIon& ion = p.ions.front();
    in_.Clear();
    if (tag == kTagDamageExchange) {
      PackDamageExchange(in_, ion.factor, ion.increment);
    } else {
      EXPECT_EQ(tag, kTagIonCounters);
      PackIonCounters(in_, ion.counters);
      p.ions.pop_front();
    }
    return peer;
  }
  Unpacker& Received() override { return in_; }
  void StopPeers() override {
    stopped = true;
    for (ScriptedPeer& p : peers_) p.alive = false;
  }

  ScriptedPeer& peer(int n) { return peers_[n]; }
  bool stopped = false;
  VarHist lastAccumulated;

 private:
  int ReceiveIon(int tag) {
    EXPECT_EQ(tag, kTagFinalList);
    // Only a slave that feeds its damage back itself goes on without an answer.
    EXPECT_TRUE(waiting_ == -1 || peers_[waiting_].start.ownFeedback > 0)
        << "a new ion before the last one was answered";
    for (int i = 1; i <= Peers(); ++i) {
      const int n = (last_ + i) % Peers();
      ScriptedPeer& p = peers_[n];
      if (!p.alive || p.ions.empty()) continue;
      List<Particle> final_list;
      Particle ion;
      ion.element = 1;
      ion.Status = kImplantedIon;
      ion.Abs = Vector(p.ions.front().depth, 0.0, 0.0);
      final_list.Add(ion);
      in_.Clear();
      PackFinalList(in_, final_list);
      if (p.sent++ == p.diesAfterTag1) p.alive = false;
      last_ = n;
      waiting_ = n;
      return n;
    }
    return kPeerGone;
  }

  std::vector<ScriptedPeer> peers_;
  bool stopEndsSlaves_;
  MemoryMessage out_;
  MemoryMessage in_;
  int last_ = -1;
  int waiting_ = -1;
};

class MasterTest : public ::testing::Test {
 protected:
  void SetUp() override { run_test::SharedTables({5, 14}); }
  void TearDown() override { StopRequested = 0; }

  // A master set up for its first simulation of `implants` ions.
  std::unique_ptr<Parameters> Master(int implants, const std::string& keywords = "") {
    auto p = ReadRun(std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal +
                     "NumberOfImplants " + std::to_string(implants) + "\n" + keywords);
    std::string program = "ruvak", input = "run.in";
    char* argv[] = {program.data(), input.data(), nullptr};
    CapturedCout quiet;
    SetUpRun(*p, 2, argv, IonWork::kCollects);
    SetUpSimulation(*p, SimulationAt(*p, 0), 0);
    return p;
  }

  CollectionEnd Collect(Parameters& p, ScriptedChannel& channel) {
    CapturedCout quiet;
    RunReport report;
    return CollectFromSlaves(p, report, channel, 0);
  }

  static void Script(ScriptedChannel& channel, int peer, int ions) {
    for (int i = 0; i < ions; ++i) channel.peer(peer).ions.push_back(ScriptedIon{});
  }

  WorkingDirectory directory_;
};

// Every slave gets two seeds of the master's generator, in start order, and the index.
TEST_F(MasterTest, SeedsComeFromTheMastersGenerator) {
  auto p = Master(1);
  ScriptedChannel channel(4);
  for (int peer = 0; peer < 4; ++peer) Script(channel, peer, 1);
  RandomState generator = p->Random;
  Collect(*p, channel);
  for (int peer = 0; peer < 4; ++peer) {
    const StartMessage& start = channel.peer(peer).start;
    EXPECT_EQ(start.seed1, DrawSeed(generator)) << peer;
    EXPECT_EQ(start.seed2, DrawSeed(generator)) << peer;
    for (int seed : {start.seed1, start.seed2}) {
      EXPECT_GE(seed, 0);
      EXPECT_LT(seed, 30000);
    }
    EXPECT_EQ(start.simulation, 0);
  }
}

// Exactly "NumberOfImplants" ions are collected, each answered (splitting depths, then
// the accumulated damage) to the slave that sent it; the others' ions are left. A single
// slave gets the damage profile once, after its start, and no answers.
TEST_F(MasterTest, CollectsExactlyTheNumberOfImplants) {
  struct Case {
    int implants;
    int slaves;
  } cases[] = {{1, 4}, {5, 3}, {7, 1}};
  for (const Case& c : cases) {
    auto p = Master(c.implants);
    ScriptedChannel channel(c.slaves);
    for (int peer = 0; peer < c.slaves; ++peer) Script(channel, peer, c.implants + 2);
    EXPECT_EQ(Collect(*p, channel), CollectionEnd::kComplete) << c.implants;
    EXPECT_EQ(p->Counters.IonCounter, static_cast<uint32_t>(c.implants + 1));
    EXPECT_EQ(p->Histograms[1].Points.NumberOfElements(), c.implants);
    int answered = 0;
    if (c.slaves == 1) {
      EXPECT_EQ(channel.peer(0).answers, (std::vector<int>{kTagStart, kTagAccumulatedDamage}));
      continue;
    }
    for (int peer = 0; peer < c.slaves; ++peer) {
      const std::vector<int>& tags = channel.peer(peer).answers;
      ASSERT_FALSE(tags.empty());
      EXPECT_EQ(tags.front(), kTagStart);
      for (std::size_t i = 1; i < tags.size(); i += 2) {
        EXPECT_EQ(tags[i], kTagSplitting);
        ASSERT_LT(i + 1, tags.size());
        EXPECT_EQ(tags[i + 1], kTagAccumulatedDamage);
        ++answered;
      }
    }
    EXPECT_EQ(answered, c.implants);
  }
}

// A slave that ends between the messages of an ion takes that ion with it; the others go
// on. When every slave has ended the collection says so with what it has.
TEST_F(MasterTest, SlavesThatEnd) {
  auto p = Master(100);
  ScriptedChannel channel(2);
  Script(channel, 0, 5);
  Script(channel, 1, 3);
  channel.peer(0).diesAfterTag1 = 2;  // its third ion never arrives whole
  EXPECT_EQ(Collect(*p, channel), CollectionEnd::kSlavesEnded);
  EXPECT_EQ(p->Counters.IonCounter, 1u + 2u + 3u);
  EXPECT_EQ(p->Histograms[1].Points.NumberOfElements(), 5);
}

TEST_F(MasterTest, InterruptStopsTheSlavesAfterTheIon) {
  auto p = Master(100);
  ScriptedChannel channel(2);
  Script(channel, 0, 5);
  Script(channel, 1, 5);
  StopRequested = 1;
  EXPECT_EQ(Collect(*p, channel), CollectionEnd::kInterrupted);
  EXPECT_TRUE(channel.stopped);
  EXPECT_EQ(p->Counters.IonCounter, 2u);
}

// Each ion's damage is applied as accumulated <- accumulated * factor + increment, and the
// result goes back to the slave; "Amorph1D.dat" is rewritten every 100 merged ions. (The
// values stay below the amorphization density, where a bin saturates.)
TEST_F(MasterTest, DamageExchangeIsMergedAndSentBack) {
  auto p = Master(100);
  ScriptedChannel channel(2);  // the second has no ions, but makes the first wait for answers
  double expected[kVarHistBins] = {};
  for (int i = 0; i < 100; ++i) {
    ScriptedIon ion;
    for (int bin = 0; bin < kVarHistBins; ++bin) {
      ion.factor.values[bin] = 1.0f - 1e-3f * static_cast<float>(bin % 7);
      ion.increment.values[bin] = 1e-7f * static_cast<float>(i + bin);
      expected[bin] = expected[bin] * ion.factor.values[bin] + ion.increment.values[bin];
    }
    channel.peer(0).ions.push_back(ion);
  }
  const std::string amorph = p->OutputDir + "/Amorph1D.dat";
  ScriptedChannel first(1);
  for (int i = 0; i < 99; ++i) first.peer(0).ions.push_back(channel.peer(0).ions[i]);
  p->NumberOfImplants = 99;
  Collect(*p, first);
  EXPECT_FALSE(std::filesystem::exists(amorph)) << "written before 100 merges";

  auto q = Master(100);
  Collect(*q, channel);
  EXPECT_TRUE(std::filesystem::exists(amorph));
  for (int bin = 0; bin < kVarHistBins; ++bin) {
    EXPECT_NEAR(q->Damage.accumulated.values[bin], expected[bin], 1e-6 * expected[bin] + 1e-12)
        << bin;
    EXPECT_EQ(channel.lastAccumulated.values[bin], q->Damage.accumulated.values[bin]) << bin;
    EXPECT_EQ(q->Damage.factor.values[bin], 1.0f);
    EXPECT_EQ(q->Damage.increment.values[bin], 0.0f);
  }
}

// Only a master's single slave, with no projectile that splits and a channel whose stop
// ends it at once, follows its ions without answers: it is told how many the simulation
// needs and gets the profile the master merges its damage into.
TEST_F(MasterTest, OnlyASingleSlaveWithoutSplittingFeedsItsDamageBackItself) {
  struct Case {
    const char* keywords;
    int slaves;
    bool stopEndsSlaves;
    int ownFeedback;  // of every slave's start message
  } cases[] = {
      {"", 1, true, 9}, {"", 2, true, 0}, {"RareEvent 2\n", 1, true, 0}, {"", 1, false, 0}};
  for (const Case& c : cases) {
    auto p = Master(9, c.keywords);
    p->Damage.accumulated.values[3] = 0.25f;
    const VarHist profile = p->Damage.accumulated;
    ScriptedChannel channel(c.slaves, c.stopEndsSlaves);
    for (int peer = 0; peer < c.slaves; ++peer) Script(channel, peer, 9);
    EXPECT_EQ(Collect(*p, channel), CollectionEnd::kComplete) << c.keywords << c.slaves;
    for (int peer = 0; peer < c.slaves; ++peer)
      EXPECT_EQ(channel.peer(peer).start.ownFeedback, c.ownFeedback) << c.keywords << c.slaves;
    if (c.ownFeedback > 0) {
      EXPECT_EQ(std::memcmp(&channel.lastAccumulated, &profile, sizeof profile), 0);
    }
  }
}

// The slaves' transport statistics reach the master's report and result files.
TEST_F(MasterTest, IonCountersReachTheMaster) {
  const int n = 6;
  auto p = Master(n);
  ScriptedChannel channel(2);
  for (int i = 0; i < n; ++i) {
    ScriptedIon ion;
    ion.counters = IonCounters{2.0, 3.0, 1, 0.5, 0.25 * (i + 1)};
    channel.peer(i % 2).ions.push_back(ion);
  }
  const int64_t simultaneous = p->Transport.SimultaneousCollisions;
  Collect(*p, channel);
  EXPECT_EQ(static_cast<double>(p->Transport.NeighbourSum), 2.0 * n);
  EXPECT_EQ(p->Transport.SimultaneousCollisions - simultaneous, 3 * n);
  EXPECT_EQ(p->Counters.Rotations, static_cast<uint32_t>(n));
  // Each ion's surviving defects are one line of DDBC_1D.dat, in the order collected.
  std::istringstream lines(testing::ReadWholeFile(p->OutputDir + "/DDBC_1D.dat"));
  double sum = 0.0, value = 0.0;
  int count = 0;
  while (lines >> value) {
    sum += value;
    ++count;
  }
  EXPECT_EQ(count, n);
  EXPECT_DOUBLE_EQ(sum, 0.25 * n * (n + 1) / 2);
  // The Kinchin-Pease events enter the running damage cross-section (a path is needed).
  EXPECT_EQ(p->Damage.kpTotal, 0.0);
}

}  // namespace
}  // namespace ruvak
