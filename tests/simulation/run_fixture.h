#pragma once
// Fixtures of the run tests: a run read from an input text in a working directory of its
// own, as the program reads it, and the physics tables shared by all tests of a program.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/atom.h"
#include "core/table_files.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"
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

// Points TABLES3DDIR and EDTDIR at one temporary directory for the whole test program,
// holding copies of the radial densities of the atomic numbers given; the tables a test
// generates are then found by the later tests.
inline const std::string& SharedTables(std::initializer_list<int> atomicNumbers) {
  static testing::TempDir* directory = new testing::TempDir();
  static const std::string path = directory->path() + "/";
  for (int z : atomicNumbers) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02d.den", z);
    const std::string copy = path + name;
    if (FileSize(copy) > 0) continue;
    testing::WriteWholeFile(copy, testing::ReadWholeFile(testing::SourceDir() + "/Tables/" + name));
  }
  ::setenv("TABLES3DDIR", path.c_str(), 1);
  ::setenv("EDTDIR", path.c_str(), 1);
  return path;
}

// The parameters of a run read from `input` (written to `name` in the current directory)
// by SetDefaults and ReadInput into a fresh record, its output directory opened as a
// run opens it.
inline std::unique_ptr<Parameters> ReadRun(const std::string& input,
                                           const std::string& name = "run.in") {
  testing::WriteWholeFile(name, input);
  auto p = std::make_unique<Parameters>();
  SetDefaults(*p);
  // As the program's entry: the folders SharedTables names, which the workers a test starts
  // read from the same variables.
  p->Folders = TableFoldersNamed(std::getenv("TABLES3DDIR"), std::getenv("EDTDIR"));
  std::string program = "ruvak";
  std::string file = name;
  char* argv[] = {program.data(), file.data(), nullptr};
  CapturedCout quiet;
  ReadInput(*p, 2, argv);
  OpenOutputDirectory(*p);
  return p;
}

// The program's argument vector for a run of `input` ("ruvak input"), valid until the next call.
inline char** Arguments(const std::string& input) {
  static std::string program = "ruvak";
  static std::string file;
  static char* argv[3];
  file = input;
  argv[0] = program.data();
  argv[1] = file.data();
  argv[2] = nullptr;
  return argv;
}

// The simulation number k (from 0) of the expanded list.
inline const Simulation& SimulationAt(Parameters& p, int k) {
  return *p.Simulations.GetNode(k + 1);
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
