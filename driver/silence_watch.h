#pragma once
// The master's watch over a wait in which no worker sends anything. Workers that are all
// stopped (SIGSTOP) or stuck between ions keep the master waiting as long as they stay so,
// and an ion's time has no bound the master could enforce; so it does not end them, but
// after a long silence it says so once on standard error, with each worker's process id and
// state, and waits on: an interrupt still ends the run with the ions collected.
//
// A silence is long when it lasts kSilenceSeconds, or ten times the longest gap between two
// ions seen so far when that is longer (slow ions). Before the first ion of a simulation the
// workers may still be preparing tables, which can take minutes: the limit is then
// kSetUpSilenceSeconds.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ruvak {

inline constexpr double kSilenceSeconds = 60.0;
inline constexpr double kSetUpSilenceSeconds = 600.0;

class SilenceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SilenceWatch(Clock::time_point start = Clock::now()) : last_(start) {}

  // A worker's ion (its first message) came at `now`.
  void Heard(Clock::time_point now);
  // True once per silence: when it has lasted Limit() at `now`.
  bool Due(Clock::time_point now);
  // The silence after which Due says so, in seconds.
  double Limit() const;
  // Seconds since the last ion (or the start).
  double Silence(Clock::time_point now) const;

 private:
  Clock::time_point last_;
  double longestGap_ = 0.0;
  bool heard_ = false;
  bool said_ = false;
};

// A worker as the message names it: its number (from 1) and process id (or, without one,
// a name such as "MPI rank 2").
struct SilentWorker {
  int number = 0;
  pid_t pid = -1;
  std::string name;
};

// The state of process `pid` as the kernel reports it ("running", "sleeping", "stopped",
// "zombie", ...; "gone" when there is no such process).
std::string ProcessState(pid_t pid);

// The warning, with its line end: "# Warning: no worker has sent anything for 61 s (worker 1,
// pid 1234: stopped; ...); still waiting, an interrupt (Ctrl-C) ends the run with the ions
// collected so far".
std::string SilenceWarning(double seconds, const std::vector<SilentWorker>& workers);

}  // namespace ruvak
