#pragma once
// The implants the in-process benchmarks follow, and the directory their output goes to.

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ruvak::bench {

// (100) silicon, 7 degrees off the normal, at room temperature.
inline constexpr char kSiliconCrystal[] =
    "LatticeParameter 5.431 5.431 5.431\n"
    "XTal 2 6 0.00 0.00 0.00 15.0\n"
    "XTal 2 6 0.25 0.25 0.25 15.0\n"
    "XMin 0.0\nXMax 1.0e9\n"
    "Tha 7.0\nPhi 22.0\nTemperature 300.0\nDose 1.0e14\n";

// Boron at 10 keV into that crystal.
inline const std::string kBoronInput =
    std::string("Atom B 5 11.009 1480.0\nAtom Si 14 28.086 645.0\n") + kSiliconCrystal +
    "Projectiles 1 0.0\nENERGY 10000.0\n";

// Arsenic at 50 keV: arsenic is element 1 here, silicon element 2, so the same crystal
// text serves.
inline const std::string kArsenicInput =
    std::string("Atom As 33 74.922 282.0\nAtom Si 14 28.086 645.0\n") + kSiliconCrystal +
    "Projectiles 1 0.0\nENERGY 50000.0\n";

// Makes a fresh directory /tmp/<prefix>-XXXXXX the current one, once per process; the
// benchmark's output directories go there.
inline void EnterWorkingDirectory(const char* prefix) {
  static bool entered = false;
  if (entered) return;
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
  entered = true;
}

}  // namespace ruvak::bench
