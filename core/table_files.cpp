#include "core/table_files.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/log.h"

namespace ruvak {

namespace {

// A temporary of another host is taken for abandoned after this long (s): no table takes
// a day to write.
constexpr double kForeignTemporaryAge = 86400.0;

std::string OwnHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// What the checksum file says of its cache, or of the bytes it is compared with.
struct Checksum {
  int version = 0;
  long long bytes = -1;
  uint32_t crc = 0;
  bool operator==(const Checksum&) const = default;
};

Checksum ChecksumOf(const void* data, size_t size) {
  return Checksum{kTableGeneratorVersion, static_cast<long long>(size), Crc32(data, size)};
}

// The checksum of a whole file; false when it cannot be read.
bool ChecksumOfFile(const std::string& path, Checksum& sum) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<char> buffer(1 << 16);
  sum = Checksum{kTableGeneratorVersion, 0, 0};
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    sum.crc = Crc32(buffer.data(), got, sum.crc);
    sum.bytes += static_cast<long long>(got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// The line of a checksum file.
constexpr char kChecksumFormat[] = "RUVAK table version %d bytes %lld crc32 %08x\n";

// kNoSum when there is no checksum file; kDiffers when it cannot be read as one.
SumMatch ReadChecksumFile(const std::string& path, Checksum& sum) {
  std::FILE* file = std::fopen(ChecksumFileOf(path).c_str(), "r");
  if (file == nullptr) return SumMatch::kNoSum;
  unsigned int crc = 0;
  const bool read = std::fscanf(file, "RUVAK table version %d bytes %lld crc32 %x", &sum.version,
                                &sum.bytes, &crc) == 3;
  std::fclose(file);
  sum.crc = crc;
  return read ? SumMatch::kMatches : SumMatch::kDiffers;
}

// Whether the checksum file of `path` is `actual`; `why` says how it differs.
SumMatch Match(const std::string& path, const Checksum& actual, std::string& why) {
  Checksum stored;
  const SumMatch read = ReadChecksumFile(path, stored);
  if (read == SumMatch::kNoSum) return read;
  if (read == SumMatch::kDiffers) {
    why = "its checksum file cannot be read";
  } else if (stored.version != kTableGeneratorVersion) {
    why = "written by table generators of version " + std::to_string(stored.version) +
          ", these are version " + std::to_string(kTableGeneratorVersion);
  } else if (!(stored == actual)) {
    why = "checksum does not match";
  } else {
    return SumMatch::kMatches;
  }
  return SumMatch::kDiffers;
}

bool WriteChecksumFile(const std::string& path, const Checksum& sum) {
  return WriteFileAtomically(ChecksumFileOf(path), [&](std::FILE* file) {
    return std::fprintf(file, kChecksumFormat, sum.version, sum.bytes,
                        static_cast<unsigned int>(sum.crc)) > 0;
  });
}

// kRead when the checksum file of `path` is `actual`; kDamaged, said, when it is not. A
// cache without one is read as it is, with a word: every cache this program writes gets
// its checksum file first, so one without was made by an earlier version or elsewhere (a
// density table of another program, say), and making it again could throw away a table
// the user supplied.
CacheRead Compare(const std::string& path, const Checksum& actual) {
  std::string why;
  switch (Match(path, actual, why)) {
    case SumMatch::kMatches:
      return CacheRead::kRead;
    case SumMatch::kNoSum:
      LogErrorf(
          "# Table file %s has no checksum file (%s): read as it is (delete it to have "
          "it made again)\n",
          path.c_str(), ChecksumFileOf(path).c_str());
      return CacheRead::kRead;
    case SumMatch::kDiffers:
      break;
  }
  ReportDamagedTable(path, why);
  return CacheRead::kDamaged;
}

// The writer of temporary `name` (of "<base>.tmp.<host>.<pid>") is known to be gone.
bool AbandonedTemporary(const std::string& directory, const std::string& name, size_t prefix) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= prefix) return false;
  const std::string host = name.substr(prefix, dot - prefix);
  const std::string digits = name.substr(dot + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host == OwnHostName()) {
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
  }
  struct stat info {};
  return ::stat((directory + name).c_str(), &info) == 0 &&
         std::difftime(std::time(nullptr), info.st_mtime) > kForeignTemporaryAge;
}

}  // namespace

std::string TableFolder(const char* value, const char* fallback) {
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

TableFolders TableFoldersNamed(const char* tables, const char* densities) {
  TableFolders folders;
  folders.tables = TableFolder(tables);
  folders.screening = TableFolder(tables, "./");
  folders.densities = TableFolder(densities);
  folders.tablesGiven = tables != nullptr ? tables : "";
  folders.densitiesGiven = densities != nullptr ? densities : "";
  return folders;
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

std::string TemporaryNameOf(const std::string& path) {
  return path + ".tmp." + OwnHostName() + "." + std::to_string(::getpid());
}

void RemoveDeadTemporaries(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) == 0 && AbandonedTemporary(directory, name, prefix.size()))
      abandoned.push_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : abandoned) std::remove((directory + name).c_str());
}

namespace {

// Writes `path`'s content under its temporary name in the same directory; the name, or an
// empty text when the file could not be made or written (nothing is then left behind).
std::string WriteTemporary(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  if (!MakeParentDirectories(path)) return "";
  RemoveDeadTemporaries(path);
  const std::string temporary = TemporaryNameOf(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return "";
  bool ok = write(file);
  ok = (std::fflush(file) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  if (ok) return temporary;
  std::remove(temporary.c_str());
  return "";
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  const std::string temporary = WriteTemporary(path, write);
  if (temporary.empty()) return false;
  const bool ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

double* AllocateTableMemory(size_t count) {
  constexpr size_t kHugePageBytes = size_t{2} << 20;
  const size_t bytes = count * sizeof(double);
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  auto* table = static_cast<double*>(std::aligned_alloc(kHugePageBytes, rounded));
  if (table != nullptr) ::madvise(table, rounded, MADV_HUGEPAGE);  // a hint only
  return table;
}

void FreeTableMemory::operator()(double* table) const {
  std::free(table);
}

std::string ChecksumFileOf(const std::string& path) {
  return path + ".sum";
}

bool WriteCacheFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  // The payload is written under its temporary name first and summed from there; the sum
  // goes into place before the payload, so a reader never meets the payload without it.
  const std::string temporary = WriteTemporary(path, write);
  if (temporary.empty()) return false;
  Checksum sum;
  bool ok = ChecksumOfFile(temporary, sum) && WriteChecksumFile(path, sum);
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

bool AllFinite(const double* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

long FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

void ReportDamagedTable(const std::string& path, const std::string& why) {
  LogErrorf("# Damaged table file %s (%s), generating it again\n", path.c_str(), why.c_str());
}

CacheRead ReadCacheFile(const std::string& path, void* buffer, size_t bytes) {
  const long size = FileSize(path);
  if (size < 0) return CacheRead::kMissing;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return CacheRead::kMissing;
  const bool complete =
      size == static_cast<long>(bytes) && std::fread(buffer, 1, bytes, file) == bytes;
  std::fclose(file);
  if (complete) return Compare(path, ChecksumOf(buffer, bytes));
  LogErrorf("# Damaged table file %s (%ld bytes instead of %zu), generating it again\n",
            path.c_str(), size, bytes);
  return CacheRead::kDamaged;
}

CacheRead ReadCacheTable(const std::string& path, double* values, size_t count) {
  const CacheRead read = ReadCacheFile(path, values, count * sizeof(double));
  if (read != CacheRead::kRead || AllFinite(values, count)) return read;
  ReportDamagedTable(path, "values that are not finite");
  return CacheRead::kDamaged;
}

CacheRead CheckCacheBytes(const std::string& path, const void* head, size_t headBytes,
                          const void* body, size_t bodyBytes) {
  const uint32_t crc = Crc32(body, bodyBytes, Crc32(head, headBytes));
  return Compare(
      path, Checksum{kTableGeneratorVersion, static_cast<long long>(headBytes + bodyBytes), crc});
}

SumMatch MatchChecksumFile(const std::string& path, std::string& why) {
  Checksum actual;
  if (!ChecksumOfFile(path, actual)) {
    why = "it cannot be read";
    return SumMatch::kDiffers;
  }
  return Match(path, actual, why);
}

CacheRead CheckCacheFile(const std::string& path) {
  if (FileSize(path) < 0) return CacheRead::kMissing;
  Checksum actual;
  if (!ChecksumOfFile(path, actual)) return CacheRead::kMissing;
  return Compare(path, actual);
}

}  // namespace ruvak
