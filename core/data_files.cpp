#include "core/data_files.h"

#include <filesystem>
#include <system_error>

namespace ruvak {

namespace {

// Set by a binding, whose process is not the program.
std::string& ProgramDirectory() {
  static std::string directory;
  return directory;
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

void SetProgramDirectory(const std::string& directory) {
  ProgramDirectory() = directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

std::string ExecutableDirectory() {
  if (!ProgramDirectory().empty()) return ProgramDirectory();
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return "";
  return self.parent_path().string() + "/";
}

std::vector<std::string> DataDirectories(const std::string& primary) {
  std::vector<std::string> directories{primary};
  const std::string self = ExecutableDirectory();
  if (self.empty()) return directories;
  for (const char* relative : {"../Tables/", "../share/ruvak/", "Tables/"}) {
    directories.push_back(self + relative);
  }
  return directories;
}

std::string FindDataFile(const std::string& primary, const std::string& name) {
  for (const std::string& directory : DataDirectories(primary)) {
    if (IsFile(directory + name)) return directory + name;
  }
  return primary + name;
}

}  // namespace ruvak
