#include "core/table_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ruvak {

std::string TableDirectory(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::string(fallback);
  std::string prefix(value);
  // The value is a prefix, but a user who names an existing directory means that
  // directory, not files beside it whose names begin with its name.
  struct stat info {};
  if (!prefix.empty() && prefix.back() != '/' && ::stat(prefix.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    prefix += '/';
  }
  return prefix;
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return true;
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    start = slash + 1;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeParentDirectories(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  return MakeDirectories(path.substr(0, slash));
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  if (!MakeParentDirectories(path)) return false;
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = write(file);
  ok = (std::fflush(file) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

long FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

CacheRead ReadCacheFile(const std::string& path, void* buffer, size_t bytes) {
  const long size = FileSize(path);
  if (size < 0) return CacheRead::kMissing;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return CacheRead::kMissing;
  const bool complete =
      size == static_cast<long>(bytes) && std::fread(buffer, 1, bytes, file) == bytes;
  std::fclose(file);
  if (complete) return CacheRead::kRead;
  std::fprintf(stderr, "# Damaged table file %s (%ld bytes instead of %zu), generating it again\n",
               path.c_str(), size, bytes);
  return CacheRead::kDamaged;
}

}  // namespace ruvak
