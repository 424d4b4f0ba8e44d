#include "driver/worker_ends.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "driver/channel.h"
#include "driver/load_file.h"

namespace ruvak {

namespace {

// The channel a failing worker reports to.
Channel* failureChannel = nullptr;

void SendFailure(int status, const std::string& text) {
  Channel* master = failureChannel;
  // A failure while sending ends the process without a second attempt.
  failureChannel = nullptr;
  if (master == nullptr) return;
  PackWorkerFailure(master->NewMessage(), status, text);
  master->Send(0, kTagWorkerFailure);
  // The report, and the ions held back before it, must leave before the process ends.
  master->EndGroup();
}

// True when the ends are one kind of failure: every worker exited with one non-zero status.
bool SameExit(const WorkerEnd& a, const WorkerEnd& b) {
  return a.how == WorkerEnd::How::kExited && b.how == WorkerEnd::How::kExited && a.code == b.code;
}

}  // namespace

void PackWorkerFailure(Packer& message, int status, const std::string& text) {
  const int32_t head[2] = {status, static_cast<int32_t>(text.size())};
  message.Ints(head, 2);
  message.Bytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

void UnpackWorkerFailure(Unpacker& message, int& status, std::string& text) {
  int32_t head[2] = {0, 0};
  message.Ints(head, 2);
  status = head[0];
  // A text longer than an error line is not one; keep what a line can hold.
  constexpr int32_t kLongest = 4096;
  text.assign(static_cast<size_t>(std::clamp(head[1], 0, kLongest)), '\0');
  message.Bytes(reinterpret_cast<uint8_t*>(text.data()), static_cast<int>(text.size()));
}

void ReportFailuresTo(Channel* master) {
  failureChannel = master;
  SetFailureListener(master != nullptr ? SendFailure : nullptr);
}

void EndChildren(const std::vector<pid_t>& children, double graceSeconds) {
  for (pid_t child : children) ::kill(child, SIGTERM);
  std::vector<pid_t> left = children;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(left, [](pid_t child) {
      const pid_t ended = ::waitpid(child, nullptr, WNOHANG);
      return ended == child || (ended < 0 && errno != EINTR);
    });
    if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stopped, or deaf to SIGTERM: SIGKILL ends a stopped process as well.
  for (pid_t child : left) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string DescribeWorkerEnd(const WorkerEnd& end) {
  std::ostringstream line;
  line << "# Error: worker " << end.peer + 1 << " (" << (end.isTask ? "task " : "pid ") << end.id
       << ") ";
  switch (end.how) {
    case WorkerEnd::How::kExited:
      line << "exited with status " << end.code;
      break;
    case WorkerEnd::How::kSignalled:
      line << "was killed by signal " << end.code << " (" << ::strsignal(end.code) << ")";
      break;
    case WorkerEnd::How::kUnresponsive:
      line << "sent part of an ion and nothing more for " << kIonRestSeconds
           << " s (stopped, or stuck): it was killed";
      break;
    case WorkerEnd::How::kUnknown:
      line << "ended without saying why (killed, or it crashed)";
      break;
  }
  line << "\n";
  return line.str();
}

void WorkerEnds::Note(const std::vector<WorkerEnd>& ends, std::ostream& err) {
  // The master notes the ends after every message it receives, mostly none. Flushing `err`
  // then would flush the standard output tied to it as well: a system call per ion line.
  if (ends.empty()) return;
  for (const WorkerEnd& end : ends) {
    err << DescribeWorkerEnd(end);
    if (end.reported && !forwarded_) {
      forwarded_ = true;
      // Some error texts start with a line end of their own.
      const size_t start = std::min(end.message.find_first_not_of('\n'), end.message.size());
      const std::string said = end.message.substr(start);
      err << "# Error: worker " << end.peer + 1 << " said: " << said;
      if (said.empty() || said.back() != '\n') err << "\n";
    }
    ends_.push_back(end);
  }
  err.flush();
}

int WorkerEnds::CommonStatus(int workers, int fallback) const {
  if (ends_.empty() || static_cast<int>(ends_.size()) != workers) return fallback;
  for (const WorkerEnd& end : ends_)
    if (!SameExit(end, ends_.front())) return fallback;
  return ends_.front().code != 0 ? ends_.front().code : fallback;
}

std::string WhyNoWorkerStarted(const std::string& path) {
  const std::string name = "\"" + path + "\"";
  const std::string start = "# Error: no worker started: ";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return start + "no process could be started on this machine\n";
  if (S_ISDIR(info.st_mode)) return start + name + " is a directory\n";
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (unsigned char c : text)
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'))
      return start + name + " is not a text file of host names and process counts\n";
  std::istringstream words(text);
  std::string host, count;
  if (!(words >> host)) return start + name + " is empty\n";
  std::vector<LoadEntry> entries;
  ReadLoadFile(path, entries);
  if (entries.empty()) {
    words >> count;
    return start + "the first pair of " + name + " (" + host + " " + count +
           ") has no whole number of processes\n";
  }
  bool anyAsked = false;
  for (const LoadEntry& entry : entries) anyAsked = anyAsked || entry.count != 0;
  if (!anyAsked) return start + name + " asks for 0 processes on every host\n";
  return start + "none of the processes " + name + " asks for could be started\n";
}

}  // namespace ruvak
