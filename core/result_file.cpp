#include "core/result_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/error.h"

namespace ruvak {

namespace {

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string Reason() {
  return std::string(" (") + std::strerror(errno) + ")";
}

}  // namespace

WriteOutcome WriteFileReplacing(const std::string& path, std::string_view content) {
  return WriteFileReplacing(path, std::span(&content, 1));
}

WriteOutcome WriteFileReplacing(const std::string& path, std::span<const std::string_view> parts) {
  // The process id keeps the temporary names of two processes apart; the lock of the
  // output directory keeps two runs apart.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return WriteOutcome::kNotOpened;
  bool ok = true;
  for (const std::string_view part : parts) {
    if (!(ok = WriteAll(fd, part))) break;
  }
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (ok) return WriteOutcome::kWritten;
  ::unlink(temporary.c_str());
  errno = saved;
  return WriteOutcome::kFailed;
}

void SaveResultFile(const std::string& path, std::string_view content, const char* where,
                    bool skippable) {
  SaveResultFile(path, std::span(&content, 1), where, skippable);
}

void SaveResultFile(const std::string& path, std::span<const std::string_view> parts,
                    const char* where, bool skippable) {
  switch (WriteFileReplacing(path, parts)) {
    case WriteOutcome::kWritten:
      return;
    case WriteOutcome::kNotOpened:
      if (skippable) return;
      Fail(kStatusCannotWrite, where, "Can't create " + path);
    case WriteOutcome::kFailed:
      FailedWrite(path, where);
  }
}

void FailedWrite(const std::string& path, const char* where) {
  Fail(kStatusCannotWrite, where, "Can't write " + path + Reason());
}

void AppendResultFile(const std::string& path, std::string_view text, const char* where) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail(kStatusCannotWrite, where, "Can't create " + path);
  const bool written = WriteAll(fd, text);
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    if (!written) errno = saved;
    FailedWrite(path, where);
  }
}

namespace {

// The locks this process holds, by absolute directory: flock belongs to the open file, so a
// second open in this process would conflict with the first, and each directory is locked
// once. The descriptors stay open until the process ends (or the lock is given up), which
// releases the locks; close-on-exec keeps worker processes out of them.
std::map<std::string, int>& HeldLocks() {
  static std::map<std::string, int> held;
  return held;
}

std::string LockKey(const std::string& directory) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(directory, error);
  return error ? directory : absolute.lexically_normal().string();
}

}  // namespace

void UnlockOutputDirectory(const std::string& directory) {
  std::map<std::string, int>& held = HeldLocks();
  const auto found = held.find(LockKey(directory));
  if (found == held.end()) return;
  ::close(found->second);
  held.erase(found);
}

bool LockOutputDirectory(const std::string& directory) {
  std::map<std::string, int>& held = HeldLocks();
  const std::string key = LockKey(directory);
  if (held.count(key) != 0) return true;
  const std::string path = directory + "/" + kOutputLockName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  held[key] = fd;
  return true;
}

}  // namespace ruvak
