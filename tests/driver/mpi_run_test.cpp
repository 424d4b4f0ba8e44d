// Whole runs of the program as an MPI job (mpirun of Open MPI), next to local runs of the
// same input. Rank 0 is the master, the other ranks its slaves; the machine has few cores,
// hence --oversubscribe.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/mpi_channel.h"
#include "driver/whole_run.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using ::testing::HasSubstr;
using testing::ReadWholeFile;
using testing::RunResult;
using testing::TempDir;
using testing::WriteWholeFile;
using namespace whole_run;

constexpr char kLauncher[] = "/usr/bin/mpirun";

// The launcher of `slaves` + 1 ranks running the program with the arguments that follow.
std::vector<std::string> Launcher(int slaves) {
  return {kLauncher, "--oversubscribe", "-np", std::to_string(slaves + 1)};
}

class MpiRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kLauncher)) GTEST_SKIP() << "Open MPI is not installed";
  }

  // The job's environment: the shared tables, root allowed (CI runs as root), no PVM daemon
  // (so that a run without the launcher has local slaves). On an interrupt mpirun stops
  // reading the ranks' output, waits its kill timeout, sends SIGTERM to every rank, waits
  // again and kills them: set to the default, 1 s, whatever the site's configuration says.
  // Open MPI's plug-ins leave allocations behind when MPI_Finalize unloads them, where the
  // leak checker cannot tell them from the program's own: it is off for the ranks (the
  // local runs and every other test keep it).
  std::vector<std::string> Environment(bool overMpi = true, int killTimeout = 1) {
    std::vector<std::string> environment{"PVM_TMP=" + no_daemon_.path()};
    if (overMpi)
      environment.insert(environment.end(),
                         {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                          "OMPI_MCA_odls_base_sigkill_timeout=" + std::to_string(killTimeout),
                          "ASAN_OPTIONS=detect_leaks=0"});
    return RunEnvironment(environment);
  }

  TempDir no_daemon_;
};

// The ranks a launcher sees: the variables of Open MPI, Slurm's PMI and PMIx, and none.
TEST(MpiLaunch, TheLauncherIsKnownByItsEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    bool launched;
  } cases[] = {
      {"no launcher", {}, false},
      {"Open MPI, 3 ranks", {{"OMPI_COMM_WORLD_SIZE", "3"}}, true},
      {"Open MPI, 1 rank", {{"OMPI_COMM_WORLD_SIZE", "1"}, {"PMIX_RANK", "0"}}, false},
      {"Slurm PMI, 4 ranks", {{"PMI_SIZE", "4"}, {"PMI_RANK", "2"}}, true},
      {"PMIx without a size", {{"PMIX_RANK", "0"}}, true},
  };
  const char* all[] = {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMI_RANK", "PMIX_RANK"};
  for (const Case& c : cases) {
    for (const char* name : all) ::unsetenv(name);
    for (const auto& [name, value] : c.variables) ::setenv(name, value, 1);
    EXPECT_EQ(LaunchedByMpi(), c.launched) << c.name;
  }
  for (const char* name : all) ::unsetenv(name);
}

// The same input over three ranks and over two local slaves: the same number of ions, the
// same result files, and mean depths that agree within their statistical errors.
TEST_F(MpiRun, AgreesWithALocalRun) {
  constexpr int kIons = 40;
  std::vector<Mean> means;
  std::vector<std::vector<std::string>> files;
  for (const bool overMpi : {true, false}) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"), BoronInSilicon(kIons));
    WriteWholeFile(dir.File("load"), "localhost 2\n");
    BackgroundRun job(dir.path(), {"run.in"}, Environment(overMpi),
                      overMpi ? Launcher(2) : std::vector<std::string>{});
    const RunResult run = job.Wait();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr(overMpi ? "# MPI slaves serving : 2\n" : "# Total slaves started : 2\n"));
    const std::vector<double> depths = IonDepths(run.out);
    ASSERT_EQ(depths.size(), static_cast<std::size_t>(kIons));
    means.push_back(MeanOf(depths));
    files.emplace_back();
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("Drun.in")))
      files.back().push_back(entry.path().filename().string());
    std::sort(files.back().begin(), files.back().end());
    EXPECT_TRUE(SlavesIn(dir.path(), -1).empty());
  }
  EXPECT_EQ(files[0], files[1]);
  const double error = std::hypot(means[0].error, means[1].error);
  EXPECT_GT(error, 0.0);
  EXPECT_LT(std::fabs(means[0].value - means[1].value), 4.0 * error)
      << means[0].value << " +- " << means[0].error << " vs " << means[1].value << " +- "
      << means[1].error;
}

// Ions in groups of 4 over MPI, three simulations of 10, 12 and 7 ions (none a multiple of
// the group): each simulation gets exactly its own ions, whatever the slaves were following
// when the previous one ended.
TEST_F(MpiRun, IonGroupsKeepEachSimulationsCount) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(10) +
                                         "IonBatch 4\nNextSimulation\nNumberOfImplants 12\n"
                                         "NextSimulation\nENERGY 5000.0\nNumberOfImplants 7\n");
  BackgroundRun job(dir.path(), {"run.in"}, Environment(), Launcher(2));
  const RunResult run = job.Wait();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(IonDepths(run.out).size(), 10u + 12u + 7u) << run.out;
  EXPECT_EQ(LineCount(dir.File("Drun.in/DDBC_1D.dat")), 10 + 12 + 7);
}

// Three simulations in one job: the same slaves serve each (stopped and started again by
// messages), and each simulation gets exactly its own ions.
TEST_F(MpiRun, SeveralSimulationsShareTheSlaves) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(10) +
                                         "NextSimulation\nNumberOfImplants 12\n"
                                         "NextSimulation\nENERGY 5000.0\nNumberOfImplants 7\n");
  BackgroundRun job(dir.path(), {"run.in"}, Environment(), Launcher(2));
  const RunResult run = job.Wait();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(IonDepths(run.out).size(), 10u + 12u + 7u) << run.out;
  std::size_t serving = 0;
  for (std::size_t at = 0;
       (at = run.out.find("# MPI slaves serving : 2\n", at)) != std::string::npos; ++at)
    ++serving;
  EXPECT_EQ(serving, 3u) << run.out;
  EXPECT_EQ(LineCount(dir.File("Drun.in/DDBC_1D.dat")), 10 + 12 + 7);
  for (const char* file : {"Drun.in/B01_01", "Drun.in/B02_01", "Drun.in/B03_01"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << file;
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
}

// A slave that fails tells the master, which reports it and goes on with the other slave;
// the launcher ends with the failed rank's status once the master has finished. The slave
// fails reading its input, or later, when it is asked for a simulation its input lacks.
TEST_F(MpiRun, FailingSlaveIsReportedAndTheOthersFinish) {
  struct Case {
    const char* name;
    std::string slaveInput;
    int status;  // of the launcher: the failed rank's, modulo 256
    const char* report;
  } cases[] = {
      {"cannot read its input", "", 300 % 256,
       "# Error: the slave of MPI rank 2 ended with status 300 (Input::ReadParameters, Can't "
       "open slave.in)\n"},
      {"lacks the second simulation", BoronInSilicon(6), 600 % 256,
       "# Error: the slave of MPI rank 2 ended with status 600 (RunSlave, the master asks for "
       "simulation 1 of 1)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteWholeFile(dir.File("run.in"), BoronInSilicon(6) + "NextSimulation\nNumberOfImplants 8\n");
    if (!c.slaveInput.empty()) WriteWholeFile(dir.File("slave.in"), c.slaveInput);
    // Ranks 0 and 1 read "run.in", rank 2 (the program and arguments the helper appends)
    // "slave.in": a job of two programs, as mpirun writes it ("A : B").
    std::vector<std::string> launcher = Launcher(1);
    launcher.insert(launcher.end(), {testing::RuvakBinary(), "run.in", ":", "-np", "1"});
    BackgroundRun job(dir.path(), {"slave.in"}, Environment(), launcher);
    const RunResult run = job.Wait();
    EXPECT_EQ(run.status, c.status) << c.name << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.report)) << c.name;
    EXPECT_EQ(IonDepths(run.out).size(), 6u + 8u) << c.name << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/B02_01"))) << c.name;
    EXPECT_TRUE(SlavesIn(dir.path(), -1).empty()) << c.name;
  }
}

// The rank of the job a process of the program is (its launcher's variable), -1 if unknown.
int RankOf(pid_t pid) {
  const std::string environment = ReadWholeFile("/proc/" + std::to_string(pid) + "/environ");
  const std::string name = "OMPI_COMM_WORLD_RANK=";
  const std::size_t at = environment.find(name);
  return at == std::string::npos ? -1 : std::atoi(environment.c_str() + at + name.size());
}

// A slave rank stopped (SIGSTOP) between ions or in the middle of one, which MPI cannot end:
// the other slave collects the ions, the master writes every result and "Total_time", says
// that the rank was lost and ends the job (MPI_Abort), and mpirun ends with status 255 and
// kills the stopped rank. Without that the job waited for the stopped rank for ever.
TEST_F(MpiRun, StoppedRankEndsTheJobAfterItsResults) {
  constexpr int kIons = 60;
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(kIons));
  BackgroundRun job(dir.path(), {"run.in"}, Environment(), Launcher(2));
  ASSERT_TRUE(WaitUntil([&] { return LineCount(dir.File("Drun.in/DDBC_1D.dat")) >= 1; }, 600.0));
  std::vector<pid_t> ranks = SlavesIn(dir.path(), -1);
  std::erase_if(ranks, [](pid_t pid) { return RankOf(pid) != 2; });
  ASSERT_EQ(ranks.size(), 1u);
  ::kill(ranks[0], SIGSTOP);
  // The remaining slave collects every ion alone: slow in a sanitized build on a busy machine.
  const RunResult run = job.Wait(600.0);
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_THAT(run.err, HasSubstr("# Error: the slave of rank 2 "));
  EXPECT_THAT(run.err, HasSubstr("# Error: MPI rank 2 was lost; the results are written and the "
                                 "job is ended (MPI_Abort, status 255)\n"));
  EXPECT_EQ(IonDepths(run.out).size(), static_cast<std::size_t>(kIons));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/B01_01")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/summary.json")));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
  EXPECT_TRUE(WaitUntil([&] { return SlavesIn(dir.path(), -1).empty(); }, 30.0));
}

// An interrupt of the launcher, which passes it on to every rank: the master ends the
// simulation in order (its ions reported and written, no further simulation, the joining,
// "Total_time"), and no rank is left. The master gets 4 s after its SIGTERM (a sanitized
// build on a loaded machine needs more than the default 1 s), and ions of 40 keV come
// slowly enough that the ion lines of the 4 s before it fit in the launcher's unread pipe.
TEST_F(MpiRun, InterruptEndsTheRunInOrder) {
  TempDir dir;
  WriteWholeFile(dir.File("run.in"), BoronInSilicon(1000000) + "ENERGY 40000.0\n" +
                                         "NextSimulation\nNumberOfImplants 10\n");
  BackgroundRun job(dir.path(), {"run.in"}, Environment(true, 4), Launcher(2));
  const std::string ions = dir.File("Drun.in/DDBC_1D.dat");
  // The first run of a build generates the tables of 40 keV first.
  ASSERT_TRUE(WaitUntil([&] { return LineCount(ions) >= 5; }, 600.0));
  ::kill(job.pid(), SIGINT);
  const RunResult run = job.Wait(120.0);
  EXPECT_THAT(run.out, HasSubstr("Exiting PVM processes: be patient\n"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Drun.in/B01_01")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Drun.in/B02_01")));
  EXPECT_THAT(run.err, HasSubstr("# JoinSplitting: simulation 02 was not run, group 02 is not "
                                 "written\n"));
  EXPECT_THAT(ReadWholeFile(dir.File("Total_time")), HasSubstr("run.in"));
  EXPECT_TRUE(SlavesIn(dir.path(), -1).empty());
}

}  // namespace
}  // namespace ruvak
