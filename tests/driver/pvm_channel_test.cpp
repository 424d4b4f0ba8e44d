// The PVM channel against a real PVM daemon: this test program spawned as PVM tasks (the
// test PvmChannelChild.Serve does the slave's part when it was spawned by the tests), and
// the typed packing through PVM's own default encoding.

#include "driver/pvm_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// After <cstdio>: pvm3.h declares its FILE* functions only when stdio is known.
#include <pvm3.h>

#include "driver/channel_child.h"
#include "driver/pvm_daemon.h"

namespace ruvak {
namespace {

using namespace channel_test;

// Set in the tests' environment and exported to the tasks they spawn.
constexpr char kChildVariable[] = "RUVAK_PVM_CHANNEL_TEST_CHILD";

TEST(PvmChannelChild, Serve) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "the slave side of the PVM tests";
  const int parent = pvm_parent();
  ASSERT_GE(parent, 0);
  {
    std::unique_ptr<Channel> channel = PvmParentChannel(parent);
    Serve(*channel);
  }
  pvm_exit();
}

// libpvm finds its daemon once per process, so the tests share one daemon and stay
// enrolled until the end.
class PvmChannelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    daemon_ = new testing::PvmDaemon;
    if (!daemon_->Running()) return;
    ::setenv(kChildVariable, "1", 1);
    ::setenv("PVM_EXPORT", kChildVariable, 1);
    pvm_setopt(PvmAutoErr, 0);
  }
  static void TearDownTestSuite() {
    if (daemon_->Running()) pvm_exit();
    delete daemon_;
  }
  void SetUp() override {
    if (!daemon_->Running()) GTEST_SKIP() << "no PVM daemon: " << daemon_->Why();
    ASSERT_GT(pvm_mytid(), 0);
  }

  std::unique_ptr<Channel> Spawn(const std::vector<LoadEntry>& load, std::string* out = nullptr,
                                 std::string* err = nullptr) {
    const SlaveCommand command{std::filesystem::read_symlink("/proc/self/exe").string(),
                               {"--gtest_filter=PvmChannelChild.Serve"}};
    std::ostringstream lines, errors;
    std::unique_ptr<Channel> channel = SpawnPvmSlaves(load, command, lines, errors);
    if (out != nullptr) *out = lines.str();
    if (err != nullptr) *err = errors.str();
    return channel;
  }

  void Start(Channel& channel, const std::vector<ChildMode>& modes, int ions) {
    for (int peer = 0; peer < channel.Peers(); ++peer) {
      PackStart(channel.NewMessage(), StartMessage{peer, ions, modes[peer]});
      channel.Send(peer, kTagStart);
    }
  }

  static testing::PvmDaemon* daemon_;
};
testing::PvmDaemon* PvmChannelTest::daemon_ = nullptr;

TEST_F(PvmChannelTest, SlavesOnThisHostServeTheirIons) {
  std::string out, err;
  std::unique_ptr<Channel> channel = Spawn({{"localhost", 2}, {"127.0.0.1", 0}}, &out, &err);
  EXPECT_EQ(out, "# Starting 2 processes in localhost\n# Total slaves started : 2\n");
  EXPECT_EQ(err, "");
  ASSERT_EQ(channel->Peers(), 2);
  Start(*channel, {kServeIons, kServeIons}, 3);
  EXPECT_EQ(CollectUntilAllEnded(*channel), (std::vector<int>{3, 3}));
}

// The daemon's notice of a task's end makes a dead slave known; a message that waits in
// the queue for another tag is not lost meanwhile.
TEST_F(PvmChannelTest, DeadSlaveIsNoticedAndOtherTagsWait) {
  std::unique_ptr<Channel> channel = Spawn({{"localhost", 3}});
  ASSERT_EQ(channel->Peers(), 3);
  Start(*channel, {kDieAtOnce, kServeIons, kOutOfOrder}, 2);
  EXPECT_EQ(channel->Receive(0, kTagFinalList), kPeerGone);
  ASSERT_EQ(channel->Receive(2, kTagFinalList), 2);
  EXPECT_EQ(ReceivedInts(*channel, 2), (std::vector<int32_t>{2, 0}));
  ASSERT_EQ(channel->Receive(2, kTagDamageExchange), 2);
  EXPECT_EQ(ReceivedInts(*channel, 2), (std::vector<int32_t>{2, 100}));
  channel->NewMessage();
  channel->Send(2, kTagSplitting);
  const std::vector<int> ions = CollectUntilAllEnded(*channel);
  EXPECT_EQ(ions[1], 2);
}

// A task stopped between the messages of one ion is killed after a bounded wait.
TEST_F(PvmChannelTest, SlaveStoppedMidIonIsKilled) {
  std::unique_ptr<Channel> channel = Spawn({{"localhost", 2}});
  ASSERT_EQ(channel->Peers(), 2);
  Start(*channel, {kStopMidIon, kServeIons}, 2);
  EXPECT_EQ(CollectUntilAllEnded(*channel), (std::vector<int>{0, 2}));
  ExpectStoppedSlaveKilled(*channel);
}

TEST_F(PvmChannelTest, StoppedSlavesAndTheirLeftoversAreGone) {
  std::unique_ptr<Channel> first = Spawn({{"localhost", 2}});
  Start(*first, {kOutOfOrder, kWaitForever}, 0);
  ASSERT_EQ(first->Receive(0, kTagFinalList), 0);
  first->StopPeers();
  EXPECT_EQ(first->Receive(kAnyPeer, kTagFinalList), kPeerGone);
  // The next simulation's slaves: what the first ones left in the queue is never taken
  // for theirs.
  std::unique_ptr<Channel> second = Spawn({{"localhost", 1}});
  Start(*second, {kServeIons}, 2);
  EXPECT_EQ(CollectUntilAllEnded(*second), (std::vector<int>{2}));
}

TEST_F(PvmChannelTest, StartFailures) {
  std::string out, err;
  std::unique_ptr<Channel> channel =
      Spawn({{"nosuchhost.invalid", 2}, {"localhost", -1}}, &out, &err);
  EXPECT_EQ(channel->Peers(), 0);
  EXPECT_EQ(out,
            "# Starting 2 processes in nosuchhost.invalid --> ERROR\n"
            "# Starting -1 processes in localhost --> ERROR\n# Total slaves started : 0\n");
  EXPECT_EQ(err, "\n\tUnknown host\n\tInvalid argument\n");
  EXPECT_EQ(channel->Receive(kAnyPeer, kTagFinalList), kPeerGone);

  const SlaveCommand missing{"/nonexistent/ruvak", {}};
  std::ostringstream lines, errors;
  SpawnPvmSlaves({{"localhost", 1}}, missing, lines, errors);
  EXPECT_EQ(errors.str(), "\n\tSpecified executable cannot be found:\n/nonexistent/ruvak\n");
}

// More than 99 processes in all: the pair that passes the limit starts nothing. (The
// slaves here are a program that ends at once; the daemon reports their ends.)
TEST_F(PvmChannelTest, AtMost99Slaves) {
  const SlaveCommand command{"/bin/true", {}};
  std::ostringstream out, err;
  std::unique_ptr<Channel> channel =
      SpawnPvmSlaves({{"localhost", 60}, {"localhost", 50}}, command, out, err);
  EXPECT_EQ(out.str(),
            "# Starting 60 processes in localhost\n"
            "# Starting 50 processes in localhost --> ERROR\n# Total slaves started : 60\n");
  EXPECT_EQ(channel->Peers(), 60);
  EXPECT_EQ(channel->Receive(kAnyPeer, kTagFinalList), kPeerGone);
}

TEST(PvmChannel, SpawnErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{-27, "\n\tOut of resources"},
               {-14, "\n\tpvmd not responding"},
               {-10, "\n\tNot enough memory on host"},
               {-7, "\n\tSpecified executable cannot be found:\n/p/ruvak"},
               {-6, "\n\tUnknown host"},
               {-2, "\n\tInvalid argument"},
               {-31, "\n\tError -31"}};
  for (const Case& c : cases) EXPECT_EQ(SpawnErrorText(c.code, "/p/ruvak"), c.text) << c.code;
}

}  // namespace
}  // namespace ruvak
