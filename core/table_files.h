#pragma once
// Where cached physics tables live and how they are written. Several worker processes
// may generate the same table at once, so a table is always written to a private
// temporary name in its final directory and renamed into place: a reader sees either
// no file or a complete one. Workers on several hosts may share the directory, so the
// temporary name holds the host name as well as the process id; a temporary that a dead
// writer left behind is removed by the next writer of that file.
//
// A damaged cache may keep its size (a disk block overwritten in place). Each cache file
// the program writes therefore has a checksum file beside it, "<file>.sum", one text line
// with the generator version, the payload's length and its CRC-32, so that the file
// itself keeps its documented layout. A cache whose checksum file does not match it, or
// that holds non-finite values, is damaged and made again. A cache without a checksum
// file (one of an earlier version of the program, or one made elsewhere) is read as it is,
// with a warning on standard error.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/crc32.h"

namespace ruvak {

// The folder of the cached tables and of the electron densities when none is named.
inline constexpr char kDefaultTableFolder[] = "./Tables/";

// A folder named by the user (TABLES3DDIR, EDTDIR) taken as a path prefix, with a '/' added
// when it names an existing directory without one; `fallback` when `value` is null (unset).
std::string TableFolder(const char* value, const char* fallback = kDefaultTableFolder);

// Where the tables of a run are: the program's entry takes them from TABLES3DDIR and EDTDIR
// (TableFoldersNamed) and hands them down; nothing below it reads the environment.
struct TableFolders {
  std::string tables = kDefaultTableFolder;     // nuclear and electronic stopping caches
  std::string screening = "./";                 // screening functions read from files
  std::string densities = kDefaultTableFolder;  // radial and 3-D electron densities
  // The values as the user gave them ("" when unset), for the input check's findings.
  std::string tablesGiven, densitiesGiven;
};

// The folders named by the values of TABLES3DDIR and EDTDIR (null when unset): the
// screening files are looked for in the current directory when TABLES3DDIR is unset.
TableFolders TableFoldersNamed(const char* tables, const char* densities);

// Creates directory `path` and its parents (no shell involved). True when it exists
// afterwards.
bool MakeDirectories(const std::string& path);

// Creates the directory part of `path` (everything up to the last '/').
bool MakeParentDirectories(const std::string& path);

// Opens a temporary file beside `path` (in binary mode), lets `write` fill it, and
// renames it to `path`. Returns false, leaving no file behind, when the directory cannot
// be created, the file cannot be opened, `write` returns false or a write fails.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Version of the table generators: raised whenever a generator changes what it writes, so
// that caches of an earlier version are made again rather than read.
inline constexpr int kTableGeneratorVersion = 1;

// The private temporary name of this process for `path`: "<path>.tmp.<host>.<pid>".
std::string TemporaryNameOf(const std::string& path);

// Removes the temporaries of `path` that writers on this host left when they died, and
// those of other hosts older than a day.
void RemoveDeadTemporaries(const std::string& path);

// The checksum file of cache file `path`.
std::string ChecksumFileOf(const std::string& path);

// WriteFileAtomically for a cache that is read again: the checksum file of what `write`
// wrote is put in place before the file itself, so a complete file never lacks its sum.
bool WriteCacheFile(const std::string& path, const std::function<bool(std::FILE*)>& write);

// True when every value is finite.
bool AllFinite(const double* values, size_t count);

// Size of a file in bytes, or -1 when it does not exist.
long FileSize(const std::string& path);

// What became of an attempt to read a cached table whose size is known.
enum class CacheRead { kMissing, kRead, kDamaged };

// Reads the cache file `path`, which must hold exactly `bytes` bytes, into `buffer`.
// kMissing when the file does not exist or cannot be opened; kDamaged, after saying so on
// standard error, when its size is wrong, the read comes up short or its checksum file
// does not match it: either way the caller generates the table anew.
CacheRead ReadCacheFile(const std::string& path, void* buffer, size_t bytes);

// ReadCacheFile of a table of `count` doubles, which are damaged when one is not finite.
CacheRead ReadCacheTable(const std::string& path, double* values, size_t count);

// The checksum test alone, for caches whose readers parse the file themselves: kMissing
// when `path` does not exist; kRead when its checksum file matches it or there is none;
// kDamaged, after saying so on standard error, when it does not match.
CacheRead CheckCacheFile(const std::string& path);

// The same test for a file already read whole, as the bytes `head` followed by `body`:
// kRead when its checksum file matches them or there is none; kDamaged, after saying so on
// standard error, when it does not match. Saves a second pass over a large file.
CacheRead CheckCacheBytes(const std::string& path, const void* head, size_t headBytes,
                          const void* body, size_t bodyBytes);

// How a file compares with its checksum file.
enum class SumMatch { kMatches, kNoSum, kDiffers };

// The checksum test for data that the program cannot make again (the radial densities that
// come with it), without a word: kDiffers, with `why`, when the file cannot be read, its
// checksum file cannot be read or does not match it.
SumMatch MatchChecksumFile(const std::string& path, std::string& why);

// Memory for a large table of `count` doubles (not cleared), in 2 MB pages where the system
// grants them: a table of several MB read at scattered points then needs a few address
// translations instead of one per 4 KB page, and filling it a few page faults instead of
// thousands. nullptr when there is no memory. Released by std::free (FreeTableMemory).
double* AllocateTableMemory(size_t count);
struct FreeTableMemory {
  void operator()(double* table) const;
};

// Says on standard error that the table file `path` is damaged (`why`) and is made again.
void ReportDamagedTable(const std::string& path, const std::string& why);

}  // namespace ruvak
