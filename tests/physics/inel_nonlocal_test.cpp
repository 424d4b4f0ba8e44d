#include "physics/inel_nonlocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/table_files.h"
#include "physics/stopping_models.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

constexpr long kTableBytes = 2750L * 300L * 8L;

class InelNonLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_ = dir_.path() + "/new/tables/";  // created on the first write
    stp_->SetFolder(tables_);
  }

  // Calls Stopping and returns what it printed on standard error.
  std::string Messages(STP& stp, double v, double z1, double rs, int layer,
                       const StoppingSelection& selection) {
    ::testing::internal::CaptureStderr();
    stp.Stopping(v, z1, rs, layer, selection);
    return ::testing::internal::GetCapturedStderr();
  }

  testing::TempDir dir_;
  std::string tables_;
  std::unique_ptr<STP> stp_ = std::make_unique<STP>();
};

TEST(InelNonLocalNames, CarryElementModelsAndRs0) {
  struct Case {
    int z1, stopping, ionization;
    double rs0;
    const char* name;
  };
  const Case cases[] = {
      {14, 2, 0, 1.85, "InelNonLocal14_Our_ZBL_1.85_v1.dat"},
      {5, 1, 3, 2.0, "InelNonLocal05_ZBL_MP_2.00_v1.dat"},
      // r_s0 is rounded to single precision first: 1.065 becomes 1.06500005.
      {5, 2, 1, 1.065, "InelNonLocal05_Our_BK_1.07_v1.dat"},
      {79, 0, 2, 10.5, "InelNonLocal79_None_CGJ_10.50_v1.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STP::FileName(c.z1, c.stopping, c.ionization, c.rs0), c.name);
  }
}

// Every pair of models has a cache of its own, named by the models' names.
TEST(InelNonLocalNames, EveryModelPairHasItsOwnCache) {
  std::set<std::string> names;
  for (int stopping = 0; stopping < kStoppingModelCount; ++stopping) {
    for (int ionization = 0; ionization < kIonizationModelCount; ++ionization) {
      const std::string name = STP::FileName(14, stopping, ionization, 1.85);
      EXPECT_NE(name.find(std::string("_") + StoppingModels[stopping].name + "_" +
                          IonizationModels[ionization].name + "_"),
                std::string::npos)
          << name;
      names.insert(name);
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kStoppingModelCount * kIonizationModelCount));
}

// One generated table serves the checks of the grid: interpolation offsets, the edges of
// the grid, the slots per layer and the release.
TEST_F(InelNonLocalTest, GeneratedTable) {
  const StoppingSelection our{2, 0, 1.85};
  const std::string path = tables_ + "InelNonLocal14_Our_ZBL_1.85_v1.dat";
  EXPECT_EQ(Messages(*stp_, 1.0, 14.0, 2.0, 0, our),
            "# Generating non-local inelastic stopping table Z = 14\n");
  EXPECT_EQ(FileSize(path), kTableBytes);

  // Entry (j, i) holds the model at v = 0.001 + 0.002 i, r_s = 0.001 + 0.02 j but is read
  // at v = 0.002 i, r_s = 0.02 j: half way between four entries the table gives their
  // mean, i.e. the model near (v + 0.001, r_s + 0.001), not at (v, r_s).
  struct Node {
    int i, j;
  };
  for (const Node n : {Node{100, 50}, Node{700, 99}, Node{2000, 250}}) {
    const double v = 0.002 * (n.i + 0.5), rs = 0.02 * (n.j + 0.5);
    double mean = 0.0;
    for (int di : {0, 1}) {
      for (int dj : {0, 1}) {
        mean +=
            0.25 * ModelStopping(0.001 + 0.002 * (n.i + di), 14.0, 0.001 + 0.02 * (n.j + dj), our);
      }
    }
    EXPECT_NEAR(stp_->Stopping(v, 14.0, rs, 0, our) / mean, 1.0, 1e-9) << v << " " << rs;
  }
  const double slow = stp_->Stopping(0.2005, 14.0, 2.01, 0, our);
  EXPECT_GT(std::abs(slow / ModelStopping(0.2005, 14.0, 2.01, our) - 1.0), 1e-3);

  // Outside the grid (entry 2749 in v, 299 in r_s have no upper neighbour) the model is
  // evaluated directly.
  for (double v : {5.4985, 5.5, 7.0}) {
    EXPECT_EQ(stp_->Stopping(v, 14.0, 2.0, 0, our), ModelStopping(v, 14.0, 2.0, our)) << v;
  }
  for (double rs : {5.981, 6.0, 9.0}) {
    EXPECT_EQ(stp_->Stopping(1.0, 14.0, rs, 0, our), ModelStopping(1.0, 14.0, rs, our)) << rs;
  }

  // Another layer has its own slot; with the same models and r_s0 it reads the same file.
  EXPECT_EQ(Messages(*stp_, 1.0, 14.0, 2.0, 1, our), "# Reading " + path + "\n");
  EXPECT_EQ(Messages(*stp_, 1.0, 14.0, 2.0, 1, our), "");
  // After the release every slot is read again.
  stp_->Release();
  EXPECT_EQ(Messages(*stp_, 1.0, 14.0, 2.0, 0, our), "# Reading " + path + "\n");
  EXPECT_EQ(stp_->Stopping(0.2005, 14.0, 2.01, 0, our), slow);
}

// The velocities of a table come into memory as particles first reach them: whatever the
// order of the lookups (a slowing ion, a fast recoil after slow ones, the last cell of the
// grid), every lookup gives what it gives in a table read in full. Prepare reads the cache
// once and leaves the slot serving lookups.
TEST_F(InelNonLocalTest, LookupsDoNotDependOnTheirOrder) {
  const StoppingSelection our{2, 0, 1.85};
  stp_->Prepare(14.0, 0, our);  // generates the cache
  std::vector<double> velocities;
  for (double v = 0.0013; v < 5.498; v = v * 1.37 + 0.0011) velocities.push_back(v);
  velocities.push_back(5.4979);  // the last cell: entries 2748 and 2749
  const double radii[] = {0.013, 1.234, 5.97};
  auto lookups = [&](STP& stp, bool slowest_first) {
    std::vector<double> values;
    for (size_t n = 0; n < velocities.size(); ++n) {
      const double v = velocities[slowest_first ? n : velocities.size() - 1 - n];
      for (double rs : radii) values.push_back(stp.Stopping(v, 14.0, rs, 0, our));
    }
    if (!slowest_first) std::reverse(values.begin(), values.end());
    return values;
  };
  STP fastest_first;
  fastest_first.SetFolder(tables_);
  fastest_first.Prepare(14.0, 0, our);
  EXPECT_EQ(Messages(fastest_first, 0.5, 14.0, 2.0, 0, our), "");  // read by Prepare
  const std::vector<double> ascending = lookups(*stp_, true);
  std::vector<double> descending = lookups(fastest_first, false);
  // Reversed by velocity, each velocity's radii come reversed too.
  for (size_t n = 0; n < descending.size(); n += 3)
    std::reverse(&descending[n], &descending[n + 3]);
  EXPECT_EQ(ascending, descending);
  // Against the model the table was made of, cell by cell.
  for (size_t n = 0; n < velocities.size(); ++n) {
    const double v = velocities[n];
    EXPECT_NEAR(ascending[3 * n + 1] / ModelStopping(v + 0.001, 14.0, 1.235, our), 1.0, 2e-2) << v;
  }
}

TEST_F(InelNonLocalTest, NoStoppingIsATableOfZerosCachedLikeAnyOther) {
  const StoppingSelection none{0, 1, 1.85};
  EXPECT_EQ(stp_->Stopping(0.7, 33.0, 1.5, 2, none), 0.0);
  EXPECT_EQ(stp_->Stopping(6.0, 33.0, 7.5, 2, none), 0.0);
  const std::string content =
      testing::ReadWholeFile(tables_ + "InelNonLocal33_None_BK_1.85_v1.dat");
  EXPECT_EQ(content, std::string(kTableBytes, '\0'));
}

TEST_F(InelNonLocalTest, DamagedCacheIsReportedAndRebuilt) {
  const StoppingSelection none{0, 0, 1.85};
  const std::string path = tables_ + "InelNonLocal06_None_ZBL_1.85_v1.dat";
  ASSERT_TRUE(MakeDirectories(tables_));
  testing::WriteWholeFile(path, std::string(1000, 'x'));
  const std::string messages = Messages(*stp_, 0.5, 6.0, 2.0, 0, none);
  EXPECT_NE(messages.find("# Damaged table file " + path), std::string::npos) << messages;
  EXPECT_NE(messages.find("# Generating non-local inelastic stopping table Z = 6\n"),
            std::string::npos)
      << messages;
  EXPECT_EQ(stp_->Stopping(0.5, 6.0, 2.0, 0, none), 0.0);
  EXPECT_EQ(FileSize(path), kTableBytes);
}

// Layers beyond the fifth and atomic numbers beyond 103 have no table slot: the model is
// evaluated directly, and nothing is cached.
TEST_F(InelNonLocalTest, AtomsWithoutSlotUseTheModel) {
  const StoppingSelection zbl{1, 0, 1.85};
  EXPECT_EQ(Messages(*stp_, 0.5, 14.0, 2.0, 5, zbl), "");
  EXPECT_EQ(stp_->Stopping(0.5, 14.0, 2.0, 5, zbl), ModelStopping(0.5, 14.0, 2.0, zbl));
  EXPECT_EQ(stp_->Stopping(0.5, 104.0, 2.0, 0, zbl), ModelStopping(0.5, 104.0, 2.0, zbl));
  EXPECT_EQ(FileSize(tables_), -1);
}

TEST_F(InelNonLocalTest, UnwritableCacheEndsTheRun) {
  testing::WriteWholeFile(dir_.File("plain"), "not a directory");
  const std::string prefix = dir_.File("plain") + "/";
  stp_->SetFolder(prefix);
  const StoppingSelection none{0, 0, 1.85};
  EXPECT_ENDS(
      stp_->Stopping(0.5, 6.0, 2.0, 0, none), ::testing::ExitedWithCode(301 % 256),
      "# Error, STP::Stopping, Can't write in " + prefix + "InelNonLocal06_None_ZBL_1.85_v1.dat\n");
}

}  // namespace
}  // namespace ruvak
