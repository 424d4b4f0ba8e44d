// Whole runs of the program over slaves: boron at 10 keV into (100) silicon 7 degrees off
// the normal, with one and two local slaves and two PVM slaves, from warm table caches.
// Each benchmark is one run of the Release program (build/ruvak next to bench/); counters:
//   ions_per_s      ions collected per second once the first ion is in (the steady rate),
//   first_ion_s     seconds from the start of the program to the first ion collected,
//   master_core     the master's own CPU time over the run's wall time (share of one core).
// PVM runs use the daemon named by PVM_TMP, or start a private one (and stop it).
// Tables go to TABLES3DDIR/EDTDIR, by default /tmp/ruvak-bench-tables/ (shared with the
// throughput benchmark); the first run fills them, so run twice or warm them up first.
// Run:  build-rel/bench/parallel_bench [--benchmark_filter=...]   (RUVAK_BENCH_IONS=2000)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kDefaultTables[] = "/tmp/ruvak-bench-tables/";

std::string Input(int ions) {
  return "Atom B 5 11.009 1480.0\nAtom Si 14 28.086 645.0\n"
         "LatticeParameter 5.431 5.431 5.431\n"
         "XTal 2 6 0.00 0.00 0.00 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n"
         "XMin 0.0\nXMax 1.0e9\nABC 1 0 0\nFLAT 0 1 0\n"
         "Projectiles 1 0.0\nENERGY 10000.0\nTha 7.0\nPhi 22.0\nTemperature 300.0\n"
         "Dose 1.0e14\nRareEvent 0\nNumberOfImplants " +
         std::to_string(ions) + "\n";
}

int Ions() {
  const char* text = std::getenv("RUVAK_BENCH_IONS");
  return text != nullptr ? std::atoi(text) : 2000;
}

std::string Program() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "ruvak").string();
}

std::string Tables() {
  const char* tables = std::getenv("TABLES3DDIR");
  std::string directory = tables != nullptr ? tables : kDefaultTables;
  fs::create_directories(directory);
  const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "Tables";
  for (const char* density : {"N05.den", "N14.den"})
    if (!fs::exists(directory + density)) fs::copy_file(source / density, directory + density);
  return directory;
}

// The process's own CPU seconds (user + system), from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return -1.0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A private PVM daemon when none is named by PVM_TMP.
struct Daemon {
  Daemon() {
    ::setenv("PVM_ALLOW_ROOT", "1", 1);
    const char* tmp = std::getenv("PVM_TMP");
    const std::string address = "/pvmd." + std::to_string(::getuid());
    if (tmp != nullptr && fs::exists(tmp + address)) {
      directory = tmp;
      return;
    }
    char pattern[] = "/tmp/ruvak-bench-pvm-XXXXXX";
    directory = ::mkdtemp(pattern);
    pid = ::fork();
    if (pid == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("PVM_TMP", directory.c_str(), 1);
      ::setenv("PVM_WD", directory.c_str(), 1);
      ::execl("/usr/bin/pvmd", "pvmd", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !fs::exists(directory + address); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~Daemon() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(directory);
  }
  std::string directory;
  pid_t pid = -1;
};

Daemon& PvmDaemon() {
  static Daemon daemon;
  return daemon;
}

void RunOverSlaves(benchmark::State& state, int slaves, bool pvm) {
  const std::string tables = Tables();
  const int ions = Ions();
  char pattern[] = "/tmp/ruvak-bench-run-XXXXXX";
  const std::string directory = ::mkdtemp(pattern);
  std::ofstream(directory + "/run.in") << Input(ions);
  std::ofstream(directory + "/load") << "localhost " << slaves << "\n";
  const std::string pvm_tmp = pvm ? PvmDaemon().directory : directory;
  const std::string program = Program();
  for (auto _ : state) {
    fs::remove_all(directory + "/Drun.in");
    const std::string first_line = directory + "/Drun.in/DDBC_1D.dat";
    const auto start = Clock::now();
    const pid_t master = ::fork();
    if (master == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("TABLES3DDIR", tables.c_str(), 1);
      ::setenv("EDTDIR", tables.c_str(), 1);
      ::setenv("PVM_TMP", pvm_tmp.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), "run.in", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    double first_ion = -1.0, cpu = 0.0;
    int status = 0;
    while (::waitpid(master, &status, WNOHANG) == 0) {
      if (first_ion < 0.0 && fs::exists(first_line) && fs::file_size(first_line) > 0)
        first_ion = std::chrono::duration<double>(Clock::now() - start).count();
      const double now = CpuSeconds(master);
      if (now >= 0.0) cpu = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    state.counters["ions_per_s"] = (ions - 1) / (wall - first_ion);
    state.counters["first_ion_s"] = first_ion;
    state.counters["master_core"] = cpu / wall;
  }
  fs::remove_all(directory);
}

void BM_Local1(benchmark::State& state) {
  RunOverSlaves(state, 1, false);
}
void BM_Local2(benchmark::State& state) {
  RunOverSlaves(state, 2, false);
}
void BM_Pvm2(benchmark::State& state) {
  RunOverSlaves(state, 2, true);
}

BENCHMARK(BM_Local1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Local2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Pvm2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
