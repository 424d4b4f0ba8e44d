// The run's output directory: made (with its parents), locked and given the echo by the
// master; a worker makes it and writes nothing in it.

#include "simulation/output_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/result_file.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

TEST(OpenOutputDirectory, TheMasterLocksAndWritesTheEchoAWorkerNeither) {
  struct Case {
    int slave;
    bool echo;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    TempDir dir;
    auto p = std::make_unique<Settings>();
    p->Slave = c.slave;
    p->OutputDir = dir.File("sweep/e20");
    p->ParameterEcho = c.echo ? "                   ENERGY =  2.000e+04\n" : "";
    OpenOutputDirectory(*p);
    EXPECT_TRUE(std::filesystem::is_directory(p->OutputDir)) << c.slave;
    const std::string echo = p->OutputDir + "/Parameters.out";
    const std::string lock = p->OutputDir + "/" + kOutputLockName;
    EXPECT_EQ(std::filesystem::exists(echo), c.echo) << c.slave;
    EXPECT_EQ(std::filesystem::exists(lock), c.echo) << c.slave;
    if (c.echo) {
      EXPECT_EQ(ReadWholeFile(echo), p->ParameterEcho);
    }
    UnlockOutputDirectory(p->OutputDir);
  }
}

}  // namespace
}  // namespace ruvak
