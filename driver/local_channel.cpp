#include "driver/local_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "driver/memory_message.h"
#include "driver/run_modes.h"
#include "driver/silence_watch.h"

extern char** environ;

namespace ruvak {

namespace {

// The descriptor a local slave finds its socket on.
constexpr int kSlaveSocket = 3;
// Longest wait of the master in poll before it looks at StopRequested again (ms): a signal
// that comes just before poll is otherwise noticed only with the next message.
constexpr int kStopPollMilliseconds = 200;

struct FrameHeader {
  int32_t tag = 0;
  uint32_t length = 0;
};

struct Frame {
  int tag = 0;
  std::vector<uint8_t> bytes;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a slave that has ended must not take the master down with SIGPIPE.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Waits until `fd` can be read or `deadline` has passed; true when it can be read (or has
// reached its end). Without a deadline it waits as long as it takes.
bool ReadableBy(int fd, const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return true;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    pollfd polled{fd, POLLIN, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Bytes asked of the socket at a time: the frames of an ion (or of an answer) come back to
// back, and one read then takes them all instead of a header and a body each.
constexpr std::size_t kReadChunk = 64 * 1024;

struct Peer {
  int fd = -1;
  pid_t pid = -1;               // -1 for a slave's master, which is not its child
  std::deque<Frame> pending;    // frames read while another tag was awaited
  std::vector<uint8_t> inbox;   // the last read from the socket (kReadChunk bytes once used)
  std::size_t filled = 0;       // bytes of `inbox` that the read filled
  std::size_t taken = 0;        // of them, the bytes taken into frames already
  std::vector<uint8_t> outbox;  // frames not written yet (those of an open group)
  // The master's last poll found bytes on the socket that no read has taken since: a read
  // gets them without waiting.
  bool readable = false;
  bool Buffered() const { return taken < filled; }
};

class LocalChannel : public Channel {
 public:
  explicit LocalChannel(std::vector<Peer> peers) : peers_(std::move(peers)) {}
  ~LocalChannel() override { StopPeers(); }

  int Peers() const override { return static_cast<int>(peers_.size()); }
  bool Alive(int peer) const override { return peers_[peer].fd >= 0; }

  Packer& NewMessage() override {
    out_.Clear();
    return out_;
  }
  void Send(int peer, int tag) override {
    if (!Alive(peer)) return;
    // Header and body in one write: one system call, and the peer wakes to a whole frame.
    const FrameHeader header{tag, static_cast<uint32_t>(out_.Data().size())};
    const auto* head = reinterpret_cast<const uint8_t*>(&header);
    std::vector<uint8_t>& outbox = peers_[peer].outbox;
    outbox.insert(outbox.end(), head, head + sizeof header);
    outbox.insert(outbox.end(), out_.Data().begin(), out_.Data().end());
    if (!grouping_) Flush(peer);
  }
  void BeginGroup() override { grouping_ = true; }
  void EndGroup() override {
    grouping_ = false;
    for (int peer = 0; peer < Peers(); ++peer) Flush(peer);
  }
  int Receive(int peer, int tag) override {
    EndGroup();  // what is held back may be what the peer waits for
    return peer == kAnyPeer ? ReceiveFromAny(tag) : ReceiveFrom(peer, tag);
  }
  Unpacker& Received() override { return in_; }

  void StopPeers() override {
    EndGroup();
    std::vector<pid_t> children;
    for (Peer& peer : peers_) {
      if (peer.fd < 0) continue;
      if (peer.pid > 0) children.push_back(peer.pid);
      ::close(peer.fd);
      peer.fd = -1;
      peer.pending.clear();
      DropInbox(peer);
    }
    EndChildren(children, kWorkerStopGraceSeconds);
  }

  std::vector<WorkerEnd> TakeEnds() override { return std::exchange(ends_, {}); }

 private:
  // Closes the socket of `peer`, which has ended (or broken its stream), and for a child
  // reaps it and notes how it ended and what it said. A child that kept the master waiting
  // in the middle of an ion (`unresponsive`) is killed first.
  void End(int peer, bool unresponsive = false) {
    Peer& p = peers_[peer];
    if (p.fd < 0) return;
    ::close(p.fd);
    p.fd = -1;
    if (p.pid > 0) {
      // SIGKILL ends a stopped process as well.
      if (unresponsive) ::kill(p.pid, SIGKILL);
      int status = 0;
      while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
      }
      ends_.push_back(EndOf(peer, status));
      if (unresponsive) ends_.back().how = WorkerEnd::How::kUnresponsive;
    }
    p.pending.clear();
    DropInbox(p);
  }

  static void DropInbox(Peer& peer) { peer.filled = peer.taken = 0; }

  // Writes the frames `peer` holds back, in one write.
  void Flush(int peer) {
    std::vector<uint8_t>& outbox = peers_[peer].outbox;
    if (outbox.empty()) return;
    const bool written = !Alive(peer) || WriteAll(peers_[peer].fd, outbox.data(), outbox.size());
    outbox.clear();
    if (!written) End(peer);
  }

  // Refills the inbox of `peer` with what its socket holds, waiting for at least one byte;
  // false at the end of its stream, or when nothing has come by `deadline`.
  static bool Refill(Peer& peer, const std::optional<Clock::time_point>& deadline) {
    DropInbox(peer);
    if (peer.inbox.empty()) peer.inbox.resize(kReadChunk);
    // Bytes the master's last poll saw are read at once, without a poll of their own.
    const bool seen = std::exchange(peer.readable, false);
    if (!seen && !ReadableBy(peer.fd, deadline)) return false;
    ssize_t n = 0;
    do {
      n = ::recv(peer.fd, peer.inbox.data(), peer.inbox.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    peer.filled = static_cast<std::size_t>(n);
    return true;
  }

  // Reads `size` bytes of `peer`, first those already read from its socket; false at the end
  // of its stream, or when they have not all come by `deadline`.
  static bool ReadAll(Peer& peer, void* data, std::size_t size,
                      const std::optional<Clock::time_point>& deadline) {
    uint8_t* p = static_cast<uint8_t*>(data);
    while (size > 0) {
      if (!peer.Buffered() && !Refill(peer, deadline)) return false;
      const std::size_t part = std::min(size, peer.filled - peer.taken);
      std::memcpy(p, peer.inbox.data() + peer.taken, part);
      peer.taken += part;
      p += part;
      size -= part;
    }
    return true;
  }

  // The master waits a bounded time for the rest of an ion or of a message (its children
  // send them back to back); a slave waits for its master as long as it takes.
  std::optional<Clock::time_point> RestDeadline(int peer) const {
    if (peers_[peer].pid <= 0) return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(kIonRestSeconds));
  }

  WorkerEnd EndOf(int peer, int status) {
    WorkerEnd end;
    end.peer = peer;
    end.id = peers_[peer].pid;
    if (WIFEXITED(status)) {
      end.how = WorkerEnd::How::kExited;
      end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      end.how = WorkerEnd::How::kSignalled;
      end.code = WTERMSIG(status);
    }
    if (TakePending(peer, kTagWorkerFailure)) {
      int said = 0;
      UnpackWorkerFailure(in_, said, end.message);
      end.reported = true;
      // The system keeps 8 bits of an exit status; the worker's own word gives all of it.
      if (end.how == WorkerEnd::How::kExited && (said & 0xff) == end.code) end.code = said;
    }
    return end;
  }

  // Reads one frame of `peer`; false (and the peer ended) at the end of its socket.
  // A frame begun is finished by `deadline`, or the peer is lost.
  bool ReadFrame(int peer, Frame& frame, const std::optional<Clock::time_point>& deadline) {
    FrameHeader header;
    Peer& from = peers_[peer];
    bool ok = ReadAll(from, &header, sizeof header, deadline);
    if (ok) {
      frame.tag = header.tag;
      frame.bytes.resize(header.length);
      ok = ReadAll(from, frame.bytes.data(), header.length, deadline);
    }
    if (!ok) End(peer, deadline.has_value() && Clock::now() >= *deadline);
    return ok;
  }

  // Makes a pending frame of `peer` with `tag` the received message.
  bool TakePending(int peer, int tag) {
    std::deque<Frame>& pending = peers_[peer].pending;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->tag != tag) continue;
      in_.Assign(std::move(it->bytes));
      pending.erase(it);
      return true;
    }
    return false;
  }

  // Reads one frame of `peer`: true when it has `tag` (it is then the received message),
  // false otherwise (kept for later, or the peer ended).
  bool ReadAwaited(int peer, int tag, const std::optional<Clock::time_point>& deadline) {
    Frame frame;
    if (!ReadFrame(peer, frame, deadline)) return false;
    if (frame.tag != tag) {
      peers_[peer].pending.push_back(std::move(frame));
      return false;
    }
    in_.Assign(std::move(frame.bytes));
    return true;
  }

  int ReceiveFrom(int peer, int tag) {
    if (TakePending(peer, tag)) return peer;
    const std::optional<Clock::time_point> deadline = RestDeadline(peer);
    while (Alive(peer))
      if (ReadAwaited(peer, tag, deadline)) return peer;
    return kPeerGone;
  }

  // Serves the peers in turn, starting after the last one served, so that a fast slave
  // cannot keep a slower one waiting. One poll finds every peer with something to read;
  // they are all served before the next poll. With many slaves the master would otherwise
  // poll every socket again for each ion, and a poll over all of them costs more than the
  // ion itself.
  int ReceiveFromAny(int tag) {
    for (int i = 1; i <= Peers(); ++i) {
      const int peer = (last_ + i) % Peers();
      if (TakePending(peer, tag)) return Heard(peer);
    }
    for (;;) {
      // Frames already read from a socket are not announced by poll, and the sockets the
      // last poll found readable hold bytes still.
      for (int i = 1; i <= Peers(); ++i) {
        const int peer = (last_ + i) % Peers();
        while (Alive(peer) && (peers_[peer].Buffered() || peers_[peer].readable)) {
          if (ReadAwaited(peer, tag, RestDeadline(peer))) return Heard(peer);
        }
      }
      polled_.clear();
      owners_.clear();
      for (int i = 1; i <= Peers(); ++i) {
        const int peer = (last_ + i) % Peers();
        if (!Alive(peer)) continue;
        polled_.push_back(pollfd{peers_[peer].fd, POLLIN, 0});
        owners_.push_back(peer);
      }
      if (polled_.empty()) return kPeerGone;
      if (StopRequested != 0) return kStopWhileWaiting;
      const int ready = ::poll(polled_.data(), polled_.size(), kStopPollMilliseconds);
      if (ready < 0) {
        if (errno == EINTR) continue;
        Fail(kStatusNoSlave, "LocalChannel::Receive", std::strerror(errno));
      }
      if (ready == 0) WarnOfSilence();
      for (std::size_t i = 0; i < polled_.size(); ++i) {
        if (polled_[i].revents != 0) peers_[owners_[i]].readable = true;
      }
    }
  }

  int Heard(int peer) {
    silence_.Heard(Clock::now());
    return last_ = peer;
  }

  void WarnOfSilence() {
    const Clock::time_point now = Clock::now();
    if (!silence_.Due(now)) return;
    std::vector<SilentWorker> workers;
    for (int peer = 0; peer < Peers(); ++peer)
      if (Alive(peer)) workers.push_back(SilentWorker{peer + 1, peers_[peer].pid, ""});
    std::cerr << SilenceWarning(silence_.Silence(now), workers) << std::flush;
  }

  std::vector<Peer> peers_;
  std::vector<WorkerEnd> ends_;
  SilenceWatch silence_;
  int last_ = -1;
  std::vector<pollfd> polled_;  // ReceiveFromAny's poll, kept so that it allocates nothing
  std::vector<int> owners_;     // the peer of each entry
  bool grouping_ = false;       // between BeginGroup and EndGroup
  MemoryMessage out_;
  MemoryMessage in_;
};

// The environment of a slave: this process's, with the slave variable set.
std::vector<std::string> SlaveEnvironment() {
  std::vector<std::string> environment;
  const std::string prefix = std::string(kLocalSlaveVariable) + "=";
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.push_back(*entry);
  environment.push_back(prefix + std::to_string(kSlaveSocket));
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts one slave; false when the system refuses a socket or a process.
bool StartChild(const SlaveCommand& command, std::vector<Peer>& peers) {
  std::vector<std::string> arguments{command.program};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> environment = SlaveEnvironment();
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  std::cout.flush();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A process group of its own: an interrupt typed at the terminal is the master's
    // business, which then stops its slaves.
    ::setpgid(0, 0);
    if (sockets[1] == kSlaveSocket) {
      ::fcntl(kSlaveSocket, F_SETFD, 0);
    } else {
      ::dup2(sockets[1], kSlaveSocket);
    }
    // The terminal's input is the master's (its pauses read it), and the slaves' output
    // would only mix with the master's ion lines.
    if (null_device >= 0) {
      ::dup2(null_device, STDIN_FILENO);
      ::dup2(null_device, STDOUT_FILENO);
    }
    ::close_range(kSlaveSocket + 1, ~0U, 0);
    ::execve(command.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (null_device >= 0) ::close(null_device);
  ::close(sockets[1]);
  if (pid < 0) {
    ::close(sockets[0]);
    return false;
  }
  peers.push_back(Peer{sockets[0], pid, {}, {}, 0, 0, {}, false});
  return true;
}

}  // namespace

// The processors this process may run on (taskset, a cgroup's cpuset, a batch system's
// binding), not every processor of the machine: more workers than that only share them.
int UsableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return n;
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::unique_ptr<Channel> StartLocalSlaves(const std::vector<LoadEntry>* load,
                                          const SlaveCommand& command, std::ostream& out,
                                          std::ostream& err) {
  std::vector<Peer> peers;
  auto start = [&](const LoadEntry& entry) {
    StartResult result;
    if (!IsThisMachine(entry.host)) {
      result.error = "\n\tNo PVM virtual machine runs: only this machine can start processes";
    } else if (entry.count < 0) {
      result.error = "\n\tInvalid argument";
    } else {
      while (result.started < entry.count && StartChild(command, peers)) ++result.started;
      if (result.started == 0) result.error = "\n\tOut of resources";
    }
    return result;
  };
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  const std::vector<LoadEntry> processors{
      {name[0] != '\0' ? name : "localhost", UsableProcessors()}};
  StartFromLoad(load != nullptr ? *load : processors, start, out, err);
  return std::make_unique<LocalChannel>(std::move(peers));
}

std::unique_ptr<Channel> LocalParentChannel(int socket) {
  return std::make_unique<LocalChannel>(
      std::vector<Peer>{Peer{socket, -1, {}, {}, 0, 0, {}, false}});
}

}  // namespace ruvak
