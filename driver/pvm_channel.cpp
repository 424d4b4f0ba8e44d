#include "driver/pvm_channel.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

// After <cstdio>: pvm3.h declares its FILE* functions only when stdio is known.
#include <pvm3.h>

#include "core/error.h"
#include "driver/run_modes.h"

namespace ruvak {

namespace {

// Tag of the daemon's notice that a task has ended (its body: the task id).
constexpr int kTagTaskExit = 9;
// Longest single wait of the master for a message (s) before it looks at StopRequested.
constexpr double kStopPollSeconds = 0.2;
// Room for the identifiers of one simulation's slaves.
constexpr int kTaskIdentifiers = kMaxSlaves + 1;

class PvmPacker : public Packer {
 public:
  void Bytes(const uint8_t* v, int n) override {
    pvm_pkbyte(reinterpret_cast<char*>(const_cast<uint8_t*>(v)), n, 1);
  }
  void Shorts(const int16_t* v, int n) override { pvm_pkshort(const_cast<short*>(v), n, 1); }
  void Ints(const int32_t* v, int n) override { pvm_pkint(const_cast<int*>(v), n, 1); }
  void ULongs(const uint32_t* v, int n) override {
    for (int i = 0; i < n; ++i) {
      unsigned long value = v[i];
      pvm_pkulong(&value, 1, 1);
    }
  }
  void Floats(const float* v, int n) override { pvm_pkfloat(const_cast<float*>(v), n, 1); }
  void Doubles(const double* v, int n) override { pvm_pkdouble(const_cast<double*>(v), n, 1); }
};

class PvmUnpacker : public Unpacker {
 public:
  void Bytes(uint8_t* v, int n) override { pvm_upkbyte(reinterpret_cast<char*>(v), n, 1); }
  void Shorts(int16_t* v, int n) override { pvm_upkshort(v, n, 1); }
  void Ints(int32_t* v, int n) override { pvm_upkint(v, n, 1); }
  void ULongs(uint32_t* v, int n) override {
    for (int i = 0; i < n; ++i) {
      unsigned long value = 0;
      pvm_upkulong(&value, 1, 1);
      v[i] = static_cast<uint32_t>(value);
    }
  }
  void Floats(float* v, int n) override { pvm_upkfloat(v, n, 1); }
  void Doubles(double* v, int n) override { pvm_upkdouble(v, n, 1); }
};

class PvmChannel;

// What the message matcher accepts during one receive: task-exit notices always, and
// messages with the awaited tag from the awaited live task (any live task of the channel
// when `task` is -1). Messages of tasks that are not (or no longer) peers of the channel,
// such as those of the slaves of an earlier simulation still in the queue, stay unread.
struct Awaited {
  const PvmChannel* channel = nullptr;
  int task = -1;
  int tag = 0;
};
Awaited awaited;

int MatchAwaited(int buffer, int task, int tag);
void InstallMatcher();

class PvmChannel : public Channel {
 public:
  // `children`: the peers are this process's slaves, which it stops when it is done with
  // them (a slave never stops its master).
  PvmChannel(std::vector<int> tasks, bool children)
      : tasks_(std::move(tasks)), alive_(tasks_.size(), true), children_(children) {
    if (!tasks_.empty()) pvm_notify(PvmTaskExit, kTagTaskExit, Peers(), tasks_.data());
  }
  ~PvmChannel() override {
    if (children_) StopPeers();
  }

  int Peers() const override { return static_cast<int>(tasks_.size()); }
  bool Alive(int peer) const override { return alive_[peer]; }

  Packer& NewMessage() override {
    pvm_initsend(PvmDataDefault);
    return packer_;
  }
  void Send(int peer, int tag) override {
    if (alive_[peer]) pvm_send(tasks_[peer], tag);
  }
  int Receive(int peer, int tag) override;
  Unpacker& Received() override { return unpacker_; }

  void StopPeers() override;
  std::vector<WorkerEnd> TakeEnds() override { return std::exchange(ends_, {}); }

  // Index of live task `task`, -1 when it is not a live peer.
  int LivePeerOf(int task) const {
    for (int peer = 0; peer < Peers(); ++peer)
      if (tasks_[peer] == task && alive_[peer]) return peer;
    return -1;
  }

 private:
  bool AnyAlive() const { return std::find(alive_.begin(), alive_.end(), true) != alive_.end(); }
  void NoteExit() {
    int task = 0;
    pvm_upkint(&task, 1, 1);
    const int peer = LivePeerOf(task);
    if (peer < 0) return;
    alive_[peer] = false;
    if (children_) ends_.push_back(EndOf(peer));
  }

  // A task that kept the master waiting in the middle of an ion: the daemon sends it
  // SIGKILL, which ends a stopped process as well.
  void LoseUnresponsive(int peer) {
    pvm_sendsig(tasks_[peer], SIGKILL);
    alive_[peer] = false;
    WorkerEnd end = EndOf(peer);
    end.how = WorkerEnd::How::kUnresponsive;
    ends_.push_back(end);
  }

  // A task's exit notice says nothing of the cause: that is the failure message the task
  // sent before it ended, when it did.
  WorkerEnd EndOf(int peer) {
    WorkerEnd end;
    end.peer = peer;
    end.id = tasks_[peer];
    end.isTask = true;
    if (pvm_nrecv(tasks_[peer], kTagWorkerFailure) > 0) {
      UnpackWorkerFailure(unpacker_, end.code, end.message);
      end.how = WorkerEnd::How::kExited;
      end.reported = true;
    }
    return end;
  }

  std::vector<int> tasks_;
  std::vector<WorkerEnd> ends_;
  std::vector<bool> alive_;
  bool children_ = true;
  PvmPacker packer_;
  PvmUnpacker unpacker_;
};

// Installed once for the whole process; with no receive of a channel under way it matches
// as PVM's own matcher does, by source and tag (-1 for any).
int MatchAwaited(int buffer, int task, int tag) {
  int bytes = 0, message_tag = 0, source = 0;
  if (pvm_bufinfo(buffer, &bytes, &message_tag, &source) < 0) return 0;
  if (awaited.channel == nullptr)
    return (task == -1 || task == source) && (tag == -1 || tag == message_tag) ? 1 : 0;
  if (message_tag == kTagTaskExit) return 1;
  if (message_tag != awaited.tag) return 0;
  if (awaited.task >= 0) return source == awaited.task ? 1 : 0;
  return awaited.channel->LivePeerOf(source) >= 0 ? 1 : 0;
}

void InstallMatcher() {
  static bool installed = false;
  if (!installed) pvm_recvf(MatchAwaited);
  installed = true;
}

timeval TimeOf(double seconds) {
  timeval time{};
  time.tv_sec = static_cast<long>(seconds);
  time.tv_usec = static_cast<long>((seconds - static_cast<double>(time.tv_sec)) * 1e6);
  return time;
}

int PvmChannel::Receive(int peer, int tag) {
  using Clock = std::chrono::steady_clock;
  // The master waits for the rest of an ion a bounded time; a slave waits for its master.
  const bool bounded = peer != kAnyPeer && children_;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(kIonRestSeconds));
  for (;;) {
    if (peer == kAnyPeer ? !AnyAlive() : !alive_[peer]) return kPeerGone;
    if (peer == kAnyPeer && StopRequested != 0) return kStopWhileWaiting;
    if (bounded && Clock::now() >= deadline) {
      LoseUnresponsive(peer);
      return kPeerGone;
    }
    InstallMatcher();
    awaited = Awaited{this, peer == kAnyPeer ? -1 : tasks_[peer], tag};
    timeval wait = TimeOf(kStopPollSeconds);
    const int buffer = peer == kAnyPeer || bounded ? pvm_trecv(-1, -1, &wait) : pvm_recv(-1, -1);
    awaited = Awaited{};
    if (buffer == 0) continue;
    if (buffer < 0) {
      // The daemon is gone: no message can come from any task any more.
      std::cerr << "# Error: PvmChannel::Receive, pvm_recv failed (" << buffer << ")" << std::endl;
      std::fill(alive_.begin(), alive_.end(), false);
      return kPeerGone;
    }
    int bytes = 0, received_tag = 0, source = 0;
    pvm_bufinfo(buffer, &bytes, &received_tag, &source);
    if (received_tag == kTagTaskExit) {
      NoteExit();
      continue;
    }
    return LivePeerOf(source);
  }
}

// The daemon signals the tasks it is asked to kill (SIGTERM); one that is stopped, or does
// not end, is sent SIGKILL after the grace period.
void PvmChannel::StopPeers() {
  std::vector<int> ending;
  for (int peer = 0; peer < Peers(); ++peer) {
    if (alive_[peer]) {
      ending.push_back(tasks_[peer]);
      pvm_kill(tasks_[peer]);
    }
    alive_[peer] = false;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(kWorkerStopGraceSeconds);
  while (!ending.empty() && std::chrono::steady_clock::now() < deadline) {
    timeval wait = TimeOf(kStopPollSeconds);
    if (pvm_trecv(-1, kTagTaskExit, &wait) <= 0) continue;
    int task = 0;
    pvm_upkint(&task, 1, 1);
    std::erase(ending, task);
  }
  for (int task : ending) pvm_sendsig(task, SIGKILL);
}

// pvm_spawn knows a host by its name in the virtual machine's host table, which need not
// be one that names this machine in "load" ("localhost" is never in it): such names are
// given the table's name of the master's own host.
std::string PvmHostName(const std::string& host) {
  if (!IsThisMachine(host)) return host;
  const int own_daemon = pvm_tidtohost(pvm_mytid());
  int hosts = 0, architectures = 0;
  pvmhostinfo* info = nullptr;
  if (pvm_config(&hosts, &architectures, &info) < 0) return host;
  for (int i = 0; i < hosts; ++i)
    if (info[i].hi_tid == own_daemon) return info[i].hi_name;
  return host;
}

// Slaves see the daemon's environment, not the master's: the table directories and the
// master's working directory travel in the variables PVM_EXPORT names. (Set here rather
// than with pvm_export, whose replaced environment strings are never released.)
void ExportMasterEnvironment() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (!error) ::setenv(kMasterDirectoryVariable, directory.c_str(), 1);
  const char* current = std::getenv("PVM_EXPORT");
  std::string names = current != nullptr ? current : "";
  for (const std::string name : {"TABLES3DDIR", "EDTDIR", kMasterDirectoryVariable}) {
    if ((":" + names + ":").find(":" + name + ":") != std::string::npos) continue;
    names += (names.empty() ? "" : ":") + name;
  }
  ::setenv("PVM_EXPORT", names.c_str(), 1);
}

// Messages left by the slaves of an earlier simulation are of no use any more.
void DiscardWaitingMessages() {
  while (pvm_nrecv(-1, -1) > 0) {
  }
}

}  // namespace

std::string SpawnErrorText(int code, const std::string& program) {
  switch (code) {
    case PvmOutOfRes:
      return "\n\tOut of resources";
    case PvmSysErr:
      return "\n\tpvmd not responding";
    case PvmNoMem:
      return "\n\tNot enough memory on host";
    case PvmNoFile:
      return "\n\tSpecified executable cannot be found:\n" + program;
    case PvmNoHost:
      return "\n\tUnknown host";
    case PvmBadParam:
      return "\n\tInvalid argument";
    default:
      return "\n\tError " + std::to_string(code);
  }
}

std::unique_ptr<Channel> SpawnPvmSlaves(const std::vector<LoadEntry>& load,
                                        const SlaveCommand& command, std::ostream& out,
                                        std::ostream& err) {
  DiscardWaitingMessages();
  ExportMasterEnvironment();
  std::vector<char*> argv;
  for (const std::string& argument : command.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<int> tasks(kTaskIdentifiers, 0);
  int started = 0;
  auto spawn = [&](const LoadEntry& entry) {
    std::string where = PvmHostName(entry.host);
    const int n = pvm_spawn(const_cast<char*>(command.program.c_str()), argv.data(), PvmTaskHost,
                            where.data(), entry.count, &tasks[started]);
    StartResult result;
    result.started = std::max(n, 0);
    if (n <= 0) result.error = SpawnErrorText(n < 0 ? n : tasks[started], command.program);
    started += result.started;
    return result;
  };
  StartFromLoad(load, spawn, out, err);
  tasks.resize(started);
  return std::make_unique<PvmChannel>(std::move(tasks), true);
}

std::unique_ptr<Channel> PvmParentChannel(int parent) {
  return std::make_unique<PvmChannel>(std::vector<int>{parent}, false);
}

void EnterMasterDirectory() {
  const char* directory = std::getenv(kMasterDirectoryVariable);
  if (directory == nullptr || directory[0] == '\0') return;
  if (::chdir(directory) == 0) return;
  std::error_code error;
  std::cerr << "# Warning: the master's directory " << directory
            << " is not on this host; the slave reads its input from "
            << std::filesystem::current_path(error).string() << std::endl;
}

}  // namespace ruvak
