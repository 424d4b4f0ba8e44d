#pragma once
// The file "load": the hosts the slaves of a simulation start on, and how many on each.
// It is a sequence of pairs, a host name (one word) and a number of processes; line breaks
// do not matter. The master reads it again at the start of every simulation.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace ruvak {

// The file, in the working directory, that names the hosts and process counts of the slaves.
inline constexpr char kLoadFile[] = "load";

// Longest host name a pair may hold.
inline constexpr std::size_t kMaxHostName = 255;
// More processes than this, over all pairs, are never started.
inline constexpr int kMaxSlaves = 99;

struct LoadEntry {
  std::string host;
  int count = 0;
};

// Reads the pairs of `path` until its end, or until a pair cannot be read (a number that is
// not an integer, a host word longer than kMaxHostName): reading stops there. False when the
// file cannot be opened.
bool ReadLoadFile(const std::string& path, std::vector<LoadEntry>& entries);

// What starting the processes of one pair gave: how many started, and when none did, the
// reason as the text written to standard error.
struct StartResult {
  int started = 0;
  std::string error;
};

// Starts the slaves of the pairs in order. For each pair with a count other than 0:
// "# Starting <count> processes in <host>" on `out`, flushed; a pair that would take the
// total requested beyond kMaxSlaves is skipped; otherwise `start` is called with the pair.
// When nothing started, the reason goes to `err` and " --> ERROR" to `out`. Each pair's
// line then ends. Finally "# Total slaves started : <n>". Returns n.
int StartFromLoad(const std::vector<LoadEntry>& entries,
                  const std::function<StartResult(const LoadEntry&)>& start, std::ostream& out,
                  std::ostream& err);

// True for the names of this machine: "localhost", 127.0.0.1 and its host name (case does
// not matter in host names).
bool IsThisMachine(const std::string& host);

}  // namespace ruvak
