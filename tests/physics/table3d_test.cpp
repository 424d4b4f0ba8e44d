#include "physics/table3d.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/table_files.h"
#include "physics/indexes.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr long kBinaryBytes = 200 + 15120 * 8;

// Boron moving in silicon: elements 1 and 2, files "?el0514".
void AddBoronAndSilicon(List<Atom>& atoms) {
  atoms.Add(Atom("B", 11.009, 5, 1250));
  atoms.Add(Atom("Si", 28.0855, 14, 645));
}

std::vector<double> ParseTextTable(const std::string& text) {
  std::istringstream numbers(text.substr(200));
  std::vector<double> values;
  double value;
  while (numbers >> value) values.push_back(value);
  return values;
}

// The same file as made before the format mark: the mark's place filled like the rest.
std::string OlderFormat(std::string file) {
  std::fill(file.begin() + kTableFormatOffset,
            file.begin() + kTableFormatOffset + sizeof kTableFormatMark - 1, '%');
  return file;
}

// A text table in the cache layout whose node values are easy to recognise.
std::string SyntheticText() {
  std::string text(200, '%');
  std::memcpy(&text[0], "nE=72,nS=30,nV=7", 17);
  std::memcpy(&text[kTableFormatOffset], kTableFormatMark, sizeof kTableFormatMark - 1);
  text[199] = '\n';
  char line[160];
  for (int iE = 0; iE < N_ENERGY; ++iE) {
    for (int iS = 0; iS < N_S; ++iS) {
      std::snprintf(line, sizeof line, "%15.6f %15.6f %15.6f %15.6f %15.6f %15.6f %15.6f\n",
                    -0.001 * iS, 0.5, 0.01 * iS, kEnergyGrid[iE] * 0.9, kEnergyGrid[iE] * 0.1, 0.0,
                    0.0);
      text += line;
    }
  }
  return text;
}

class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = dir_.path() + "/";
    AddBoronAndSilicon(atoms_);
  }
  TableFolders Folders() const { return TableFoldersNamed(prefix_.c_str(), nullptr); }

  // Prepares a fresh table set and returns its messages.
  std::string Prepare(TBL& tables, const PairTypeTable& types = PairTypeTable{}) {
    ::testing::internal::CaptureStderr();
    tables.Prepare(atoms_, types, Folders());
    return ::testing::internal::GetCapturedStderr();
  }
  // A binary table whose value k of node (iE, iS) is `value(E, p, k)`.
  template <class Function>
  void WriteBinary(const std::string& name, Function value) {
    std::string bytes(200, '%');
    std::memcpy(&bytes[0], "nE=72,n_S=30,nV=7", 18);
    std::memcpy(&bytes[kTableFormatOffset], kTableFormatMark, sizeof kTableFormatMark - 1);
    for (int iE = 0; iE < N_ENERGY; ++iE) {
      for (int iS = 0; iS < N_S; ++iS) {
        for (int k = 0; k < kNodeValues; ++k) {
          const double v = value(kEnergyGrid[iE], kImpactGrid[iS], k);
          bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
      }
    }
    testing::WriteWholeFile(prefix_ + name, bytes);
  }

  testing::TempDir dir_;
  std::string prefix_;
  List<Atom> atoms_;
};

TEST_F(TableFiles, FirstLookupGeneratesTheTable) {
  prefix_ += "new/tables/";  // created on the way
  const std::string prefix = prefix_;
  TBL tables;
  EXPECT_EQ(Prepare(tables), "");
  ::testing::internal::CaptureStderr();
  const CollisionOutcome at_node = tables.Lookup(1, 2, kEnergyGrid[24], kImpactGrid[8]);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("# Generating nuclear stopping table Zel0514.dat\n"
                      "# Z1 = 5,Z2 = 14,W1 = 11.009,W2 = 28.0855\n",
                      0),
            0u);
  // Standard error is no terminal here: one closing line instead of a countdown.
  EXPECT_NE(err.find("# Nuclear stopping table Zel0514.dat calculated in "), std::string::npos);
  EXPECT_EQ(err.find('\b'), std::string::npos);
  EXPECT_NE(err.find("\n# Found ... " + prefix + "Zel0514.dat\n"), std::string::npos);
  EXPECT_EQ(FileSize(prefix + "Zel0514.lit"), -1);  // written by the next run's set-up

  const std::string text = testing::ReadWholeFile(prefix + "Zel0514.dat");
  ASSERT_GT(text.size(), 200u);
  EXPECT_EQ(text.substr(0, 17), std::string("nE=72,nS=30,nV=7\0", 17));
  EXPECT_EQ(text.substr(17, 7), std::string(7, '%'));
  EXPECT_EQ(text.substr(24, 8), "format 2");
  EXPECT_EQ(text.substr(32, 167), std::string(167, '%'));
  EXPECT_EQ(text[199], '\n');
  std::istringstream lines(text.substr(200));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) ++count;
  EXPECT_EQ(count, 2160);
  const std::vector<double> values = ParseTextTable(text);
  ASSERT_EQ(values.size(), 15120u);
  // The lookup at a node returns that node as written to the file.
  const double* node = &values[24 * 210 + 8 * 7];
  EXPECT_DOUBLE_EQ(at_node.e_projectile, node[3]);
  EXPECT_DOUBLE_EQ(at_node.e_recoil, node[4]);
  EXPECT_DOUBLE_EQ(at_node.cos_recoil, node[2]);

  // Between the nodes from 100 eV up, the energies of the two atoms still add up to E.
  for (double E : {150.0, 3000.0, 77000.0, 2.5e6}) {
    for (double p : {0.002, 0.07, 0.35, 1.1, 2.9}) {
      const CollisionOutcome o = tables.Lookup(1, 2, E, p);
      EXPECT_NEAR((o.e_projectile + o.e_recoil) / E, 1.0, 0.005) << E << ' ' << p;
      EXPECT_LE(o.x_p, 0.0);
      // The recoil never leaves backwards, distant passes included.
      EXPECT_GE(o.cos_recoil, 0.0);
      EXPECT_LE(o.cos_recoil, 1.0 + 1e-6);
    }
  }
}

TEST_F(TableFiles, TextTableIsConvertedToBinaryOnPrepare) {
  const std::string text = SyntheticText();
  testing::WriteWholeFile(prefix_ + "Zel0514.dat", text);
  TBL first;
  const std::string err = Prepare(first);
  EXPECT_NE(err.find("# Found ... " + prefix_ + "Zel0514.dat"), std::string::npos);
  ASSERT_EQ(FileSize(prefix_ + "Zel0514.lit"), kBinaryBytes);
  const std::string binary = testing::ReadWholeFile(prefix_ + "Zel0514.lit");
  EXPECT_EQ(binary.substr(0, 18), std::string("nE=72,n_S=30,nV=7\0", 18));
  EXPECT_EQ(binary.substr(18, 6), std::string(6, '%'));
  EXPECT_EQ(binary.substr(24, 8), "format 2");
  EXPECT_EQ(binary.substr(32, 167), std::string(167, '%'));
  EXPECT_EQ(binary[199], '\n');
  const std::vector<double> values = ParseTextTable(text);
  ASSERT_EQ(values.size(), 15120u);
  EXPECT_EQ(std::memcmp(binary.data() + 200, values.data(), 15120 * 8), 0);
  EXPECT_EQ(first.Table(1, 1), nullptr);  // no cache for Si in Si

  // The next run reads the binary form only.
  TBL second;
  EXPECT_EQ(Prepare(second), "# Found " + prefix_ + "Zel0514.lit (100%) OK. \n");
  ASSERT_NE(second.Table(0, 1), nullptr);
  EXPECT_EQ(std::memcmp(second.Table(0, 1), values.data(), 15120 * 8), 0);
}

TEST_F(TableFiles, BinaryFormIsPreferred) {
  WriteBinary("Zel0514.lit", [](double, double, int k) { return 0.25 * k; });
  testing::WriteWholeFile(prefix_ + "Zel0514.dat", SyntheticText());
  TBL tables;
  const std::string err = Prepare(tables);
  EXPECT_EQ(err.find("Zel0514.dat"), std::string::npos);
  ASSERT_NE(tables.Table(0, 1), nullptr);
  EXPECT_EQ(tables.Table(0, 1)[24 * 210 + 3], 0.75);
}

TEST_F(TableFiles, DamagedCachesAreNotUsed) {
  const std::string text = SyntheticText();
  struct Case {
    const char* what;
    std::string binary;  // empty: no binary file
    std::string ascii;   // empty: no text file
    bool loaded;         // from the intact text file
  };
  std::string full_binary(kBinaryBytes, '\0');
  WriteBinary("Zel0514.lit", [](double, double, int) { return 0.5; });
  const std::string good_binary = testing::ReadWholeFile(prefix_ + "Zel0514.lit");
  const Case cases[] = {
      {"short binary, no text", full_binary.substr(0, 121159), "", false},
      {"short binary, good text", full_binary.substr(0, 100000), text, true},
      {"text cut short", "", text.substr(0, text.size() / 2), false},
      {"text header only", "", text.substr(0, 150), false},
      {"text of an older format", "", OlderFormat(text), false},
      {"binary of an older format, good text", OlderFormat(good_binary), text, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((prefix_ + "Zel0514.lit").c_str());
    std::remove((prefix_ + "Zel0514.dat").c_str());
    if (!c.binary.empty()) testing::WriteWholeFile(prefix_ + "Zel0514.lit", c.binary);
    if (!c.ascii.empty()) testing::WriteWholeFile(prefix_ + "Zel0514.dat", c.ascii);
    TBL tables;
    const std::string err = Prepare(tables);
    EXPECT_TRUE(err.find("# Damaged table file " + prefix_ + "Zel0514.") != std::string::npos ||
                err.find("# Table file " + prefix_ + "Zel0514.") != std::string::npos)
        << err;
    EXPECT_EQ(tables.Table(0, 1) != nullptr, c.loaded);
    if (c.loaded) {
      EXPECT_EQ(FileSize(prefix_ + "Zel0514.lit"), kBinaryBytes);  // rewritten
    }
  }
}

TEST_F(TableFiles, FileNamesFollowThePairScreening) {
  PairTypeTable types;
  types.type[5][14] = kMoliere;  // "SpecificPotential" 5 14 3
  types.type[14][14] = 7;        // unknown codes are universal
  TBL tables;
  Prepare(tables, types);
  EXPECT_EQ(tables.Name(0, 1), "Mel0514.dat");
  EXPECT_EQ(tables.Name(1, 0), "Zel1405.dat");
  EXPECT_EQ(tables.Name(1, 1), "Zel1414.dat");
  EXPECT_EQ(tables.Name(0, 0), "Zel0505.dat");
}

TEST_F(TableFiles, DefaultDirectoryIsTablesBelowTheCurrentOne) {
  ::mkdir(dir_.File("Tables").c_str(), 0777);
  WriteBinary("Tables/Zel0514.lit", [](double, double, int) { return 1.0; });
  EXPECT_ENDS(
      {
        if (::chdir(dir_.path().c_str()) != 0) std::exit(1);
        TBL tables;
        tables.Prepare(atoms_, PairTypeTable{}, TableFoldersNamed(nullptr, nullptr));
        std::exit(tables.Table(0, 1) != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "# Found \\./Tables/Zel0514\\.lit \\(100%\\) OK\\.");
}

TEST_F(TableFiles, ConcurrentGeneratorsLeaveOneValidFile) {
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
      std::freopen("/dev/null", "w", stderr);
      TBL tables;
      tables.Prepare(atoms_, PairTypeTable{}, Folders());
      tables.Generate(2, 1);
      ::_exit(tables.Table(1, 0) != nullptr ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ParseTextTable(testing::ReadWholeFile(prefix_ + "Zel1405.dat")).size(), 15120u);
  int files = 0;
  DIR* listing = ::opendir(dir_.path().c_str());
  while (const dirent* entry = ::readdir(listing)) files += entry->d_name[0] != '.';
  ::closedir(listing);
  EXPECT_EQ(files, 2);  // the table and its checksum file, no temporary left behind
  EXPECT_EQ(CheckCacheFile(prefix_ + "Zel1405.dat"), CacheRead::kRead);
}

// Lookup on a synthetic table whose node values the interpolation reproduces exactly inside
// a cell and below the grid: the positions bilinear in (E, p), the recoil energy and cosine
// linear in E and exponential in p (interpolated in their logarithm where positive), the
// projectile energy the rest of a sum bilinear in (E, p).
class TableLookup : public TableFiles {
 protected:
  static double Value(double E, double p, int k) {
    switch (k) {
      case 0:
        return 0.4 - 0.5 * p + 1e-7 * E;  // x_p, positive at small p
      case 1:
        return 0.1 + 0.02 * p + 1e-8 * E * p;
      case 2:
        return 0.9 * std::exp(-0.15 * p);
      case 3:
        return 1.1 * E - 200.0 * p - Value(E, p, 4);  // e_projectile, above E at small p
      case 4:
        return (0.2 * E - 30.0) * std::exp(-0.5 * p);  // e_recoil, negative at low E
      default:
        return 3.0;  // accumulators are never interpolated
    }
  }
  void SetUp() override {
    TableFiles::SetUp();
    WriteBinary("Zel0514.lit", Value);
    Prepare(tables_);
  }
  void ExpectOutcome(double E, double p) {
    SCOPED_TRACE(::testing::Message() << "E " << E << " p " << p);
    const CollisionOutcome o = tables_.Lookup(1, 2, E, p);
    const double tolerance = 1e-9 * E + 1e-12;
    EXPECT_NEAR(o.x_p, std::min(Value(E, p, 0), 0.0), 1e-12);
    EXPECT_NEAR(o.x_t, Value(E, p, 1), 1e-12);
    EXPECT_NEAR(o.cos_recoil, Value(E, p, 2), 1e-12);
    EXPECT_NEAR(o.e_projectile, std::min(std::max(Value(E, p, 3), 0.0), E), tolerance);
    EXPECT_NEAR(o.e_recoil, std::max(Value(E, p, 4), 0.0), tolerance);
    EXPECT_EQ(o.acc_energy, 0.0);
    EXPECT_EQ(o.acc_length, 0.0);
  }
  TBL tables_;
};

TEST_F(TableLookup, NodesCellsAndExtrapolation) {
  for (int iE : {0, 1, 35, 70}) {
    for (int iS : {0, 7, 28}) ExpectOutcome(kEnergyGrid[iE], kImpactGrid[iS]);
  }
  ExpectOutcome(kEnergyGrid[N_ENERGY - 1] * (1 - 1e-12), 0.5);  // inside the last cell
  ExpectOutcome(4321.0, 4.999);
  ExpectOutcome(5.0, 0.3);  // below the energy grid: clamped to [0, E]
  ExpectOutcome(5.0, 3.0);
  ExpectOutcome(20.0, 0.0001);  // below the impact grid
  ExpectOutcome(0.0, 0.0);
  // At a node the stored values come back untouched (no rounding through the weights).
  const CollisionOutcome node = tables_.Lookup(1, 2, kEnergyGrid[40], kImpactGrid[17]);
  EXPECT_EQ(node.cos_recoil, tables_.Table(0, 1)[40 * 210 + 17 * 7 + 2]);
}

TEST_F(TableLookup, BeyondTheTablesEndsTheRun) {
  const int status = 407 % 256;
  EXPECT_ENDS(tables_.Lookup(1, 2, 8254041.852, 1.0), ::testing::ExitedWithCode(status),
              "# Error: Maximum energy tabulated reached\n# E= 8.25404e\\+06 eV, p=1 "
              "angstroms\n# nE= 71, np=13\n");
  EXPECT_ENDS(tables_.Lookup(1, 2, 1e8, 0.1), ::testing::ExitedWithCode(status), "nE= 71");
  EXPECT_ENDS(tables_.Lookup(1, 2, 1000.0, 5.0), ::testing::ExitedWithCode(status),
              "Maximum energy tabulated reached\n# E= 1000 eV, p=5 angstroms\n# nE= 24, np=29");
  EXPECT_ENDS(tables_.Lookup(1, 2, 1000.0, 7.5), ::testing::ExitedWithCode(status), "np=29");
}

}  // namespace
}  // namespace ruvak
