// Whole runs of the program over slaves: PVM tasks of a real PVM daemon, and local child
// processes when no daemon answers. The runs are small; the physics tables are shared by
// all of them (whole_run.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/local_channel.h"
#include "driver/pvm_daemon.h"
#include "driver/whole_run.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using ::testing::HasSubstr;
using testing::ReadWholeFile;
using testing::RunResult;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteWholeFile;
using namespace whole_run;

const char kBanner[] = "\n[RUVAK] RUVAK (PVM Parallel version) (Version 2003.10.13) DAMAGE1D\n\n";

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// How the slaves of a run are started.
enum class Slaves { kLocal, kPvm };

// The daemon of this test program, started on first use and stopped at its end.
testing::PvmDaemon& Daemon() {
  static testing::PvmDaemon daemon;
  return daemon;
}

// Over PVM: the program must have been built with it, and the daemon must run.
bool PvmUsable() {
#ifdef RUVAK_WITH_PVM
  return Daemon().Running();
#else
  return false;
#endif
}

class ParallelRun : public ::testing::TestWithParam<Slaves> {
 protected:
  void SetUp() override {
    if (GetParam() == Slaves::kPvm && !PvmUsable())
      GTEST_SKIP() << "no PVM daemon or built without PVM: " << Daemon().Why();
  }

  // The environment of a run: over PVM the daemon's; locally a PVM directory without a
  // daemon, so that the run never finds one.
  std::vector<std::string> Environment() {
    if (GetParam() == Slaves::kPvm) return RunEnvironment(Daemon().Environment());
    return RunEnvironment({"PVM_TMP=" + no_daemon_.path()});
  }

  RunResult RunIn(const TempDir& dir, const std::string& input, const std::string& load) {
    WriteWholeFile(dir.File("run.in"), input);
    if (!load.empty()) WriteWholeFile(dir.File("load"), load);
    return RunToEnd(dir.path(), {"run.in"}, Environment());
  }

  std::string ChannelLine() const {
    return GetParam() == Slaves::kPvm
               ? "# A PVM virtual machine answers: the slaves run as PVM tasks\n"
               : "# No PVM virtual machine answers: the slaves run as processes of this machine\n";
  }

  TempDir no_daemon_;
};

INSTANTIATE_TEST_SUITE_P(Channels, ParallelRun, ::testing::Values(Slaves::kLocal, Slaves::kPvm),
                         [](const auto& info) {
                           return info.param == Slaves::kPvm ? std::string("Pvm")
                                                             : std::string("Local");
                         });

// Two pairs for this machine (3 and 2 processes), a pair of 0 and an unknown host: five
// slaves with their lines, and "NumberOfImplants" 1 collects one ion of the five.
TEST_P(ParallelRun, StartLinesAndOneIonOfFiveSlaves) {
  TempDir dir;
  const RunResult run = RunIn(dir, BoronInSilicon(1),
                              HostName() + " 3\nlocalhost 0\nnosuchhost.invalid 2\nlocalhost 2\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith(std::string(kBanner) + ChannelLine()));
  EXPECT_THAT(run.out, HasSubstr("# Starting 3 processes in " + HostName() +
                                 "\n# Starting 2 processes in nosuchhost.invalid --> ERROR\n"
                                 "# Starting 2 processes in localhost\n"
                                 "# Total slaves started : 5\n"));
  EXPECT_THAT(run.err, HasSubstr(GetParam() == Slaves::kPvm ? "\n\tUnknown host"
                                                            : "\n\tNo PVM virtual machine runs"));
  const std::vector<double> depths = IonDepths(run.out);
  ASSERT_EQ(depths.size(), 1u) << run.out;
  // Which slave answers first is up to the scheduler, so the one ion may be one of the few
  // per cent that are backscattered: then its profile has no depth range and is not joined.
  if (depths[0] > 0.0) {
    EXPECT_THAT(run.out, HasSubstr("Writting ... Drun.in/B01_01\n"));
  } else {
    EXPECT_THAT(run.err, HasSubstr("# JoinSplitting: no depth range in Drun.in/.B01_01"));
  }
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr(" sec.\t\trun.in\n"));
}

// Without a "load" file a PVM master cannot know where to start its slaves; a local one
// starts one per online processor. A run that starts no slave ends with status -1.
TEST_P(ParallelRun, LoadFileMissingOrUseless) {
  {
    TempDir dir;
    const RunResult run = RunIn(dir, BoronInSilicon(2), "");
    if (GetParam() == Slaves::kPvm) {
      EXPECT_EQ(run.status, 300 % 256);
      EXPECT_THAT(run.out, StartsWith(kBanner));
      EXPECT_THAT(run.err, HasSubstr("# ERROR, I can not open the file \"load\"\n"));
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string n = std::to_string(UsableProcessors());
      EXPECT_THAT(run.out, HasSubstr("# Starting " + n + " processes in " + HostName() +
                                     "\n# Total slaves started : " + n + "\n"));
      EXPECT_EQ(IonDepths(run.out).size(), 2u);
    }
  }
  TempDir dir;
  const RunResult run = RunIn(dir, BoronInSilicon(2), "nosuchhost.invalid 1\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_THAT(run.out, HasSubstr("# Total slaves started : 0\n"));
  // The start error ends its line: the error that ends the run begins its own.
  EXPECT_THAT(run.err, HasSubstr("\n# Error: no worker started: ")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("Total_time")));
}

// Killing one slave mid-run: the master goes on with the other. Killing the last one: the
// master says so, reports and writes what it has collected, joins, and ends (no hang).
TEST_P(ParallelRun, KilledSlaves) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(1000000));
  WriteWholeFile(dir.File("load"), "localhost 2\n");
  BackgroundRun run(dir.path(), {"run.in"}, Environment());
  const std::string ions = dir.File("Drun.in/DDBC_1D.dat");
  ASSERT_TRUE(WaitUntil([&] { return LineCount(ions) >= 3; }));
  std::vector<pid_t> slaves = SlavesOnceThere(dir.path(), run.pid(), 2);
  ASSERT_EQ(slaves.size(), 2u);
  ::kill(slaves[0], SIGKILL);
  const int before = LineCount(ions);
  EXPECT_TRUE(WaitUntil([&] { return LineCount(ions) >= before + 3; }))
      << "the master stopped collecting when one slave died";
  ::kill(slaves[1], SIGKILL);
  const RunResult result = run.Wait(120.0);
  EXPECT_EQ(result.status, 255) << result.err;
  const int collected = static_cast<int>(IonDepths(result.out).size());
  EXPECT_THAT(result.err, HasSubstr("# Error: every slave of simulation 1 has ended; " +
                                    std::to_string(collected) + " of 1000000 ions collected\n"));
  EXPECT_THAT(result.out, HasSubstr("Sigma_0 = "));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/B01_01")));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
}

// A master that is killed leaves no slave behind: they notice that it is gone (the end of
// the socket, or PVM's notice of the master's end) and end too.
TEST_P(ParallelRun, SlavesEndWithTheirMaster) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(1000000));
  WriteWholeFile(dir.File("load"), "localhost 2\n");
  BackgroundRun run(dir.path(), {"run.in"}, Environment());
  ASSERT_TRUE(WaitUntil([&] { return LineCount(dir.File("Drun.in/DDBC_1D.dat")) >= 2; }));
  const pid_t master = run.pid();
  ASSERT_EQ(SlavesOnceThere(dir.path(), master, 2).size(), 2u);
  ::kill(master, SIGKILL);
  run.Wait(10.0);
  EXPECT_TRUE(WaitUntil([&] { return SlavesIn(dir.path(), master).empty(); }, 30.0));
}

// The same input over PVM and over local processes: the same number of ions, and mean
// depths that agree within their statistical errors.
TEST(ParallelRuns, LocalRunAgreesWithPvmRun) {
  if (!PvmUsable()) GTEST_SKIP() << "no PVM daemon or built without PVM: " << Daemon().Why();
  constexpr int kIons = 40;
  TempDir no_daemon;
  std::vector<Mean> means;
  for (const std::vector<std::string>& environment :
       {RunEnvironment(Daemon().Environment()), RunEnvironment({"PVM_TMP=" + no_daemon.path()})}) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"), BoronInSilicon(kIons));
    WriteWholeFile(dir.File("load"), "localhost 2\n");
    const RunResult run = RunToEnd(dir.path(), {"run.in"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> depths = IonDepths(run.out);
    ASSERT_EQ(depths.size(), static_cast<std::size_t>(kIons));
    means.push_back(MeanOf(depths));
  }
  const double error = std::hypot(means[0].error, means[1].error);
  EXPECT_GT(error, 0.0);
  EXPECT_LT(std::fabs(means[0].value - means[1].value), 4.0 * error)
      << means[0].value << " +- " << means[0].error << " vs " << means[1].value << " +- "
      << means[1].error;
}

// Total surviving defects of a run: the accumulated damage profile integrated over depth
// (defects per cubic Angstrom times the bin volume), and the sum of the per-ion lines of
// "DDBC_1D.dat" with its statistical error.
struct DamageTotals {
  double profile = 0.0;
  double ions = 0.0;
  double error = 0.0;
};

DamageTotals DamageOf(const TempDir& dir) {
  DamageTotals totals;
  std::ifstream amorph(dir.File("Drun.in/Amorph1D.dat"));
  std::string hash;
  double min = 0.0, max = 0.0, width = 0.0;
  amorph >> hash >> min >> max >> width;
  constexpr double kArea = 100.0;  // "ImplantationArea", square Angstrom
  for (int bin = 0; bin < 100; ++bin) {
    double depth = 0.0, value = 0.0, percent = 0.0;
    amorph >> depth >> value >> percent;
    totals.profile += value * width * kArea;
  }
  const std::vector<double> per_ion = NumbersIn(dir.File("Drun.in/DDBC_1D.dat"));
  double squares = 0.0;
  for (double s : per_ion) totals.ions += s;
  for (double s : per_ion)
    squares += (s - totals.ions / per_ion.size()) * (s - totals.ions / per_ion.size());
  totals.error = std::sqrt(squares / (per_ion.size() - 1) * per_ion.size());
  return totals;
}

// One local slave with the master's fixed seeds gives the same result files run after
// run. Two slaves build the master's damage profile from both slaves' ions: non-zero, equal
// to the sum of the ions' surviving defects, and in agreement with the one-slave run.
TEST(ParallelRuns, OneSlaveIsReproducibleAndTwoSlavesShareTheDamage) {
  constexpr int kIons = 30;
  TempDir no_daemon;
  const std::vector<std::string> environment = RunEnvironment({"PVM_TMP=" + no_daemon.path()});
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::string> outputs;
  for (const char* load : {"localhost 1\n", "localhost 1\n", "localhost 2\n"}) {
    dirs.push_back(std::make_unique<TempDir>());
    WriteWholeFile(dirs.back()->File("run.in"), BoronInSilicon(kIons));
    WriteWholeFile(dirs.back()->File("load"), load);
    const RunResult run = RunToEnd(dirs.back()->path(), {"run.in"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    outputs.push_back(run.out);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  for (const char* file :
       {"Drun.in/.B01_01", "Drun.in/B01_01", "Drun.in/Amorph1D.dat", "Drun.in/DDBC_1D.dat",
        "Drun.in/Ion.01.histo3D.bin", "CrossSectionDolsen_vs_Energy"}) {
    EXPECT_EQ(ReadWholeFile(dirs[0]->File(file)), ReadWholeFile(dirs[1]->File(file))) << file;
  }

  const DamageTotals one = DamageOf(*dirs[0]);
  const DamageTotals two = DamageOf(*dirs[2]);
  for (const DamageTotals& totals : {one, two}) {
    EXPECT_GT(totals.profile, 0.0);
    // The per-ion lines are rounded to 1e-6 each; a bin's own damage lowers later deposits
    // there by its amorphous fraction, below a percent here.
    EXPECT_NEAR(totals.profile, totals.ions, 0.02 * totals.ions + kIons * 1e-6);
  }
  EXPECT_LT(std::fabs(one.profile - two.profile), 4.0 * std::hypot(one.error, two.error))
      << one.profile << " +- " << one.error << " vs " << two.profile << " +- " << two.error;
}

// Slaves that send their ions in groups ("IonBatch" 4; 41 ions, not a multiple of the
// group): the master collects exactly "NumberOfImplants" ions, merges the damage of those
// ions only (the surplus of the last groups leaves no trace in the profile), and the depth
// profile agrees with a run of single ions.
TEST_P(ParallelRun, IonGroupsCollectExactlyTheImplantsAndAgreeWithSingleIons) {
  constexpr int kIons = 41;
  std::vector<Mean> means;
  for (const char* batch : {"", "IonBatch 4\n"}) {
    TempDir dir;
    const RunResult run = RunIn(dir, BoronInSilicon(kIons) + batch, "localhost 2\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> depths = IonDepths(run.out);
    ASSERT_EQ(depths.size(), static_cast<std::size_t>(kIons)) << batch;
    EXPECT_EQ(LineCount(dir.File("Drun.in/DDBC_1D.dat")), kIons) << batch;
    const DamageTotals totals = DamageOf(dir);
    EXPECT_GT(totals.profile, 0.0) << batch;
    // As for single ions: the per-ion lines are rounded, and a bin's own damage lowers later
    // deposits there by below a percent.
    EXPECT_NEAR(totals.profile, totals.ions, 0.02 * totals.ions + kIons * 1e-6) << batch;
    means.push_back(MeanOf(depths));
  }
  const double error = std::hypot(means[0].error, means[1].error);
  EXPECT_LT(std::fabs(means[0].value - means[1].value), 4.0 * error)
      << means[0].value << " +- " << means[0].error << " vs " << means[1].value << " +- "
      << means[1].error;
}

// An interrupt during a simulation: the message, the ions so far reported and written, no
// further simulation, the joining and "Total_time", status 0.
TEST(ParallelRuns, InterruptEndsTheRunInOrder) {
  struct Case {
    const char* name;
    int firstImplants;   // the second simulation has a million
    int interruptAfter;  // ions collected in all
    bool secondJoined;
    const char* err;  // what the joining says of the second simulation
  } cases[] = {{"during the last simulation", 3, 6, true, ""},
               {"during the first of two", 1000000, 3, false,
                "# JoinSplitting: simulation 02 was not run, group 02 is not written\n"}};
  TempDir no_daemon;
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"),
                   BoronInSilicon(c.firstImplants) + "NextSimulation\nNumberOfImplants 1000000\n");
    WriteWholeFile(dir.File("load"), "localhost 2\n");
    BackgroundRun run(dir.path(), {"run.in"}, RunEnvironment({"PVM_TMP=" + no_daemon.path()}));
    const std::string ions = dir.File("Drun.in/DDBC_1D.dat");
    ASSERT_TRUE(WaitUntil([&] { return LineCount(ions) >= c.interruptAfter; })) << c.name;
    ::kill(run.pid(), SIGINT);
    const RunResult result = run.Wait(120.0);
    EXPECT_EQ(result.status, 0) << c.name << result.err;
    EXPECT_THAT(result.out, HasSubstr("Exiting PVM processes: be patient\n")) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/B01_01"))) << c.name;
    EXPECT_EQ(std::filesystem::exists(dir.File("Drun.in/B02_01")), c.secondJoined) << c.name;
    EXPECT_THAT(result.err, HasSubstr(c.err)) << c.name;
    EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in")) << c.name;
    EXPECT_TRUE(SlavesIn(dir.path(), run.pid()).empty()) << c.name;
  }
}

// Display mode replays the profiles of an earlier run, simulation by simulation, without
// starting a slave.
TEST(ParallelRuns, DisplayReplaysWithoutSlaves) {
  if (!std::filesystem::exists("/usr/bin/gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir, no_daemon;
  const std::vector<std::string> environment = RunEnvironment({"PVM_TMP=" + no_daemon.path()});
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(2) + "NextSimulation\n");
  WriteWholeFile(dir.File("load"), "localhost 1\n");
  ASSERT_EQ(RunToEnd(dir.path(), {"run.in"}, environment).status, 0);
  const RunResult display = RunToEnd(dir.path(), {"run.in", "1"}, environment);
  EXPECT_EQ(display.status, 0) << display.err;
  const std::size_t first = display.out.find("Implant 1. Press enter\n");
  EXPECT_NE(first, std::string::npos) << display.out;
  EXPECT_NE(display.out.find("Implant 2. Press enter\n", first), std::string::npos);
  EXPECT_EQ(display.out.find("# Starting"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/B02.ps"))) << display.out;
}

}  // namespace
}  // namespace ruvak
