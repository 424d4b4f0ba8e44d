#include "driver/mpi_channel.h"

#include <fcntl.h>
#include <mpi.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/terminal.h"
#include "driver/memory_message.h"
#include "driver/run_modes.h"
#include "driver/silence_watch.h"

namespace ruvak {

namespace {

// Control messages of this channel only, beside the tags every channel carries.
constexpr int kTagStop = 20;         // master -> slave: the simulation is over
constexpr int kTagStopped = 21;      // slave -> master: nothing more of it follows
constexpr int kTagQuit = 22;         // master -> slave: the run is over
constexpr int kTagSlaveFailed = 23;  // slave -> master: int32 status, int32 n, n bytes text

constexpr int kMaster = 0;

// What this process knows of the job; MPI itself is process-wide.
struct Job {
  int rank = 0;
  int size = 1;
  std::vector<bool> serving;  // by rank: a slave that has not failed
  std::vector<bool> lost;     // by rank: a slave that stopped answering (stopped, or stuck)
  bool quit = false;          // a slave told that the run is over
};
Job job;

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// How a rank waits for a message between two probes. Open MPI has no receive that sleeps:
// its blocking calls poll their queues on the core, and a rank that spins takes the core a
// slave needs (on a machine with as many ranks as cores, or a loaded one, where a spinning
// master also loses the preference the scheduler gives a process that wakes). A sleep
// between probes delays a message by up to its length, and the master (waiting for any
// slave) and each slave (waiting for its answer) wait once per ion. So a wait probes again
// at once, giving the core away in between (sched_yield), for its first kYieldingSeconds,
// where most answers come; after that it sleeps between probes for 1/kLatencyShare of the
// time already waited (at most kLongestPauseSeconds): the delay a sleep adds stays a few
// per cent of the wait, and a rank that waits long wakes rarely. The sleeps are short, so
// the process's timer slack is made small when it joins the job (JoinMpi).
class Patience {
 public:
  void Wait() {
    const double waited = std::chrono::duration<double>(Clock::now() - start_).count();
    if (waited < kYieldingSeconds) {
      sched_yield();
      return;
    }
    const double pause = std::min(waited / kLatencyShare, kLongestPauseSeconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(pause));
  }

 private:
  static constexpr double kYieldingSeconds = 100e-6;
  static constexpr double kLatencyShare = 32.0;
  static constexpr double kLongestPauseSeconds = 0.002;
  Clock::time_point start_ = Clock::now();
};

// Slack the kernel may add to a sleep (ns): its default, 50 us, would be most of a pause.
constexpr unsigned long kTimerSlackNanoseconds = 1000;

bool Ok(int code) {
  return code == MPI_SUCCESS;
}

// Receives the probed message into `in`; false on an MPI error.
bool ReceiveProbed(const MPI_Status& probed, MemoryMessage& in) {
  int bytes = 0;
  if (!Ok(MPI_Get_count(&probed, MPI_BYTE, &bytes))) return false;
  std::vector<uint8_t> data(static_cast<std::size_t>(bytes));
  if (!Ok(MPI_Recv(data.data(), bytes, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD,
                   MPI_STATUS_IGNORE)))
    return false;
  in.Assign(std::move(data));
  return true;
}

bool SendBytes(const std::vector<uint8_t>& bytes, int rank, int tag) {
  return Ok(
      MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, rank, tag, MPI_COMM_WORLD));
}

// A slave's last words: its status and message, then it leaves the job, which waits for
// the master's end; the launcher reports the status when the job ends.
void TellMaster(int status, const std::string& message) {
  MemoryMessage out;
  const int32_t values[2] = {status, static_cast<int32_t>(message.size())};
  out.Ints(values, 2);
  out.Bytes(reinterpret_cast<const uint8_t*>(message.data()), values[1]);
  SendBytes(out.Data(), kMaster, kTagSlaveFailed);
  MPI_Finalize();
}

// The master's record of a slave's failure message.
void NoteFailure(int rank, MemoryMessage& in) {
  int32_t values[2] = {0, 0};
  in.Ints(values, 2);
  std::string text(static_cast<std::size_t>(values[1]), '\0');
  in.Bytes(reinterpret_cast<uint8_t*>(text.data()), values[1]);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (const std::string error = "# Error: "; text.rfind(error, 0) == 0) text.erase(0, error.size());
  job.serving[rank] = false;
  // One write for the whole line: under mpirun the other ranks' standard error reaches the
  // same terminal, and a line written piece by piece can have their lines cut into it.
  const std::string line = "# Error: the slave of MPI rank " + std::to_string(rank) +
                           " ended with status " + std::to_string(values[0]) + " (" + text + ")\n";
  std::cerr << line << std::flush;
}

// The ranks that were lost, as a list for a message ("2, 5"); empty when none was.
std::string LostRanks() {
  std::string list;
  for (int rank = 1; rank < job.size; ++rank)
    if (job.lost[rank]) {
      if (!list.empty()) list.append(", ");
      list.append(std::to_string(rank));
    }
  return list;
}

class MpiSession : public BackendSession {
 public:
  // MPI_Finalize waits for every rank, a stopped one too, and mpirun for every rank to end:
  // a job with a lost rank would never end. Its master ends it with MPI_Abort once the
  // results are written; mpirun then sends SIGTERM and, after its kill timeout, SIGKILL to
  // every rank (a stopped one included) and ends with the status given here.
  int Finish(int status) override {
    if (job.rank != kMaster || LostRanks().empty()) return status;
    const int code = status != kStatusOk ? status : kStatusNoSlave;
    std::cerr << "# Error: MPI rank " + LostRanks() +
                     " was lost; the results are written and the job is ended (MPI_Abort, "
                     "status " +
                     std::to_string(code & 0xff) + ")\n"
              << std::flush;
    MPI_Abort(MPI_COMM_WORLD, code);
    return code;
  }
  ~MpiSession() override {
    if (job.rank == kMaster) {
      if (!LostRanks().empty()) Finish(kStatusNoSlave);
      for (int rank = 1; rank < job.size; ++rank)
        if (job.serving[rank]) SendBytes({}, rank, kTagQuit);
    }
    SetFailureListener(nullptr);
    MPI_Finalize();
  }
};

// The slaves' end of the job: output elsewhere, signals left to the master.
void BecomeSlave() {
  std::cout.flush();
  const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_device >= 0) {
    ::dup2(null_device, STDOUT_FILENO);
    ::close(null_device);
  }
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  SetFailureListener(TellMaster);
}

// The master's side: the peers are the slaves serving when the simulation starts, in the
// order of their ranks.
class MasterSide : public Channel {
 public:
  MasterSide() : peer_of_(static_cast<std::size_t>(job.size), -1) {
    for (int rank = 1; rank < job.size; ++rank) {
      if (!job.serving[rank]) continue;
      peer_of_[rank] = static_cast<int>(ranks_.size());
      ranks_.push_back(rank);
    }
    alive_.assign(ranks_.size(), true);
  }

  int Peers() const override { return static_cast<int>(ranks_.size()); }
  bool Alive(int peer) const override { return alive_[peer] && job.serving[RankOf(peer)]; }

  Packer& NewMessage() override {
    out_.Clear();
    return out_;
  }
  void Send(int peer, int tag) override {
    if (Alive(peer) && !SendBytes(out_.Data(), RankOf(peer), tag)) Lose(peer, "send");
  }
  int Receive(int peer, int tag) override;
  Unpacker& Received() override { return in_; }

  // A slave acknowledges the stop when it next waits for a message.
  bool StopEndsSlaves() const override { return false; }

  // The slaves stop following ions; whatever they sent of this simulation is dropped, up to
  // their acknowledgement, so that the next simulation starts with empty queues. A slave
  // acknowledges once it has finished its ion (group); one that has not within
  // kIonRestSeconds is lost.
  void StopPeers() override {
    for (int peer = 0; peer < Peers(); ++peer)
      if (Alive(peer) && !SendBytes({}, RankOf(peer), kTagStop)) Lose(peer, "send");
    const Clock::time_point deadline = After(kIonRestSeconds);
    for (int peer = 0; peer < Peers(); ++peer) {
      while (Alive(peer)) {
        MPI_Status status;
        if (!ProbeFrom(RankOf(peer), MPI_ANY_TAG, status, deadline)) {
          if (Clock::now() >= deadline)
            LoseSilent(peer, "has not answered the end of the simulation");
          else
            Lose(peer, "receive");
        } else if (!ReceiveProbed(status, in_)) {
          Lose(peer, "receive");
        } else if (status.MPI_TAG == kTagSlaveFailed) {
          NoteFailure(status.MPI_SOURCE, in_);
        } else if (status.MPI_TAG == kTagStopped) {
          break;
        }
      }
      alive_[peer] = false;
    }
  }

 private:
  int RankOf(int peer) const { return ranks_[peer]; }

  bool AnyAlive() const {
    for (int peer = 0; peer < Peers(); ++peer)
      if (Alive(peer)) return true;
    return false;
  }

  void Lose(int peer, const char* what) {
    std::cerr << "# Error: MPI could not " << what << " a message of the slave of rank "
              << RankOf(peer) << "; it is no longer served" << std::endl;
    job.serving[RankOf(peer)] = false;
  }

  // Waits until `deadline` for a message of `rank` with `tag` (MPI_ANY_TAG); false on an
  // MPI error or when none has come by then.
  static bool ProbeFrom(int rank, int tag, MPI_Status& status, Clock::time_point deadline) {
    Patience patience;
    for (;;) {
      int found = 0;
      if (!Ok(MPI_Iprobe(rank, tag, MPI_COMM_WORLD, &found, &status))) return false;
      if (found != 0) return true;
      if (Clock::now() >= deadline) return false;
      patience.Wait();
    }
  }

  // A slave that keeps the master waiting is stopped (SIGSTOP) or stuck: MPI cannot end it,
  // so it is no longer served, and the job is ended at the run's end (MpiSession).
  void LoseSilent(int peer, const std::string& what) {
    std::cerr << "# Error: the slave of rank " + std::to_string(RankOf(peer)) + " " + what +
                     " for " + std::to_string(static_cast<int>(kIonRestSeconds)) +
                     " s (stopped, or stuck); it is no longer served\n"
              << std::flush;
    job.serving[RankOf(peer)] = false;
    job.lost[RankOf(peer)] = true;
  }

  // Takes a waiting failure message of any slave; true when there was one.
  bool TakeFailure() {
    int found = 0;
    MPI_Status status;
    if (!Ok(MPI_Iprobe(MPI_ANY_SOURCE, kTagSlaveFailed, MPI_COMM_WORLD, &found, &status)) ||
        found == 0)
      return false;
    if (ReceiveProbed(status, in_)) NoteFailure(status.MPI_SOURCE, in_);
    return true;
  }

  // MPI does not say where a rank runs or in what state: the warning names the ranks.
  void WarnOfSilence() {
    const Clock::time_point now = Clock::now();
    if (!silence_.Due(now)) return;
    std::vector<SilentWorker> workers;
    for (int peer = 0; peer < Peers(); ++peer)
      if (Alive(peer))
        workers.push_back(SilentWorker{peer + 1, -1, "MPI rank " + std::to_string(RankOf(peer))});
    std::cerr << SilenceWarning(silence_.Silence(now), workers) << std::flush;
  }

  SilenceWatch silence_;
  std::vector<int> ranks_;    // by peer
  std::vector<int> peer_of_;  // by rank; -1 for ranks that are not peers
  std::vector<bool> alive_;   // by peer: not yet stopped
  MemoryMessage out_;
  MemoryMessage in_;
};

int MasterSide::Receive(int peer, int tag) {
  const int source = peer == kAnyPeer ? MPI_ANY_SOURCE : RankOf(peer);
  // The rest of an ion comes at once; a slave that keeps the master waiting longer is lost.
  const Clock::time_point deadline = After(kIonRestSeconds);
  Patience patience;
  for (;;) {
    while (TakeFailure()) {
    }
    if (peer == kAnyPeer ? !AnyAlive() : !Alive(peer)) return kPeerGone;
    if (peer == kAnyPeer && StopRequested != 0) return kStopWhileWaiting;
    if (peer != kAnyPeer && Clock::now() >= deadline) {
      LoseSilent(peer, "sent part of an ion and nothing more");
      return kPeerGone;
    }
    int found = 0;
    MPI_Status status;
    if (!Ok(MPI_Iprobe(source, tag, MPI_COMM_WORLD, &found, &status))) {
      if (peer != kAnyPeer) Lose(peer, "receive");
      continue;
    }
    if (found == 0) {
      if (peer == kAnyPeer) WarnOfSilence();
      patience.Wait();
      continue;
    }
    const int sender = peer_of_[status.MPI_SOURCE];
    if (!ReceiveProbed(status, in_)) {
      if (sender >= 0) Lose(sender, "receive");
      continue;
    }
    // A message of a slave that is not a peer of this simulation (any more) is stale.
    if (sender < 0 || !Alive(sender)) continue;
    if (peer == kAnyPeer) silence_.Heard(Clock::now());
    return sender;
  }
}

// A slave's side: its only peer, 0, is the master.
class SlaveSide : public Channel {
 public:
  int Peers() const override { return 1; }
  bool Alive(int) const override { return !job.quit; }

  Packer& NewMessage() override {
    out_.Clear();
    return out_;
  }
  void Send(int, int tag) override {
    if (!job.quit && !SendBytes(out_.Data(), kMaster, tag)) job.quit = true;
  }
  int Receive(int peer, int tag) override;
  Unpacker& Received() override { return in_; }
  // The master is not this process's to stop.
  void StopPeers() override {}

 private:
  MemoryMessage out_;
  MemoryMessage in_;
};

int SlaveSide::Receive(int, int tag) {
  Patience patience;
  while (!job.quit) {
    int found = 0;
    MPI_Status status;
    if (!Ok(MPI_Iprobe(kMaster, MPI_ANY_TAG, MPI_COMM_WORLD, &found, &status))) break;
    if (found == 0) {
      patience.Wait();
      continue;
    }
    if (!ReceiveProbed(status, in_)) break;
    if (status.MPI_TAG == kTagStop) {
      SendBytes({}, kMaster, kTagStopped);
      return kPeerGone;
    }
    if (status.MPI_TAG == kTagQuit) break;
    // The master sends in the order the slave receives; anything else is a fault of the
    // program, not of the run.
    RUVAK_ASSERT(status.MPI_TAG == tag);
    return 0;
  }
  job.quit = true;
  return kPeerGone;
}

bool SizeSaysSeveral(const char* variable, bool& said) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return false;
  said = true;
  return std::atoi(value) > 1;
}

}  // namespace

bool LaunchedByMpi() {
  bool said = false;
  for (const char* size : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"})
    if (SizeSaysSeveral(size, said)) return true;
  if (said) return false;
  return std::getenv("PMIX_RANK") != nullptr;
}

std::unique_ptr<BackendSession> JoinMpi(int& rank) {
  if (!Ok(MPI_Init(nullptr, nullptr))) return nullptr;
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  MPI_Comm_rank(MPI_COMM_WORLD, &job.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &job.size);
  rank = job.rank;
  if (job.size < 2) {
    MPI_Finalize();
    return nullptr;
  }
  TreatStandardStreamsAsPipes();
  ::prctl(PR_SET_TIMERSLACK, kTimerSlackNanoseconds, 0, 0, 0);
  job.serving.assign(static_cast<std::size_t>(job.size), true);
  job.serving[kMaster] = false;
  job.lost.assign(static_cast<std::size_t>(job.size), false);
  if (job.rank == kMaster) {
    std::signal(SIGTERM, OnInterrupt);
  } else {
    BecomeSlave();
  }
  return std::make_unique<MpiSession>();
}

std::unique_ptr<Channel> MpiSlaves(std::ostream& out) {
  auto slaves = std::make_unique<MasterSide>();
  out << "# MPI slaves serving : " << slaves->Peers() << "\n" << std::flush;
  return slaves;
}

std::unique_ptr<Channel> MpiMasterChannel() {
  return std::make_unique<SlaveSide>();
}

}  // namespace ruvak
