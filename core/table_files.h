#pragma once
// Where cached physics tables live and how they are written. Several worker processes
// may generate the same table at once, so a table is always written to a private
// temporary name in its final directory and renamed into place: a reader sees either
// no file or a complete one.

#include <cstdio>
#include <functional>
#include <string>

namespace ruvak {

// The value of environment variable `variable` taken as a path prefix (with a '/' added
// when it names an existing directory without one), or `fallback` when it is unset.
std::string TableDirectory(const char* variable, const char* fallback = "./Tables/");

// Creates directory `path` and its parents (no shell involved). True when it exists
// afterwards.
bool MakeDirectories(const std::string& path);

// Creates the directory part of `path` (everything up to the last '/').
bool MakeParentDirectories(const std::string& path);

// Opens a temporary file beside `path` (in binary mode), lets `write` fill it, and
// renames it to `path`. Returns false, leaving no file behind, when the directory cannot
// be created, the file cannot be opened, `write` returns false or a write fails.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Size of a file in bytes, or -1 when it does not exist.
long FileSize(const std::string& path);

// What became of an attempt to read a cached table whose size is known.
enum class CacheRead { kMissing, kRead, kDamaged };

// Reads the cache file `path`, which must hold exactly `bytes` bytes, into `buffer`.
// kMissing when the file does not exist or cannot be opened; kDamaged, after saying so on
// standard error, when its size is wrong or the read comes up short: either way the caller
// generates the table anew.
CacheRead ReadCacheFile(const std::string& path, void* buffer, size_t bytes);

}  // namespace ruvak
