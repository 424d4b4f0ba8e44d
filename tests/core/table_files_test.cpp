#include "core/table_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ruvak {
namespace {

TEST(TableFiles, NamedFolderIsVerbatimPrefix) {
  EXPECT_EQ(TableFolder("/some/where/"), "/some/where/");
  EXPECT_EQ(TableFolder(nullptr), "./Tables/");
  EXPECT_EQ(TableFolder(nullptr, "./"), "./");
  // Unset, the screening files are looked for in the current directory, the others in
  // ./Tables/; set, all of the first variable's tables share its folder.
  const TableFolders unset = TableFoldersNamed(nullptr, nullptr);
  EXPECT_EQ(unset.tables, "./Tables/");
  EXPECT_EQ(unset.screening, "./");
  EXPECT_EQ(unset.densities, "./Tables/");
  EXPECT_EQ(unset.tablesGiven, "");
  const TableFolders set = TableFoldersNamed("/t/run1_", "/d/");
  EXPECT_EQ(set.tables, "/t/run1_");
  EXPECT_EQ(set.screening, "/t/run1_");
  EXPECT_EQ(set.densities, "/d/");
  EXPECT_EQ(set.tablesGiven, "/t/run1_");
  EXPECT_EQ(set.densitiesGiven, "/d/");
}

// A user who names an existing directory means that directory; anything else stays a
// prefix of the file names, as before.
TEST(TableFiles, ExistingDirectoryWithoutSlashIsThatDirectory) {
  testing::TempDir dir;
  struct Case {
    std::string value;
    std::string directory;
  } cases[] = {
      {dir.path(), dir.path() + "/"},
      {dir.path() + "/", dir.path() + "/"},
      {dir.path() + "/run1_", dir.path() + "/run1_"},
      {dir.File("table.dat"), dir.File("table.dat")},  // a file is no directory
  };
  testing::WriteWholeFile(dir.File("table.dat"), "x");
  for (const Case& c : cases) EXPECT_EQ(TableFolder(c.value.c_str()), c.directory) << c.value;
}

TEST(TableFiles, AtomicWriteCreatesParentsAndLeavesNoTemporary) {
  testing::TempDir dir;
  const std::string path = dir.File("a/b/table.dat");
  ASSERT_TRUE(WriteFileAtomically(path, [](std::FILE* f) { return std::fputs("abc", f) >= 0; }));
  EXPECT_EQ(testing::ReadWholeFile(path), "abc");
  EXPECT_FALSE(WriteFileAtomically(dir.File("a/b/other.dat"), [](std::FILE*) { return false; }));
  EXPECT_EQ(FileSize(dir.File("a/b/other.dat")), -1);
  EXPECT_EQ(FileSize(path + ".tmp" + std::to_string(::getpid())), -1);
}

TEST(TableFiles, ConcurrentWritersLeaveOneCompleteFile) {
  testing::TempDir dir;
  const std::string path = dir.File("shared.dat");
  const std::string content(1 << 20, 'x');
  pid_t children[4];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
      const bool ok = WriteFileAtomically(path, [&](std::FILE* f) {
        return std::fwrite(content.data(), 1, content.size(), f) == content.size();
      });
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(FileSize(path), static_cast<long>(content.size()));
}

// The CRC-32 of zlib and of IEEE 802.3, checked against its published check value and
// against a continuation in two pieces.
TEST(TableFiles, Crc32CheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc32(text.data(), text.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(text.data() + 4, 5, Crc32(text.data(), 4)), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Longer than the eight bytes taken per step: a published value, and the sum continued
// from every split point (the pieces then start and end at every offset within a step).
TEST(TableFiles, Crc32LongerThanOneStep) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const uint32_t whole = Crc32(text.data(), text.size());
  EXPECT_EQ(whole, 0x414FA339u);
  for (size_t split = 0; split <= text.size(); ++split)
    EXPECT_EQ(Crc32(text.data() + split, text.size() - split, Crc32(text.data(), split)), whole)
        << "split at " << split;
}

// The folding sum against the tables on buffers long enough to fold: every length of a few
// blocks with the tail it leaves, every alignment, a continued sum, and a buffer of a
// million bytes, whose value zlib gives too.
TEST(TableFiles, Crc32FoldingAgreesWithTheTables) {
  if (!HaveFoldingCrc32()) GTEST_SKIP() << "no carry-less multiplication: only one way";
  std::mt19937 random(802);
  std::vector<unsigned char> bytes(1 << 20);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  for (size_t size = 0; size <= 300; ++size) {
    for (size_t offset : {0, 1, 5, 8, 15}) {
      EXPECT_EQ(Crc32With(bytes.data() + offset, size, 0xdeadbeefu, true),
                Crc32With(bytes.data() + offset, size, 0xdeadbeefu, false))
          << size << " bytes at offset " << offset;
    }
  }
  EXPECT_EQ(Crc32With(bytes.data(), bytes.size(), 0, true),
            Crc32With(bytes.data(), bytes.size(), 0, false));
  const std::string zeros(1 << 20, '\0');
  EXPECT_EQ(Crc32(zeros.data(), zeros.size()), 0xA738EA1Cu);
}

// A cache written with its checksum file, then damaged in the ways that keep its size (or
// lose its sum): every damage is seen, and only then.
TEST(TableFiles, DamageThatKeepsTheSizeIsSeen) {
  constexpr size_t kCount = 4096;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> damage;
    CacheRead expected;  // ReadCacheTable
    CacheRead checked;   // CheckCacheFile
  } cases[] = {
      {"intact", [](const std::string&) {}, CacheRead::kRead, CacheRead::kRead},
      {"a block of 0xFF in place",
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(8192);
         const std::string block(4096, '\xff');
         f.write(block.data(), block.size());
       },
       CacheRead::kDamaged, CacheRead::kDamaged},
      {"one bit flipped",
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(100);
         const char c = static_cast<char>(f.get() ^ 0x10);
         f.seekp(100);
         f.put(c);
       },
       CacheRead::kDamaged, CacheRead::kDamaged},
      {"no checksum file (an earlier version's cache) is read as it is",
       [](const std::string& path) { std::remove(ChecksumFileOf(path).c_str()); }, CacheRead::kRead,
       CacheRead::kRead},
      {"checksum of another generator version",
       [](const std::string& path) {
         std::string sum = testing::ReadWholeFile(ChecksumFileOf(path));
         sum.replace(sum.find("version 1 "), 10, "version 0 ");
         testing::WriteWholeFile(ChecksumFileOf(path), sum);
       },
       CacheRead::kDamaged, CacheRead::kDamaged},
      {"a checksum file that is no checksum line",
       [](const std::string& path) { testing::WriteWholeFile(ChecksumFileOf(path), "\0\0\0"); },
       CacheRead::kDamaged, CacheRead::kDamaged},
      {"the file removed", [](const std::string& path) { std::remove(path.c_str()); },
       CacheRead::kMissing, CacheRead::kMissing},
  };
  ASSERT_EQ(kTableGeneratorVersion, 1) << "the version case edits the checksum line";
  std::vector<double> values(kCount);
  for (size_t i = 0; i < kCount; ++i) values[i] = std::sin(0.001 * static_cast<double>(i));
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string path = dir.File("Tables/InelLocal_14_05.dat");
    ASSERT_TRUE(WriteCacheFile(path, [&](std::FILE* f) {
      return std::fwrite(values.data(), sizeof(double), kCount, f) == kCount;
    }));
    c.damage(path);
    std::vector<double> read(kCount);
    EXPECT_EQ(CheckCacheFile(path), c.checked) << c.name;
    EXPECT_EQ(ReadCacheTable(path, read.data(), kCount), c.expected) << c.name;
    if (c.expected == CacheRead::kRead) {
      EXPECT_EQ(read, values) << c.name;
    }
  }
}

// A cache whose checksum file is gone is read (it may be a table the user supplied), and
// the reader is told so, with the name of the file it lacks.
TEST(TableFiles, ACacheWithoutItsChecksumIsReadWithAWarning) {
  testing::TempDir dir;
  const std::string path = dir.File("EDT_Si.lit");
  ASSERT_TRUE(WriteCacheFile(path, [](std::FILE* f) { return std::fputs("table", f) >= 0; }));
  std::remove(ChecksumFileOf(path).c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CheckCacheFile(path), CacheRead::kRead);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "# Table file " + path + " has no checksum file (" + path +
                ".sum): read as it is (delete it to have it made again)\n");
  std::string why;
  EXPECT_EQ(MatchChecksumFile(path, why), SumMatch::kNoSum);
}

// Non-finite values are damage even under a matching checksum (a generator that wrote
// them, or a file assembled by hand).
TEST(TableFiles, NonFiniteValuesAreDamage) {
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    testing::TempDir dir;
    const std::string path = dir.File("table.dat");
    std::vector<double> values(64, 1.5);
    values[37] = bad;
    ASSERT_TRUE(WriteCacheFile(path, [&](std::FILE* f) {
      return std::fwrite(values.data(), sizeof(double), values.size(), f) == values.size();
    }));
    EXPECT_EQ(CheckCacheFile(path), CacheRead::kRead);
    EXPECT_EQ(ReadCacheTable(path, values.data(), values.size()), CacheRead::kDamaged) << bad;
  }
}

// Temporaries carry host and process; a writer removes those of dead writers of its host
// and old ones of other hosts, and leaves those that may still be written.
TEST(TableFiles, TemporariesOfDeadWritersAreRemoved) {
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host - 1);
  testing::TempDir dir;
  const std::string path = dir.File("EDT_Si.lit");
  EXPECT_EQ(TemporaryNameOf(path), path + ".tmp." + host + "." + std::to_string(::getpid()));
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const pid_t alive = ::fork();
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }
  namespace fs = std::filesystem;
  struct Case {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {path + ".tmp." + host + "." + std::to_string(dead), false, true},
      {path + ".tmp." + host + "." + std::to_string(alive), false, false},
      {path + ".tmp.other-host.example." + std::to_string(dead), false, false},
      {path + ".tmp.other-host.example.12", true, true},
      {dir.File("EDT_Ge.lit.tmp.") + host + "." + std::to_string(dead), false, false},
  };
  for (const Case& c : cases) {
    testing::WriteWholeFile(c.name, "partial");
    if (c.old)
      fs::last_write_time(c.name, fs::file_time_type::clock::now() - std::chrono::hours(48));
  }
  ASSERT_TRUE(WriteCacheFile(path, [](std::FILE* f) { return std::fputs("table", f) >= 0; }));
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.name), !c.removed) << c.name;
  EXPECT_FALSE(fs::exists(TemporaryNameOf(path)));
  EXPECT_EQ(CheckCacheFile(path), CacheRead::kRead);
}

}  // namespace
}  // namespace ruvak
