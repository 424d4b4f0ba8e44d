#pragma once
// Fixtures of the run tests: a run read from an input text in a working directory of its
// own, as the program reads it, and the physics tables shared by all tests of a program.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "config/parameters.h"
#include "core/atom.h"
#include "core/table_files.h"
#include "support/test_support.h"

namespace ruvak::run_test {

// A fresh temporary directory that is the current directory while the object lives: the
// program writes its output directory and a few files into the current directory.
class WorkingDirectory {
 public:
  WorkingDirectory() {
    char buffer[4096];
    previous_ = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
    if (::chdir(dir_.path().c_str()) != 0) std::abort();
  }
  ~WorkingDirectory() {
    if (::chdir(previous_.c_str()) != 0) std::abort();
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  std::string previous_;
};

// Standard output goes to a string while the object lives.
class CapturedCout {
 public:
  CapturedCout() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~CapturedCout() { std::cout.rdbuf(saved_); }
  CapturedCout(const CapturedCout&) = delete;
  CapturedCout& operator=(const CapturedCout&) = delete;
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

// Points TABLES3DDIR and EDTDIR at one table directory for every test process of this
// test program's build, holding copies of the radial densities of the atomic numbers
// given. CTest runs each test case in a process of its own; they share the tables the
// first of them generates (the cache writes are atomic, so processes that generate a
// table at the same time do no harm). The directory, in the system's temporary directory,
// is named after the test program's modification time and size, so a rebuilt program
// (whose table code may have changed) starts from fresh tables; directories of earlier
// builds are removed once they are a day old.
inline const std::string& SharedTables(std::initializer_list<int> atomicNumbers) {
  namespace fs = std::filesystem;
  static const std::string path = [] {
    std::error_code error;
    struct stat program {};
    ::stat("/proc/self/exe", &program);
    const std::string prefix = "ruvak-run-tables-";
    const fs::path temporary = fs::temp_directory_path(error);
    const fs::path directory = temporary / (prefix + std::to_string(program.st_mtim.tv_sec) + "." +
                                            std::to_string(program.st_mtim.tv_nsec) + "-" +
                                            std::to_string(program.st_size));
    for (const auto& entry : fs::directory_iterator(temporary, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0 || entry.path() == directory) continue;
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(entry.path(), error);
      if (age > std::chrono::hours(24)) fs::remove_all(entry.path(), error);
    }
    fs::create_directories(directory, error);
    return directory.string() + "/";
  }();
  for (int z : atomicNumbers) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02d.den", z);
    const std::string copy = path + name;
    if (FileSize(copy) > 0) continue;
    const std::string text = testing::ReadWholeFile(testing::SourceDir() + "/Tables/" + name);
    WriteFileAtomically(copy, [&](std::FILE* file) {
      return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
  }
  ::setenv("TABLES3DDIR", path.c_str(), 1);
  ::setenv("EDTDIR", path.c_str(), 1);
  return path;
}

// The parameters of a run read from `input` (written to `name` in the current directory)
// by SetDefaults and ReadInput, with a fresh element list.
inline std::unique_ptr<Parameters> ReadRun(const std::string& input,
                                           const std::string& name = "run.in") {
  testing::WriteWholeFile(name, input);
  Atoms.DeleteAll();
  auto p = std::make_unique<Parameters>();
  SetDefaults(*p);
  std::string program = "ruvak";
  std::string file = name;
  char* argv[] = {program.data(), file.data(), nullptr};
  CapturedCout quiet;
  ReadInput(*p, 2, argv);
  return p;
}

// The simulation number k (from 0) of the expanded list.
inline const Simulation& SimulationAt(Parameters& p, int k) {
  return p.Simulations.GetNode(k + 1)->Data;
}

// Boron and silicon, with the debye temperatures of the example inputs.
inline constexpr char kBoronInSilicon[] =
    "Atom B 5 11.009 1480.0\n"
    "Atom Si 14 28.086 645.0\n";

// A (100) silicon crystal from the surface down.
inline constexpr char kSiliconCrystal[] =
    "LatticeParameter 5.431 5.431 5.431\n"
    "XTal 2 6 0.00 0.00 0.00 15.0\n"
    "XTal 2 6 0.25 0.25 0.25 15.0\n"
    "XMin 0.0\n"
    "XMax 1.0e9\n";

}  // namespace ruvak::run_test
