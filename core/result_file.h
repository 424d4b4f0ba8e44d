#pragma once
// Result files and the output directory. A result file is built in memory and written
// under a temporary name in its own directory, then renamed into place: a run that is
// killed, or a disk that fills, never leaves a truncated profile beside complete-looking
// ones. The output directory is locked for the life of the run, so two runs never mix
// their files in it.

#include <span>
#include <string>
#include <string_view>

namespace ruvak {

enum class WriteOutcome {
  kWritten,    // the file holds `content`
  kNotOpened,  // the temporary file could not be created; nothing changed
  kFailed,     // a write, the close or the rename failed; nothing changed
};

// Writes `content` to a temporary file beside `path` and renames it to `path`. On failure
// the temporary file is removed and errno tells why.
WriteOutcome WriteFileReplacing(const std::string& path, std::string_view content);

// WriteFileReplacing of `parts` one after the other: a large block need not be copied into
// one string with the rest first.
WriteOutcome WriteFileReplacing(const std::string& path, std::span<const std::string_view> parts);

// Ends the process with status 301: "# Error: <where>, Can't write <path> (<errno text>)".
[[noreturn]] void FailedWrite(const std::string& path, const char* where);

// WriteFileReplacing, ending the process with status 301 naming the file when it fails:
// "# Error: <where>, Can't create <path>" when it cannot be created, FailedWrite otherwise. With
// `skippable` a file that cannot be created is left out silently (its writer treats it as
// optional); a failed write still ends the run.
void SaveResultFile(const std::string& path, std::string_view content, const char* where,
                    bool skippable = false);
// SaveResultFile of `parts` one after the other.
void SaveResultFile(const std::string& path, std::span<const std::string_view> parts,
                    const char* where, bool skippable = false);

// Appends `text` to `path` (created when missing), ending the process with status 301
// naming the file when it cannot be opened ("Can't create") or the write or close fails.
void AppendResultFile(const std::string& path, std::string_view text, const char* where);

// Name of the lock file in an output directory.
inline constexpr char kOutputLockName[] = ".ruvak.lock";

// Takes an exclusive lock (flock) on the lock file of `directory`, held until the process
// ends. True when this process holds it (also when it already did); false when another
// process holds it. A lock file that cannot be created is no reason to refuse: the writes
// of the run report the directory then.
bool LockOutputDirectory(const std::string& directory);
// Gives the lock of `directory` up (a process that runs again, elsewhere, after its run).
void UnlockOutputDirectory(const std::string& directory);

}  // namespace ruvak
