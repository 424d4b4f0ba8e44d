#pragma once
// Whole runs of the program for the driver tests: the physics tables shared by every run
// of the tests, a run in the background that a test can watch, interrupt and wait for, the
// slaves of a run, and the per-ion lines of its output.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace ruvak::whole_run {

// Boron at 10 keV into (100) silicon tilted 7 degrees, without rare events, with a damage
// model whose surviving fraction (4e-4) does not depend on the damage already there, so
// that damage from several slaves adds up exactly.
inline std::string BoronInSilicon(int implants) {
  return "Atom B 5 11.009 1480.0\n"
         "Atom Si 14 28.086 645.0\n"
         "LatticeParameter 5.431 5.431 5.431\n"
         "XTal 2 6 0.00 0.00 0.00 15.0\n"
         "XTal 2 6 0.25 0.25 0.25 15.0\n"
         "XMin 0.0\n"
         "XMax 1.0e9\n"
         "ABC 1 0 0\n"
         "FLAT 0 1 0\n"
         "Projectiles 1 0.0\n"
         "ENERGY 10000.0\n"
         "Tha 7.0\n"
         "Phi 22.0\n"
         "Dose 1.0e14\n"
         "RareEvent 0\n"
         "CteB 0.5\n"
         "CteC 0.0\n"
         "CteD 1e-10\n"
         "HSTFile[ B ]\n"
         "NumberOfImplants " +
         std::to_string(implants) + "\n";
}

// The physics tables of every run of the driver tests. Generating them takes longer than
// the runs, and every test is a process of its own, so they are kept in a directory under
// /tmp named after the program that generates them and its build time: a rebuilt program
// starts afresh (and the directories of its earlier builds are removed), the runs of one
// build share them. Tables are written atomically, so runs may generate them at once.
inline std::string SharedTableDirectory() {
  namespace fs = std::filesystem;
  const std::string binary = testing::RuvakBinary();
  struct stat info {};
  ::stat(binary.c_str(), &info);
  const std::string prefix =
      "ruvak-driver-tables-" + std::to_string(std::hash<std::string>{}(binary) % 1000000) + "-";
  const std::string name = prefix + std::to_string(info.st_mtime);
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/tmp", error)) {
    const std::string other = entry.path().filename().string();
    if (other.rfind(prefix, 0) == 0 && other != name) fs::remove_all(entry.path(), error);
  }
  const std::string directory = "/tmp/" + name + "/";
  fs::create_directories(directory, error);
  for (const char* density : {"N05.den", "N05.den.sum", "N14.den", "N14.den.sum"}) {
    if (fs::exists(directory + density)) continue;
    const std::string temporary = directory + density + ".copy" + std::to_string(::getpid());
    fs::copy_file(testing::SourceDir() + "/Tables/" + density, temporary, error);
    fs::rename(temporary, directory + density, error);
  }
  return directory;
}

// The environment of a run: the shared tables, and `extra` entries.
inline std::vector<std::string> RunEnvironment(std::vector<std::string> extra = {}) {
  const std::string tables = SharedTableDirectory();
  extra.push_back("TABLES3DDIR=" + tables);
  extra.push_back("EDTDIR=" + tables);
  return extra;
}

// The program started in `directory` with `arguments`, standard output and error in files;
// through `launcher` (a program and its arguments, such as mpirun) when it is not empty.
class BackgroundRun {
 public:
  BackgroundRun(const std::string& directory, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment,
                const std::vector<std::string>& launcher = {})
      : out_(capture_.File("out")), err_(capture_.File("err")) {
    const std::string program = testing::RuvakBinary();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
      std::vector<char*> argv;
      for (const std::string& word : launcher) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~BackgroundRun() {
    if (running_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& ErrPath() const { return err_; }

  // Waits at most `seconds` for the run to end; a run that does not is killed and its
  // status is -1 (a hang).
  testing::RunResult Wait(double seconds = 300.0) {
    testing::RunResult result;
    result.status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (running_) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        running_ = false;
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
      } else if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        running_ = false;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    result.out = testing::ReadWholeFile(out_);
    result.err = testing::ReadWholeFile(err_);
    return result;
  }

 private:
  testing::TempDir capture_;
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool running_ = true;
};

// Runs the program to its end (at most `seconds`).
inline testing::RunResult RunToEnd(const std::string& directory,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment,
                                   double seconds = 300.0) {
  BackgroundRun run(directory, arguments, environment);
  return run.Wait(seconds);
}

// True once `condition` holds, polled for at most `seconds`.
inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 120.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The slaves of the master `master` running in `directory`: the other processes of the
// program whose working directory it is (local slaves inherit it, PVM slaves move there).
inline std::vector<pid_t> SlavesIn(const std::string& directory, pid_t master) {
  namespace fs = std::filesystem;
  std::vector<pid_t> slaves;
  std::error_code error;
  const fs::path program = fs::canonical(testing::RuvakBinary(), error);
  const fs::path place = fs::canonical(directory, error);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (pid == master) continue;
    std::error_code missing;
    if (fs::read_symlink(entry.path() / "exe", missing) != program || missing) continue;
    if (fs::read_symlink(entry.path() / "cwd", missing) != place || missing) continue;
    slaves.push_back(pid);
  }
  return slaves;
}

// The slaves of `master` in `directory` once `count` of them are there (or those there after
// `seconds`). A PVM task enters the master's directory only once it runs, and the second
// task of a load file may start well after the first one has sent its first ion.
inline std::vector<pid_t> SlavesOnceThere(const std::string& directory, pid_t master, size_t count,
                                          double seconds = 60.0) {
  std::vector<pid_t> slaves;
  WaitUntil(
      [&] {
        slaves = SlavesIn(directory, master);
        return slaves.size() >= count;
      },
      seconds);
  return slaves;
}

// Lines of a file (0 when it does not exist).
inline int LineCount(const std::string& path) {
  const std::string text = testing::ReadWholeFile(path);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The depths (nm) of the per-ion lines of a run's standard output.
inline std::vector<double> IonDepths(const std::string& out) {
  std::vector<double> depths;
  std::istringstream lines(out);
  std::string line;
  bool header = false;
  while (std::getline(lines, line)) {
    if (line.rfind(" ------", 0) == 0) header = true;
    if (!header) continue;
    std::istringstream fields(line);
    long ion = 0;
    double depth = 0.0, weight = 0.0;
    if (fields >> ion >> depth >> weight) depths.push_back(depth);
  }
  return depths;
}

// Mean and standard error of the mean.
struct Mean {
  double value = 0.0;
  double error = 0.0;
};
inline Mean MeanOf(const std::vector<double>& values) {
  Mean m;
  const double n = static_cast<double>(values.size());
  if (n < 2) return m;
  for (double v : values) m.value += v / n;
  double squares = 0.0;
  for (double v : values) squares += (v - m.value) * (v - m.value);
  m.error = std::sqrt(squares / (n - 1) / n);
  return m;
}

// The numbers of a file, all of them in order.
inline std::vector<double> NumbersIn(const std::string& path) {
  std::istringstream in(testing::ReadWholeFile(path));
  std::vector<double> numbers;
  double value = 0.0;
  while (in >> value) numbers.push_back(value);
  return numbers;
}

}  // namespace ruvak::whole_run
