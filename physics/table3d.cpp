#include "physics/table3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "core/table_files.h"
#include "core/terminal.h"
#include "physics/indexes.h"
#include "physics/screening.h"

namespace ruvak {
namespace {

constexpr size_t kPairTableBytes = kPairTableValues * sizeof(double);
// Positions of the values in a node.
constexpr int kRecoilCosine = 2;
constexpr int kProjectileEnergy = 3;
constexpr int kRecoilEnergy = 4;

// The binary form's name: the text form's with its extension replaced.
std::string BinaryName(const std::string& name) {
  return name.substr(0, name.size() - 3) + "lit";
}

std::unique_ptr<double[]> AllocateTable(const char* where, const char* text) {
  std::unique_ptr<double[]> table(new (std::nothrow) double[kPairTableValues]);
  if (table == nullptr) Fail(kStatusNoMemory, where, text);
  return table;
}

void ReportDamaged(const std::string& path, const std::string& what) {
  LogErrorf("# Damaged table file %s (%s), generating it again\n", path.c_str(), what.c_str());
}

// Reads a whole file; false when it cannot be opened.
bool ReadFile(const std::string& path, std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  std::fclose(file);
  return true;
}

// Parses up to `count` decimal numbers from `text` into `values`; returns how many it read.
int ParseNumbers(const char* text, double* values, int count) {
  int read = 0;
  char* end = nullptr;
  for (; read < count; ++read) {
    values[read] = std::strtod(text, &end);
    if (end == text) break;
    text = end;
  }
  return read;
}

// Tables of an older generation (without the format mark in their header) are made again:
// their node values differ from what the integration gives now.
bool CurrentFormat(const char* header, const std::string& path) {
  if (std::memcmp(header + kTableFormatOffset, kTableFormatMark, sizeof kTableFormatMark - 1) ==
      0) {
    return true;
  }
  LogErrorf("# Table file %s is of an older format, generating it again\n", path.c_str());
  return false;
}

[[noreturn]] void BeyondTables(double E, double p, int iE, int iS) {
  std::ostringstream text;
  text << "# Error: Maximum energy tabulated reached\n"
       << "# E= " << E << " eV, p=" << p << " angstroms\n"
       << "# nE= " << iE << ", np=" << iS << "\n";
  FailRaw(kStatusBeyondTables, text.str());
}

}  // namespace

TBL::TBL() {
  std::fill(header, header + kTableHeaderBytes, '%');
  header[kTableHeaderBytes] = '\0';
}

std::string TBL::Name(int a, int i) const {
  char name[32];
  std::snprintf(name, sizeof name, "%cel%02d%02d.dat", ScreeningLetter(pair_type[a][i]),
                elements[a].Z, elements[i].Z);
  return name;
}

void TBL::Prepare(const List<Atom>& atoms, const PairTypeTable& pair_types,
                  const TableFolders& folders) {
  element_count = 0;
  for (const Atom& atom : atoms) {
    RUVAK_ASSERT(element_count < kMaxAtoms);
    elements[element_count++] = {atom.Z, atom.W};
  }
  for (int a = 0; a < element_count; ++a) {
    for (int i = 0; i < element_count; ++i) {
      pair_type[a][i] = pair_types.TypeOf(elements[a].Z, elements[i].Z);
    }
  }
  directory = folders.tables;
  screeningFolder = folders.screening;
  for (int a = 0; a < element_count; ++a) {
    for (int i = 0; i < element_count; ++i) {
      const std::string name = Name(a, i);
      if (LoadBinary(a, i, name)) continue;
      if (LoadASCII(a, i, name)) SaveBinary(a, i, name);
    }
  }
}

int TBL::LoadBinary(int a, int i, const std::string& name) {
  const std::string path = directory + BinaryName(name);
  if (CheckCacheFile(path) != CacheRead::kRead) return 0;
  const long size = FileSize(path);
  std::FILE* file = size < 0 ? nullptr : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::unique_ptr<double[]> table =
      AllocateTable("TBL::LoadBinary",
                    ("I Can't Allocate " + std::to_string(kPairTableBytes) + " bytes !!").c_str());
  const size_t header_read = std::fread(header, 1, kTableHeaderBytes, file);
  const size_t table_read =
      header_read == kTableHeaderBytes ? std::fread(table.get(), 1, kPairTableBytes, file) : 0;
  std::fclose(file);
  // A table cut short (an interrupted copy, a full disk) would feed zeros to the transport;
  // it is regenerated instead.
  if (table_read != kPairTableBytes ||
      size != static_cast<long>(kTableHeaderBytes + kPairTableBytes)) {
    ReportDamaged(path, std::to_string(size) + " bytes instead of " +
                            std::to_string(kTableHeaderBytes + kPairTableBytes));
    return 0;
  }
  if (!CurrentFormat(header, path)) return 0;
  if (!AllFinite(table.get(), kPairTableValues)) {
    ReportDamaged(path, "values that are not finite");
    return 0;
  }
  tables[a][i] = std::move(table);
  LogErrorf("# Found %s (%d%%) OK. \n", path.c_str(),
            static_cast<int>(table_read * 100 / kPairTableBytes));
  return 1;
}

int TBL::LoadASCII(int a, int i, const std::string& name) {
  tables[a][i].reset();
  const std::string path = directory + name;
  if (CheckCacheFile(path) == CacheRead::kDamaged) return 0;
  std::string content;
  if (!ReadFile(path, content)) return 0;
  std::unique_ptr<double[]> table =
      AllocateTable("TBL::LoadASCII",
                    ("Can't allocate " + std::to_string(kPairTableBytes) + " bytes !! ").c_str());
  const size_t header_read = std::min(content.size(), static_cast<size_t>(kTableHeaderBytes));
  std::copy(content.data(), content.data() + header_read, header);
  const int numbers =
      header_read == kTableHeaderBytes
          ? ParseNumbers(content.c_str() + kTableHeaderBytes, table.get(), kPairTableValues)
          : 0;
  if (numbers == kPairTableValues && !AllFinite(table.get(), kPairTableValues)) {
    ReportDamaged(path, "values that are not finite");
    return 0;
  }
  if (numbers != kPairTableValues) {
    ReportDamaged(
        path, std::to_string(numbers) + " numbers instead of " + std::to_string(kPairTableValues));
    return 0;
  }
  if (!CurrentFormat(header, path)) return 0;
  tables[a][i] = std::move(table);
  LogErrorf("# Found ... %s\n", path.c_str());
  return 1;
}

void TBL::SaveBinary(int a, int i, const std::string& name) {
  RUVAK_ASSERT(tables[a][i] != nullptr);
  char start[32];
  const int length =
      std::snprintf(start, sizeof start, "nE=%2d,n_S=%2d,nV=%1d", N_ENERGY, N_S, kNodeValues);
  std::copy(start, start + length + 1, header);  // with its terminating NUL
  const std::string path = directory + BinaryName(name);
  const double* table = tables[a][i].get();
  const bool written = WriteCacheFile(path, [&](std::FILE* file) {
    return std::fwrite(header, 1, kTableHeaderBytes, file) == kTableHeaderBytes &&
           std::fwrite(table, 1, kPairTableBytes, file) == kPairTableBytes;
  });
  if (!written) FailRaw(kStatusCannotWrite, "# Error: TBL::SaveBinary\n");
}

void TBL::Generate(int a, int i) {
  RUVAK_ASSERT(a >= 1 && a <= element_count && i >= 1 && i <= element_count);
  const Element& moving = elements[a - 1];
  const Element& target = elements[i - 1];
  const std::string name = Name(a - 1, i - 1);
  LogErrorf("# Generating nuclear stopping table %s\n", name.c_str());
  std::ostringstream pair;
  pair << "# Z1 = " << moving.Z << ",Z2 = " << target.Z << ",W1 = " << moving.W
       << ",W2 = " << target.W << "\n";
  LogErr() << pair.str().c_str();
  trajectories.Init(moving.Z, target.Z, moving.W, target.W, N_ENERGY, pair_type[a - 1][i - 1],
                    screeningFolder);
  const std::time_t start = std::time(nullptr);
  for (int iE = 0; iE < N_ENERGY; ++iE) trajectories.ComputeIndex(iE);
  if (StandardErrorIsTerminal()) {
    LogErr() << "\n";
  } else {
    LogErrorf("# Nuclear stopping table %s calculated in %.0f seconds\n", name.c_str(),
              std::difftime(std::time(nullptr), start));
  }
  trajectories.SAVE_ASCII(directory + name, N_ENERGY);
  if (!LoadASCII(a - 1, i - 1, name)) {
    Fail(kStatusCannotRead, "TBL::Generate", "I can't read back " + directory + name);
  }
}

const double* TBL::Generated(int a, int i) {
  Generate(a, i);
  return tables[a - 1][i - 1].get();
}

namespace {

// Value k of impact node j, interpolated linearly between energy nodes iE and iE + 1.
double AtImpactNode(const double* table, int iE, double fE, int j, int k) {
  const double* low = table + iE * N_S * kNodeValues + j * kNodeValues;
  const double* high = low + N_S * kNodeValues;
  return low[k] + (high[k] - low[k]) * fE;
}

// Value k at impact parameter fraction fS of the way from node iS to iS + 1, linearly.
double LinearInImpact(const double* table, int iE, double fE, int iS, double fS, int k) {
  const double A = AtImpactNode(table, iE, fE, iS, k);
  const double B = AtImpactNode(table, iE, fE, iS + 1, k);
  return A + (B - A) * fS;
}

// Value k of impact node j at the energy, and whether it is positive at both energy nodes
// and between them.
struct NodeValue {
  double value;
  bool positive;
};

NodeValue ValueAt(const double* table, int iE, double fE, int j, int k) {
  const double* low = table + iE * N_S * kNodeValues + j * kNodeValues;
  const double* high = low + N_S * kNodeValues;
  const double value = AtImpactNode(table, iE, fE, j, k);
  return {value, low[k] > 0.0 && high[k] > 0.0 && value > 0.0};
}

// The Lagrange weights of the cubic through impact nodes iS - 1 .. iS + 2 at p, for nodes
// iS - 1, iS + 1 and iS + 2 (node iS needs none: its term is log(A / A) = 0). They depend on
// p alone, so the two values interpolated this way share them.
struct CubicWeights {
  double w[3];
};

CubicWeights CubicWeightsAt(int iS, double p) {
  CubicWeights weights{};
  int n = 0;
  for (int j = iS - 1; j <= iS + 2; ++j) {
    if (j == iS) continue;
    double weight = 1.0;
    for (int m = iS - 1; m <= iS + 2; ++m) {
      if (m != j) weight *= (p - kImpactGrid[m]) / (kImpactGrid[j] - kImpactGrid[m]);
    }
    weights.w[n++] = weight;
  }
  return weights;
}

// The recoil energy and the recoil cosine fall off nearly exponentially with the impact
// parameter: a straight line between the nodes overestimates them (the energy by up to half
// between 0.4 and 0.6 Angstrom). They are interpolated in their logarithm, by the cubic
// through the two nodes on either side where those exist (the logarithm still bends), else
// by the straight line through the cell's nodes; `linear` is kept where a value is not
// positive. `cubic` holds the cubic's weights at p where the four nodes exist.
double LogarithmicInImpact(const double* table, int iE, double fE, int iS, double p, int k,
                           double linear, const CubicWeights* cubic) {
  const NodeValue at = ValueAt(table, iE, fE, iS, k);
  const NodeValue next = ValueAt(table, iE, fE, iS + 1, k);
  if (!at.positive || !next.positive) return linear;
  const double A = at.value;
  if (p == kImpactGrid[iS]) return A;
  if (cubic != nullptr) {
    const NodeValue before = ValueAt(table, iE, fE, iS - 1, k);
    const NodeValue after = ValueAt(table, iE, fE, iS + 2, k);
    if (before.positive && after.positive) {
      // Nodes iS - 1, iS + 1, iS + 2 in turn.
      double sum = 0.0;
      sum += cubic->w[0] * std::log(before.value / A);
      sum += cubic->w[1] * std::log(next.value / A);
      sum += cubic->w[2] * std::log(after.value / A);
      return A * std::exp(sum);  // relative to A: a constant comes back exactly
    }
  }
  const double B = next.value;
  return A * std::pow(B / A, (p - kImpactGrid[iS]) / (kImpactGrid[iS + 1] - kImpactGrid[iS]));
}

}  // namespace

TBL::Cell TBL::LocateIn(const double* table, double E, double p) {
  const int iE = EnergyIndex(E);
  const int iS = ImpactIndex(p);
  if (iE > N_ENERGY - 2 || iS > N_S - 2) BeyondTables(E, p, iE, iS);
  // Below the first node the fractions are negative and the cell extrapolates.
  const double fE = (E - kEnergyGrid[iE]) / (kEnergyGrid[iE + 1] - kEnergyGrid[iE]);
  const double fS = (p - kImpactGrid[iS]) / (kImpactGrid[iS + 1] - kImpactGrid[iS]);
  const double x_p = LinearInImpact(table, iE, fE, iS, fS, 0);
  // The collision never lies beyond the closest approach.
  return {table, iE, iS, fE, fS, E, p, std::min(x_p, 0.0)};
}

CollisionOutcome TBL::Outcome(const Cell& cell) {
  const double* table = cell.table;
  const int iE = cell.iE, iS = cell.iS;
  const double fE = cell.fE, p = cell.p;
  double w[5];
  for (int k = 1; k < 5; ++k) w[k] = LinearInImpact(table, iE, fE, iS, cell.fS, k);
  const double linearRecoil = w[kRecoilEnergy];
  const bool fourNodes = iS >= 1 && iS + 2 <= N_S - 1;
  const CubicWeights weights = fourNodes ? CubicWeightsAt(iS, p) : CubicWeights{};
  const CubicWeights* cubic = fourNodes ? &weights : nullptr;
  w[kRecoilCosine] =
      LogarithmicInImpact(table, iE, fE, iS, p, kRecoilCosine, w[kRecoilCosine], cubic);
  w[kRecoilEnergy] = LogarithmicInImpact(table, iE, fE, iS, p, kRecoilEnergy, linearRecoil, cubic);
  // The projectile keeps what the recoil no longer takes.
  w[kProjectileEnergy] += linearRecoil - w[kRecoilEnergy];
  CollisionOutcome out;
  out.x_p = cell.x_p;
  out.x_t = w[1];
  out.cos_recoil = w[kRecoilCosine];
  out.e_projectile = std::min(std::max(w[kProjectileEnergy], 0.0), cell.E);
  out.e_recoil = std::max(w[kRecoilEnergy], 0.0);
  out.acc_energy = 0.0;
  out.acc_length = 0.0;
  return out;
}

}  // namespace ruvak
