#include "driver/library_run.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/random.h"
#include "core/result_file.h"
#include "driver/options.h"
#include "driver/parallel_run.h"
#include "driver/run_modes.h"
#include "report/join.h"
#include "report/run_report.h"
#include "simulation/mainloop.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"

namespace ruvak {

namespace {

// The reader's view of the command line: the program and the input file.
struct Arguments {
  explicit Arguments(const std::string& inputFile) : file(inputFile) {}
  char** argv() { return values; }
  std::string program = "ruvak";
  std::string file;
  char* values[3] = {program.data(), file.data(), nullptr};
};

// Steps of the implanted ion, in the target frame.
class PathRecorder : public StepObserver {
 public:
  PathRecorder(const Rotation& frame, FollowedPath& path) : frame_(frame), path_(path) {}
  void Step(const Particle& moving, int partners) override {
    if (moving.Status != kProjectile) return;
    path_.steps.push_back({InFrame(moving.Abs), moving.Energy, partners});
  }
  Vector InFrame(const Vector& r) const {
    return Vector(frame_.ProjectX(r), frame_.ProjectY(r), frame_.ProjectZ(r));
  }

 private:
  const Rotation& frame_;
  FollowedPath& path_;
};

bool IsIonEnd(int32_t status) {
  return status == kBackScattered || status == kImplantedIon || status == kOutsideIon ||
         status == kIonNotFollowed;
}

// The output directory's lock, given up when the run ends: this process may run again.
class HeldOutput {
 public:
  explicit HeldOutput(const Parameters& p) : p_(p) {}
  ~HeldOutput() { UnlockOutputDirectory(p_.OutputDir); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

 private:
  const Parameters& p_;
};

}  // namespace

int RunAsLibrary(const LibraryRun& run) {
  Arguments arguments(run.inputFile);
  const std::time_t start = std::time(nullptr);
  const auto p = std::make_unique<Parameters>();
  const HeldOutput held(*p);
  p->Folders = run.folders;
  SetDefaults(*p);
  ReadInput(*p, 2, arguments.argv());
  OpenOutputDirectory(*p);
  CheckInputBeforeRun(*p, run.inputFile, false);
  RemoveEarlierProfiles(p->OutputDir, p->HSTFile);
  SlaveCommand command;
  command.program = run.workerProgram;
  command.arguments.push_back(run.inputFile);
  const auto report = std::make_unique<RunReport>();
  return RunMasterSimulations(*p, *report, 2, arguments.argv(), Backend::kLocal, start, command);
}

std::vector<InputFinding> CheckInputFile(const std::string& inputFile,
                                         const TableFolders& folders) {
  return FindInputProblems(inputFile, folders);
}

FollowedPath FollowOneIon(const std::string& inputFile, const TableFolders& folders, bool seeded,
                          int seed1, int seed2) {
  Arguments arguments(inputFile);
  const auto p = std::make_unique<Parameters>();
  p->Folders = folders;
  // Read as a worker reads: no parameter echo.
  p->Slave = 1;
  SetDefaults(*p);
  ReadInput(*p, 2, arguments.argv());
  OpenOutputDirectory(*p);
  p->Verbose = 0;
  SetUpRun(*p, 2, arguments.argv(), IonWork::kFollows);
  if (seeded) InitRandom(p->Random, seed1, seed2);
  SetUpSimulation(*p, *p->Simulations.begin(), 0);
  p->Damage.periodicWrites = false;
  FollowedPath path;
  PathRecorder recorder(p->TargetOrientation, path);
  FollowIon(*p, &recorder);
  EndSurvivingDefects();
  for (const Particle& particle : p->FinalList) {
    if (!IsIonEnd(particle.Status)) continue;
    path.finalPosition = recorder.InFrame(particle.Abs);
    path.finalEnergy = particle.Energy;
    path.status = particle.Status;
    path.statusName = StatusName(particle);
    break;
  }
  return path;
}

}  // namespace ruvak
