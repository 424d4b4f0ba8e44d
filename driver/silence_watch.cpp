#include "driver/silence_watch.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ruvak {

namespace {

// A long silence is this many times the longest gap between two ions.
constexpr double kGapsOfSilence = 10.0;

}  // namespace

void SilenceWatch::Heard(Clock::time_point now) {
  // The first gap holds the workers' set-up, not an ion.
  if (heard_) longestGap_ = std::max(longestGap_, Silence(now));
  heard_ = true;
  said_ = false;
  last_ = now;
}

bool SilenceWatch::Due(Clock::time_point now) {
  if (said_ || Silence(now) < Limit()) return false;
  said_ = true;
  return true;
}

double SilenceWatch::Limit() const {
  if (!heard_) return kSetUpSilenceSeconds;
  return std::max(kSilenceSeconds, kGapsOfSilence * longestGap_);
}

double SilenceWatch::Silence(Clock::time_point now) const {
  return std::chrono::duration<double>(now - last_).count();
}

std::string ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return "gone";
  // The state follows the command name, which is in parentheses and may hold any byte.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return "unknown";
  switch (line[close + 2]) {
    case 'R':
      return "running";
    case 'S':
      return "sleeping";
    case 'D':
      return "waiting for the disk";
    case 'T':
    case 't':
      return "stopped";
    case 'Z':
      return "zombie";
    default:
      return std::string("state ") + line[close + 2];
  }
}

std::string SilenceWarning(double seconds, const std::vector<SilentWorker>& workers) {
  std::ostringstream text;
  text << "# Warning: no worker has sent anything for " << std::lround(seconds) << " s (";
  for (std::size_t i = 0; i < workers.size(); ++i) {
    const SilentWorker& worker = workers[i];
    text << (i > 0 ? "; " : "") << "worker " << worker.number;
    if (worker.pid > 0)
      text << ", pid " << worker.pid << ": " << ProcessState(worker.pid);
    else
      text << ", " << worker.name;
  }
  text << "); still waiting, an interrupt (Ctrl-C) ends the run with the ions collected so far\n";
  return text.str();
}

}  // namespace ruvak
