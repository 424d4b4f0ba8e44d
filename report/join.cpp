#include "report/join.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core/error.h"
#include "core/result_file.h"
#include "report/text_format.h"
#include "simulation/parameters.h"
#include "simulation/varhst.h"

namespace ruvak {

namespace {

// First line of a partial profile: "#", trajectories, real ions, virtual ions and the
// weight in front of the surface.
struct ProfileHeader {
  char mark = '#';
  long trajectories = 0;
  double realIons = 0.0;
  long virtualIons = 0;
  double front = 0.0;
};

std::ostream& operator<<(std::ostream& out, const ProfileHeader& header) {
  return out << header.mark << " " << header.trajectories << " " << header.realIons << " "
             << header.virtualIons << " " << header.front;
}

struct PartialProfile {
  ProfileHeader header;
  VarHist profile;         // the same 100-bin form as the damage histograms
  double lastDepth = 0.0;  // nm, the depth of bin 99 in a complete file
};

// Reads one partial profile file, echoing its header and `label` line on `out`. Returns
// what is wrong with the file, or an empty text when it is usable.
std::string ReadPartial(const std::string& path, const char* label, PartialProfile& partial,
                        std::ostream& out) {
  std::ifstream in(path);
  if (!in) return "cannot open " + path;
  if (in.peek() == std::ifstream::traits_type::eof()) return "empty file " + path;
  ProfileHeader& header = partial.header;
  if (!(in >> header.mark >> header.trajectories >> header.realIons >> header.virtualIons >>
        header.front) ||
      header.mark != '#') {
    return "malformed first line in " + path;
  }
  out << header << "\n";

  int lines = 0;
  double depth, concentration, low, high;
  while (lines < kVarHistBins && in >> depth >> concentration >> low >> high) {
    partial.profile.values[lines++] = static_cast<float>(concentration);
    partial.lastDepth = depth;
  }
  if (lines == 0) return "no profile lines in " + path;
  out << label << " (Prof= " << partial.lastDepth << " ) N=" << lines - 1 << "\n";

  // The last line holds the lower edge of bin 99: the whole range is 100/99 of it.
  float range = static_cast<float>(partial.lastDepth * kVarHistBins / (kVarHistBins - 1));
  float width = range / kVarHistBins;
  if (!std::isfinite(range) || !(range > 0.0f) || !(width > 0.0f)) {
    return "no depth range in " + path;
  }
  partial.profile.min = 0.0f;
  partial.profile.max = range;
  partial.profile.width = width;
  // A file cut short (a full disk, a killed writer) would join as a compressed depth axis;
  // a complete one has a bin on every line and nothing after the last.
  if (lines < kVarHistBins) {
    return FormatText("%d of %d profile lines in ", lines, kVarHistBins) + path;
  }
  std::string rest;
  if (in >> rest) return FormatText("text after the %d profile lines in ", kVarHistBins) + path;
  if (header.trajectories < 1 || header.virtualIons < 0 || !std::isfinite(header.realIons)) {
    return "inconsistent first line in " + path;
  }
  return "";
}

// The elements of a piece, each once: its projectiles up to the first 0, or the implanted
// atom when it has none.
std::vector<int> AtomsOf(const JoinPiece& piece) {
  std::vector<int> atoms;
  for (int a : piece.Projectiles) {
    if (a == 0) break;
    if (a < 1 || a > kMaxAtoms) continue;
    if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
  }
  if (atoms.empty() && piece.ImplantedAtom >= 1 && piece.ImplantedAtom <= kMaxAtoms) {
    atoms.push_back(piece.ImplantedAtom);
  }
  return atoms;
}

// The joined profile of one element of a group and the header it is written with.
struct JoinedProfile {
  VarHist sum;
  ProfileHeader header;
};

// Reads piece m (1-based in the expanded list) for every element and adds it to `joined`;
// the first piece of a group is taken as it is. Returns what went wrong, or empty text.
std::string AddPiece(const JoinRun& run, int m, const std::vector<int>& atoms, bool first,
                     JoinedProfile joined[], std::ostream& out) {
  if (m > run.SimulationsRun) return FormatText("simulation %02d was not run", m);
  for (int a : atoms) {
    std::string path =
        FormatText("%s/.%s%02d_%02d", run.OutputDir.c_str(), run.HstFile.c_str(), m, a);
    out << "Reading ... " << path << "\n";
    PartialProfile partial;
    std::string problem = ReadPartial(path, first ? "Profile 1" : "Perfil 2", partial, out);
    if (!problem.empty()) return problem;
    joined[a].header = partial.header;
    if (first) {
      joined[a].sum = partial.profile;
      continue;
    }
    // Both pieces are brought onto the deeper of the two ranges before they are added;
    // re-binning keeps each profile's integral.
    VarHist& sum = joined[a].sum;
    if (sum.max <= partial.profile.max) {
      Extend(sum, 0.0f, partial.profile.max);
      sum.max = partial.profile.max;
    } else {
      Extend(partial.profile, 0.0f, sum.max);
    }
    for (int k = 0; k < kVarHistBins; ++k) sum.values[k] += partial.profile.values[k];
  }
  return "";
}

void WriteGroup(const JoinRun& run, int group, const std::vector<int>& atoms,
                const JoinedProfile joined[], std::ostream& out) {
  for (int a : atoms) {
    std::string path =
        FormatText("%s/%s%02d_%02d", run.OutputDir.c_str(), run.HstFile.c_str(), group, a);
    out << "Writting ... " << path << "\n";
    const VarHist& profile = joined[a].sum;
    // Trailing empty bins are left out.
    int last = 0;
    for (int k = kVarHistBins - 1; k > 0; --k) {
      if (profile.values[k] != 0.0f) {
        last = k;
        break;
      }
    }
    std::ostringstream file;
    file << joined[a].header << "\n";
    for (int i = 0; i <= last; ++i) {
      file << static_cast<float>(i) * profile.width << " " << profile.values[i] << "\n";
    }
    file << "# The two first numbers after the # means:\n";
    file << "#  Trajectories, Real ions = NumberOfImplants*EffectiveWeigth, Virtual ions\n";
    file << "# Next numbers are:\n";
    file << "#  Depth(nm), Conc. (at/cm^3)\n";
    SaveResultFile(path, file.str(), "JoinSplitting");
  }
}

}  // namespace

void JoinSplitting(const JoinRun& run, std::ostream& out, std::ostream& err) {
  const std::vector<JoinPiece>& simulations = run.Simulations;
  size_t next = 0;
  for (int group = 1; next < simulations.size(); ++group) {
    std::vector<int> atoms = AtomsOf(simulations[next]);
    JoinedProfile joined[kMaxAtoms + 1];
    std::string problem;
    for (bool first = true;; first = false) {
      int m = static_cast<int>(next) + 1;
      if (problem.empty()) {
        problem = AddPiece(run, m, atoms, first, joined, out);
        if (!problem.empty()) {
          err << "# JoinSplitting: " << problem << ", group " << FormatText("%02d", group)
              << " is not written\n";
        }
      }
      bool splitGoesOn = simulations[next].DoseSplitting;
      ++next;
      if (!splitGoesOn) break;
      if (next >= simulations.size()) {
        FailRaw(kStatusNoLastPiece, "# Error en MAINLOOP: JoinSplitting()\n");
      }
    }
    if (problem.empty()) WriteGroup(run, group, atoms, joined, out);
  }
}

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<digits>_<digits>" or, with `numbered` false, "_<digits>": what follows the profile name.
bool ProfileSuffix(std::string_view rest, bool numbered) {
  const size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos) return false;
  const std::string_view number = rest.substr(0, underscore);
  if (numbered ? !AllDigits(number) : !number.empty()) return false;
  return AllDigits(rest.substr(underscore + 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A result file of this directory left under its temporary name by a writer that was
// killed: "<name>.tmp<pid>".
bool LeftoverTemporary(std::string_view name) {
  const size_t mark = name.rfind(".tmp");
  return mark != std::string_view::npos && AllDigits(name.substr(mark + 4));
}

}  // namespace

bool IsProfileOf(const std::string& fileName, const std::string& hstFile) {
  std::string_view name = fileName;
  if (StartsWith(name, ".D_" + hstFile))
    return ProfileSuffix(name.substr(3 + hstFile.size()), false);
  if (StartsWith(name, "." + hstFile)) {
    const std::string_view rest = name.substr(1 + hstFile.size());
    return ProfileSuffix(rest, true) || ProfileSuffix(rest, false);
  }
  return StartsWith(name, hstFile) && ProfileSuffix(name.substr(hstFile.size()), true);
}

int RemoveEarlierProfiles(const std::string& outputDir, const std::string& hstFile) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(outputDir, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsProfileOf(name, hstFile) && !LeftoverTemporary(name)) continue;
    std::error_code failed;
    if (fs::remove(entry.path(), failed)) ++removed;
  }
  return removed;
}

JoinRun JoinRunOf(const Parameters& parameters, int simulationsRun) {
  JoinRun run;
  run.OutputDir = parameters.OutputDir;
  run.HstFile = parameters.HSTFile;
  for (const Simulation& simulation : parameters.Simulations) {
    JoinPiece piece;
    std::copy(std::begin(simulation.Projectiles), std::end(simulation.Projectiles),
              std::begin(piece.Projectiles));
    piece.ImplantedAtom = simulation.ImplantedAtom;
    piece.DoseSplitting = simulation.DoseSplitting != 0;
    run.Simulations.push_back(piece);
  }
  run.SimulationsRun = simulationsRun;
  return run;
}

}  // namespace ruvak
