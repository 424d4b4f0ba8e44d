// The local channel with real child processes: this test program started again as a slave
// (the test LocalChannelChild.Serve does the slave's part when it finds the slave variable).

#include "driver/local_channel.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/channel_child.h"
#include "driver/messages.h"

namespace ruvak {
namespace {

using namespace channel_test;

TEST(LocalChannelChild, Serve) {
  const char* socket = std::getenv(kLocalSlaveVariable);
  if (socket == nullptr) GTEST_SKIP() << "the slave side of the local channel tests";
  Serve(*LocalParentChannel(std::atoi(socket)));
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

// A slave stopped between the messages of one ion keeps the master waiting only a bounded
// time: it is then killed, reported as such, and its ion is lost; the other slave goes on.
TEST(LocalChannel, SlaveStoppedMidIonIsKilled) {
  std::unique_ptr<Channel> channel = StartChildren({kStopMidIon, kServeIons}, 2);
  EXPECT_EQ(CollectUntilAllEnded(*channel), (std::vector<int>{0, 2}));
  ExpectStoppedSlaveKilled(*channel);
}

// A message of another tag waits until it is asked for.
TEST(LocalChannel, MessagesOfOtherTagsWait) {
  std::unique_ptr<Channel> channel = StartChildren({kOutOfOrder}, 0);
  ASSERT_EQ(channel->Receive(kAnyPeer, kTagFinalList), 0);
  EXPECT_EQ(ReceivedInts(*channel, 2), (std::vector<int32_t>{0, 0}));
  ASSERT_EQ(channel->Receive(0, kTagDamageExchange), 0);
  EXPECT_EQ(ReceivedInts(*channel, 2), (std::vector<int32_t>{0, 100}));
}

// A message larger than one read of the socket arrives whole, and the one sent right after
// it arrives too; so do messages held back in a group that the sender never ended before
// it waited for an answer.
TEST(LocalChannel, LargeMessageArrivesWhole) {
  for (ChildMode mode : {kLargeIon, kGroupLeftOpen}) {
    std::unique_ptr<Channel> channel = StartChildren({mode}, 0);
    ASSERT_EQ(channel->Receive(kAnyPeer, kTagFinalList), 0) << mode;
    const std::vector<int32_t> values = ReceivedInts(*channel, kLargeIonValues);
    int wrong = 0;
    for (int k = 0; k < kLargeIonValues; ++k) wrong += values[k] != k;
    EXPECT_EQ(wrong, 0) << mode;
    ASSERT_EQ(channel->Receive(0, kTagDamageExchange), 0) << mode;
    EXPECT_EQ(ReceivedInts(*channel, 1), (std::vector<int32_t>{7})) << mode;
  }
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

// The processors counted are those of the affinity mask, as taskset or a cgroup's cpuset
// sets it: one allowed processor, or the first two of the machine's, count as 1 and 2.
TEST(LocalChannel, UsableProcessorsFollowTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  for (size_t allowed = 1; allowed <= cpus.size(); ++allowed) {
    EXPECT_EXIT(
        {
          cpu_set_t mask;
          CPU_ZERO(&mask);
          for (size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &mask);
          if (::sched_setaffinity(0, sizeof mask, &mask) != 0) std::_Exit(100);
          std::_Exit(UsableProcessors());
        },
        ::testing::ExitedWithCode(static_cast<int>(allowed)), "");
  }
}

// Without a "load" file, one slave per usable processor, on this machine.
TEST(LocalChannel, WithoutLoadOneSlavePerProcessor) {
  std::ostringstream out, err;
  std::unique_ptr<Channel> channel = StartLocalSlaves(nullptr, ChildCommand(), out, err);
  const int n = UsableProcessors();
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
