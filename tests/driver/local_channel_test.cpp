// The local channel with real child processes: this test program started again as a slave
// (the test LocalChannelChild.Serve does the slave's part when it finds the slave variable).

#include "driver/local_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/messages.h"

namespace ruvak {
namespace {

// What a child does, chosen by the master in the simulation field of the start message;
// the first seed is the child's peer number, the second a count of ions.
enum ChildMode : int32_t {
  kServeIons = 0,    // sends each ion as tags 1 and 5 and waits for the answer (tag 2)
  kDieAtOnce = 1,    // ends without a word
  kOutOfOrder = 2,   // sends tag 5 before tag 1
  kWaitForever = 3,  // waits for answers that never come
};

void SendInts(Channel& channel, int tag, std::vector<int32_t> values) {
  Packer& out = channel.NewMessage();
  out.Ints(values.data(), static_cast<int>(values.size()));
  channel.Send(0, tag);
}

std::vector<int32_t> ReceivedInts(Channel& channel, int count) {
  std::vector<int32_t> values(count);
  channel.Received().Ints(values.data(), count);
  return values;
}

TEST(LocalChannelChild, Serve) {
  const char* socket = std::getenv(kLocalSlaveVariable);
  if (socket == nullptr) GTEST_SKIP() << "the slave side of the local channel tests";
  std::unique_ptr<Channel> channel = LocalParentChannel(std::atoi(socket));
  ASSERT_EQ(channel->Receive(0, kTagStart), 0);
  const StartMessage start = UnpackStart(channel->Received());
  switch (start.simulation) {
    case kServeIons:
      for (int ion = 0; ion < start.seed2; ++ion) {
        SendInts(*channel, kTagFinalList, {start.seed1, ion});
        SendInts(*channel, kTagDamageExchange, {ion});
        if (channel->Receive(0, kTagSplitting) == kPeerGone) break;
      }
      break;
    case kDieAtOnce:
      std::_Exit(3);
    case kOutOfOrder:
      SendInts(*channel, kTagDamageExchange, {start.seed1, 100});
      SendInts(*channel, kTagFinalList, {start.seed1, 0});
      channel->Receive(0, kTagSplitting);
      break;
    case kWaitForever:
      while (channel->Receive(0, kTagSplitting) != kPeerGone) {
      }
      break;
  }
}

SlaveCommand ChildCommand() {
  return SlaveCommand{std::filesystem::read_symlink("/proc/self/exe").string(),
                      {"--gtest_filter=LocalChannelChild.Serve"}};
}

// Starts `n` children on "localhost" and gives child i the mode modes[i] and `ions` ions.
std::unique_ptr<Channel> StartChildren(const std::vector<ChildMode>& modes, int ions,
                                       std::string* out = nullptr) {
  const std::vector<LoadEntry> load{{"localhost", static_cast<int>(modes.size())}};
  std::ostringstream lines, errors;
  std::unique_ptr<Channel> channel = StartLocalSlaves(&load, ChildCommand(), lines, errors);
  EXPECT_EQ(errors.str(), "");
  if (out != nullptr) *out = lines.str();
  for (int peer = 0; peer < channel->Peers(); ++peer) {
    PackStart(channel->NewMessage(), StartMessage{peer, ions, modes[peer]});
    channel->Send(peer, kTagStart);
  }
  return channel;
}

// Collects ions (tag 1 then tag 5 of the same slave, answered with tag 2) until no slave is
// left; returns the ions collected per peer, checking that each came in order.
std::vector<int> CollectUntilAllEnded(Channel& channel) {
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
    channel.NewMessage();
    channel.Send(peer, kTagSplitting);
  }
  return ions;
}

TEST(LocalChannel, SlavesServeTheirIonsUntilTheyEnd) {
  std::string out;
  std::unique_ptr<Channel> channel = StartChildren({kServeIons, kServeIons}, 3, &out);
  EXPECT_EQ(out, "# Starting 2 processes in localhost\n# Total slaves started : 2\n");
  ASSERT_EQ(channel->Peers(), 2);
  EXPECT_EQ(CollectUntilAllEnded(*channel), (std::vector<int>{3, 3}));
  EXPECT_FALSE(channel->Alive(0));
  EXPECT_FALSE(channel->Alive(1));
}

// A slave that dies is seen as the end of its socket; the others go on.
TEST(LocalChannel, DeadSlaveIsNoticed) {
  std::unique_ptr<Channel> channel = StartChildren({kDieAtOnce, kServeIons}, 2);
  EXPECT_EQ(CollectUntilAllEnded(*channel), (std::vector<int>{0, 2}));
  EXPECT_EQ(channel->Receive(0, kTagFinalList), kPeerGone);
  // Sending to a slave that has ended loses the message, without harm to the master.
  channel->NewMessage();
  channel->Send(0, kTagSplitting);
}

// A message of another tag waits until it is asked for.
TEST(LocalChannel, MessagesOfOtherTagsWait) {
  std::unique_ptr<Channel> channel = StartChildren({kOutOfOrder}, 0);
  ASSERT_EQ(channel->Receive(kAnyPeer, kTagFinalList), 0);
  EXPECT_EQ(ReceivedInts(*channel, 2), (std::vector<int32_t>{0, 0}));
  ASSERT_EQ(channel->Receive(0, kTagDamageExchange), 0);
  EXPECT_EQ(ReceivedInts(*channel, 2), (std::vector<int32_t>{0, 100}));
}

TEST(LocalChannel, StopPeersEndsWaitingSlaves) {
  std::unique_ptr<Channel> channel = StartChildren({kWaitForever, kWaitForever}, 0);
  channel->StopPeers();
  EXPECT_FALSE(channel->Alive(0));
  EXPECT_FALSE(channel->Alive(1));
  EXPECT_EQ(channel->Receive(kAnyPeer, kTagFinalList), kPeerGone);
}

TEST(LocalChannel, OtherHostsNeedAVirtualMachine) {
  const std::vector<LoadEntry> load{{"nosuchhost.invalid", 2}, {"localhost", 0}};
  std::ostringstream out, err;
  std::unique_ptr<Channel> channel = StartLocalSlaves(&load, ChildCommand(), out, err);
  EXPECT_EQ(channel->Peers(), 0);
  EXPECT_EQ(out.str(),
            "# Starting 2 processes in nosuchhost.invalid --> ERROR\n# Total slaves started : 0\n");
  EXPECT_NE(err.str().find("PVM virtual machine"), std::string::npos) << err.str();
  EXPECT_EQ(channel->Receive(kAnyPeer, kTagFinalList), kPeerGone);
}

// Without a "load" file, one slave per online processor, on this machine.
TEST(LocalChannel, WithoutLoadOneSlavePerProcessor) {
  std::ostringstream out, err;
  std::unique_ptr<Channel> channel = StartLocalSlaves(nullptr, ChildCommand(), out, err);
  const int n = OnlineProcessors();
  EXPECT_EQ(channel->Peers(), n);
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  EXPECT_EQ(out.str(), "# Starting " + std::to_string(n) + " processes in " + name +
                           "\n# Total slaves started : " + std::to_string(n) + "\n");
  for (int peer = 0; peer < n; ++peer) {
    PackStart(channel->NewMessage(), StartMessage{peer, 0, kDieAtOnce});
    channel->Send(peer, kTagStart);
  }
  EXPECT_EQ(channel->Receive(kAnyPeer, kTagFinalList), kPeerGone);
}

}  // namespace
}  // namespace ruvak
