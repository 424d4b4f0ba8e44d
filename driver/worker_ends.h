#pragma once
// How the master's workers end. A worker that fails tells its master why (its error text
// and exit status, in one message, just before it ends); the master reaps every worker,
// says how each ended that it did not stop itself, passes on the first error text it
// received, and takes that status as its own when every worker failed the same way.
// Workers that the master stops get a short grace period to end, then SIGKILL: a stopped
// (SIGSTOP) worker must not keep the results from being written.

#include <sys/types.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace ruvak {

class Channel;
class Packer;
class Unpacker;

// Seconds a worker has to end after SIGTERM before it is killed.
inline constexpr double kWorkerStopGraceSeconds = 3.0;

// How one worker ended while the master still counted on it.
struct WorkerEnd {
  // kUnresponsive: it kept the master waiting in the middle of an ion and was killed.
  enum class How { kUnknown, kExited, kSignalled, kUnresponsive };
  int peer = 0;         // position in start order, from 0
  long id = 0;          // process id (local workers) or PVM task id
  bool isTask = false;  // `id` is a PVM task id
  How how = How::kUnknown;
  int code = 0;           // exit status (as the worker chose it) or signal number
  bool reported = false;  // the worker sent its error text before it ended
  std::string message;    // that text, its line end included
};

// The failure message of a worker: its exit status and its error text.
void PackWorkerFailure(Packer& message, int status, const std::string& text);
void UnpackWorkerFailure(Unpacker& message, int& status, std::string& text);

// From now on a failing process (core/error.h) first sends its status and error text to
// peer 0 of `master`, its master. Null stops it.
void ReportFailuresTo(Channel* master);

// Sends SIGTERM to `children`, waits at most `graceSeconds` for them to end, kills the
// rest with SIGKILL and reaps every one.
void EndChildren(const std::vector<pid_t>& children, double graceSeconds);

// What the master makes of its workers' ends over one simulation.
class WorkerEnds {
 public:
  // Says on `err` how each of `ends` ended; the first error text received is passed on.
  // Without ends it leaves `err` alone (no flush).
  void Note(const std::vector<WorkerEnd>& ends, std::ostream& err);
  // The status of the master when all `workers` have ended: that of the workers when each
  // of them exited with the same non-zero status, otherwise `fallback`.
  int CommonStatus(int workers, int fallback) const;

 private:
  std::vector<WorkerEnd> ends_;
  bool forwarded_ = false;
};

// One line (with its line end) saying how a worker ended.
std::string DescribeWorkerEnd(const WorkerEnd& end);

// Why the load file `path` started no worker, as an error line ending in a line end.
std::string WhyNoWorkerStarted(const std::string& path);

}  // namespace ruvak
