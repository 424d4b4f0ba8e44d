#pragma once
// The slave side and the master side of the channel tests, the same for every channel: a
// child (this test program started again as a slave) serves ions in one of a few ways, and
// the master collects them as the real master does, tag 1 then tag 5 of the same slave.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/channel.h"
#include "driver/messages.h"

namespace ruvak::channel_test {

// What a child does, chosen by the master in the simulation field of the start message;
// the first seed is the child's peer number, the second a count of ions.
enum ChildMode : int32_t {
  kServeIons = 0,      // sends each ion as tags 1 and 5 and waits for the answer (tag 2)
  kDieAtOnce = 1,      // ends without a word
  kOutOfOrder = 2,     // sends tag 5 before tag 1
  kWaitForever = 3,    // waits for answers that never come
  kStopMidIon = 4,     // sends tag 1 of its first ion, then stops itself (SIGSTOP)
  kLargeIon = 5,       // sends a tag 1 of kLargeIonValues values 0, 1, ... and a tag 5 {7}
  kGroupLeftOpen = 6,  // as kLargeIon, in a group it never ends before waiting for the answer
};

// Values of the kLargeIon message: several times what the socket holds or one read takes.
inline constexpr int kLargeIonValues = 100000;

inline void SendInts(Channel& channel, int tag, std::vector<int32_t> values) {
  Packer& out = channel.NewMessage();
  out.Ints(values.data(), static_cast<int>(values.size()));
  channel.Send(0, tag);
}

inline std::vector<int32_t> ReceivedInts(Channel& channel, int count) {
  std::vector<int32_t> values(count);
  channel.Received().Ints(values.data(), count);
  return values;
}

// The child's part, once its channel to the master is open.
inline void Serve(Channel& channel) {
  ASSERT_EQ(channel.Receive(0, kTagStart), 0);
  const StartMessage start = UnpackStart(channel.Received());
  switch (start.simulation) {
    case kServeIons:
      for (int ion = 0; ion < start.seed2; ++ion) {
        // An ion's messages go together, as a real slave sends them.
        channel.BeginGroup();
        SendInts(channel, kTagFinalList, {start.seed1, ion});
        SendInts(channel, kTagDamageExchange, {ion});
        channel.EndGroup();
        if (channel.Receive(0, kTagSplitting) == kPeerGone) break;
      }
      break;
    case kDieAtOnce:
      std::_Exit(3);
    case kOutOfOrder:
      SendInts(channel, kTagDamageExchange, {start.seed1, 100});
      SendInts(channel, kTagFinalList, {start.seed1, 0});
      channel.Receive(0, kTagSplitting);
      break;
    case kLargeIon:
    case kGroupLeftOpen: {
      // What is held back in an open group goes out when the sender starts to wait.
      if (start.simulation == kGroupLeftOpen) channel.BeginGroup();
      std::vector<int32_t> values(kLargeIonValues);
      for (int k = 0; k < kLargeIonValues; ++k) values[k] = k;
      SendInts(channel, kTagFinalList, values);
      SendInts(channel, kTagDamageExchange, {7});
      channel.Receive(0, kTagSplitting);
      break;
    }
    case kStopMidIon:
      SendInts(channel, kTagFinalList, {start.seed1, 0});
      std::raise(SIGSTOP);
      break;
    case kWaitForever:
      while (channel.Receive(0, kTagSplitting) != kPeerGone) {
      }
      break;
  }
}

// Collects ions (tag 1 then tag 5 of the same slave, answered with tag 2) until no slave is
// left; returns the ions collected per peer, checking that each came in order.
inline std::vector<int> CollectUntilAllEnded(Channel& channel) {
  std::vector<int> ions(channel.Peers(), 0);
  for (;;) {
    const int peer = channel.Receive(kAnyPeer, kTagFinalList);
    if (peer == kPeerGone) break;
    const std::vector<int32_t> final_list = ReceivedInts(channel, 2);
    EXPECT_EQ(final_list[0], peer);
    EXPECT_EQ(final_list[1], ions[peer]);
    if (channel.Receive(peer, kTagDamageExchange) == kPeerGone) continue;
    EXPECT_EQ(ReceivedInts(channel, 1)[0], ions[peer]);
    ++ions[peer];
    channel.BeginGroup();
    channel.NewMessage();
    channel.Send(peer, kTagSplitting);
    channel.EndGroup();
  }
  return ions;
}

// The slave of peer 0 stopped itself in the middle of an ion (kStopMidIon): the master has
// ended it as unresponsive. The other slave's own end may be seen first.
inline void ExpectStoppedSlaveKilled(Channel& channel) {
  const std::vector<WorkerEnd> ends = channel.TakeEnds();
  const auto stopped =
      std::find_if(ends.begin(), ends.end(), [](const WorkerEnd& end) { return end.peer == 0; });
  ASSERT_NE(stopped, ends.end());
  EXPECT_EQ(stopped->how, WorkerEnd::How::kUnresponsive);
  EXPECT_NE(DescribeWorkerEnd(*stopped).find("sent part of an ion and nothing more"),
            std::string::npos);
}

}  // namespace ruvak::channel_test
