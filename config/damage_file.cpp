#include "config/damage_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace ruvak {

namespace {

// The whole file, at most kLargestDamageFileBytes; "" and `error` set when it is not a
// regular file, cannot be read or is larger.
std::string ReadBounded(const std::string& path, std::string& error, bool& opened) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  opened = fd >= 0;
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return "";
  }
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
  } else {
    text.resize(static_cast<std::size_t>(kLargestDamageFileBytes) + 1);
    std::size_t filled = 0;
    for (;;) {
      const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = path + ": " + std::strerror(errno);
      if (n <= 0) break;
      filled += static_cast<std::size_t>(n);
      if (filled == text.size()) break;
    }
    text.resize(filled);
    if (error.empty() && filled > static_cast<std::size_t>(kLargestDamageFileBytes))
      error = path + ": larger than a damage profile (" + std::to_string(kLargestDamageFileBytes) +
              " bytes at most)";
  }
  ::close(fd);
  return error.empty() ? text : "";
}

bool ReadNumbers(const std::string& line, std::vector<double>& numbers) {
  std::istringstream in(line);
  numbers.clear();
  double value = 0.0;
  while (in >> value) numbers.push_back(value);
  return in.eof();
}

std::string ParseProfile(const std::string& path, const std::string& text,
                         DamageFileProfile& profile) {
  std::istringstream lines(text);
  std::string line;
  std::vector<double> numbers;
  int number = 0;
  auto at = [&](const std::string& what) {
    return path + ", line " + std::to_string(number) + ": " + what;
  };
  ++number;
  if (!std::getline(lines, line) || line.rfind('#', 0) != 0 ||
      !ReadNumbers(line.substr(1), numbers) || numbers.size() != 3)
    return at("\"# min max width\" expected");
  const float min = static_cast<float>(numbers[0]), max = static_cast<float>(numbers[1]);
  const float width = static_cast<float>(numbers[2]);
  if (!(std::isfinite(min) && std::isfinite(max) && std::isnormal(width) && width > 0.0f &&
        min < max))
    return at("the range needs finite numbers, min below max and a positive width");
  profile.min = min;
  profile.max = max;
  profile.width = width;
  for (float& value : profile.values) {
    ++number;
    if (!std::getline(lines, line) || !ReadNumbers(line, numbers) || numbers.size() != 3)
      return at("a bin \"depth density percentage\" expected (" +
                std::to_string(kDamageProfileBins) + " bins)");
    value = static_cast<float>(numbers[1]);
    if (!(std::isfinite(value) && value >= 0.0f))
      return at("the defect density must be a finite number, 0 or more");
  }
  // After the bins only the footer, or nothing.
  while (std::getline(lines, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") != std::string::npos && line[0] != '#')
      return at("more than " + std::to_string(kDamageProfileBins) + " bins");
  }
  return "";
}

}  // namespace

DamageFileRead ReadDamageFile(const std::string& path, DamageFileProfile& profile) {
  DamageFileRead read;
  const std::string text = ReadBounded(path, read.error, read.opened);
  if (read.error.empty()) read.error = ParseProfile(path, text, profile);
  return read;
}

}  // namespace ruvak
