// The slave: follows ions of the simulation its master names, one at a time (or in groups
// of "IonBatch" ions), and sends each ion (group) to the master, until the master stops it
// or is gone. A master's only slave may be told to follow its ions without waiting.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "core/error.h"
#include "driver/backend.h"
#include "driver/messages.h"
#include "driver/parallel_run.h"
#include "driver/run_modes.h"
#include "driver/worker_ends.h"
#include "report/run_report.h"
#include "simulation/damage.h"
#include "simulation/mainloop.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"

namespace ruvak {

namespace {

// The transport statistics of the ion just followed, handed to the master (which reports
// them) and cleared here, so that every message carries one ion's share.
IonCounters TakeIonCounters(Parameters& p) {
  IonCounters counters;
  counters.neighbourSum = static_cast<double>(p.Transport.NeighbourSum);
  counters.simultaneousCollisions = static_cast<double>(p.Transport.SimultaneousCollisions);
  counters.rotations = static_cast<int32_t>(p.Counters.Rotations);
  counters.kinchinPease = p.Damage.kpTotal;
  counters.surviving = p.Damage.survivingTotal;
  p.Transport.NeighbourSum = 0.0L;
  p.Transport.SimultaneousCollisions = 0;
  p.Counters.Rotations = 0;
  p.Damage.kpTotal = 0.0;
  p.Damage.survivingTotal = 0.0;
  return counters;
}

// The three messages of the ion just followed; its damage exchange stays as it is.
void SendIonMessages(Parameters& p, Channel& master) {
  PackFinalList(master.NewMessage(), p.FinalList);
  master.Send(0, kTagFinalList);
  PackDamageExchange(master.NewMessage(), p.Damage.factor, p.Damage.increment);
  master.Send(0, kTagDamageExchange);
  PackIonCounters(master.NewMessage(), TakeIonCounters(p));
  master.Send(0, kTagIonCounters);
}

void SendIon(Parameters& p, Channel& master) {
  master.BeginGroup();
  SendIonMessages(p, master);
  ResetExchange(p.Damage);
  master.EndGroup();
}

// A deposit finds its bin by the accumulated profile's width and composes into the same
// bin of the exchange histograms, so these must span the profile's range. They hold the
// identity (just reset) whenever the profile is replaced, and take its range then.
void AlignExchange(DamageProfile& damage) {
  for (VarHist* exchange : {&damage.factor, &damage.increment}) {
    exchange->min = damage.accumulated.min;
    exchange->max = damage.accumulated.max;
    exchange->width = damage.accumulated.width;
  }
  ResetExchange(damage);
}

// The master's answer: its splitting depths and its accumulated damage, for the next ion.
// False when the master is gone.
bool ReceiveAnswer(Parameters& p, Channel& master) {
  if (master.Receive(0, kTagSplitting) == kPeerGone) return false;
  UnpackSplitting(master.Received(), p.Histograms);
  if (master.Receive(0, kTagAccumulatedDamage) == kPeerGone) return false;
  UnpackVarHist(master.Received(), p.Damage.accumulated);
  AlignExchange(p.Damage);
  return true;
}

// A group of ions followed back to back with the splitting depths and the damage of the
// last answer; the slave's own deposits still act on its next ions through its copy of
// the profile. Each ion keeps its own damage exchange (the exchange restarts from the
// identity, over the profile's present range, after every ion).
void FollowGroup(Parameters& p, std::vector<FollowedIon>& group) {
  for (FollowedIon& ion : group) {
    FollowIon(p);
    ion.finalList.clear();
    for (const Particle& particle : p.FinalList) ion.finalList.push_back(particle);
    ion.factor = p.Damage.factor;
    ion.increment = p.Damage.increment;
    AlignExchange(p.Damage);
    ion.counters = TakeIonCounters(p);
  }
}

void SendGroup(const std::vector<FollowedIon>& group, Channel& master) {
  master.BeginGroup();
  PackGroupFinalLists(master.NewMessage(), group);
  master.Send(0, kTagFinalList);
  PackGroupDamage(master.NewMessage(), group);
  master.Send(0, kTagDamageExchange);
  PackGroupCounters(master.NewMessage(), group);
  master.Send(0, kTagIonCounters);
  master.EndGroup();
}

// A self-fed slave holds its ions back until this many are waiting, or this long has
// passed since they last went out: the master then wakes once for a few ions, and still
// sees the run's progress (and an interrupt reaches this slave) within a fraction of a
// second.
constexpr int kHeldIons = 16;
constexpr std::chrono::milliseconds kHeldTime{200};

// Holds the ions sent through `master` back and lets them go in groups.
class HeldIons {
 public:
  explicit HeldIons(Channel& master) : master_(master) { Open(); }
  // Left by an error, the group stays open: the failure report joins it and sends it.
  ~HeldIons() {
    if (std::uncaught_exceptions() == 0) master_.EndGroup();
  }

  // One more ion is in the group; the group goes out when it is full or old enough.
  void Add() {
    if (++count_ < kHeldIons && std::chrono::steady_clock::now() < due_) return;
    master_.EndGroup();
    Open();
  }

 private:
  void Open() {
    master_.BeginGroup();
    count_ = 0;
    due_ = std::chrono::steady_clock::now() + kHeldTime;
  }

  Channel& master_;
  int count_ = 0;
  std::chrono::steady_clock::time_point due_;
};

// A slave that works out the master's answer itself (the only slave, no splitting): after
// each ion, the master's profile, as it was sent at the start and merged since, merges the
// ion's damage exchange just as the master will, and the next ion follows that profile.
// The ions go out without waiting, `ions` of them, the number the master collects; then the
// slave waits for the master to stop it. A master that is gone ends the ions early.
void FollowIonsFeedingBack(Parameters& p, Channel& master, int ions) {
  if (master.Receive(0, kTagAccumulatedDamage) == kPeerGone) return;
  VarHist mastersProfile;
  UnpackVarHist(master.Received(), mastersProfile);
  {
    HeldIons held(master);
    for (int n = 0; n < ions && master.Alive(0); ++n) {
      FollowIon(p);
      SendIonMessages(p, master);
      std::swap(p.Damage.accumulated, mastersProfile);
      MergeExchange(p.Damage, p.Damage.factor, p.Damage.increment);
      mastersProfile = p.Damage.accumulated;
      AlignExchange(p.Damage);
      held.Add();
    }
  }
  master.Receive(0, kTagSplitting);
}

const Simulation& NthSimulation(Parameters& p, int k) {
  int index = 0;
  for (const Simulation& simulation : p.Simulations)
    if (index++ == k) return simulation;
  Fail(kStatusMalformedInput, "RunSlave",
       "the master asks for simulation " + std::to_string(k) + " of " +
           std::to_string(p.Simulations.NumberOfElements()));
}

// One simulation, from its start message until the master stops it or is gone.
void FollowIons(Parameters& p, Channel& master) {
  const StartMessage start = UnpackStart(master.Received());
  // The master's seeds replace those of the input, so every slave draws its own ions.
  InitRandom(p.Random, start.seed1, start.seed2);
  SetUpSimulation(p, NthSimulation(p, start.simulation), start.simulation);
  // The master alone writes result files.
  p.Damage.periodicWrites = false;
  AlignExchange(p.Damage);
  if (start.ownFeedback > 0) {
    FollowIonsFeedingBack(p, master, start.ownFeedback);
    return;
  }
  if (p.IonBatch > 1) {
    std::vector<FollowedIon> group(static_cast<std::size_t>(p.IonBatch));
    do {
      FollowGroup(p, group);
      SendGroup(group, master);
    } while (ReceiveAnswer(p, master));
    return;
  }
  do {
    FollowIon(p);
    SendIon(p, master);
  } while (ReceiveAnswer(p, master));
}

// The slave's work after its channel is open: reading, set-up, then every simulation the
// master starts.
void FollowForMaster(Parameters& p, int argc, char** argv, Channel& master) {
  p.Slave = 1;
  SetDefaults(p);
  ReadInput(p, argc, argv);
  OpenOutputDirectory(p);
  // "Verbose" only adds reports, which are the master's to write, and makes every process
  // write the layer exports "Layer_NN.xyz" into the one working directory at once.
  p.Verbose = 0;
  // The master built the density tables of "EDTCreate" layers before starting this worker;
  // building them again here would only race the other workers for the same files.
  for (LayerSpec& description : p.Layers) description.EDTCreate = 0;
  SetUpRun(p, argc, argv, IonWork::kFollows);
  std::cout.flush();
  // Slaves that end with their simulation see one start; over MPI the same slaves serve
  // every simulation of the input.
  while (master.Receive(0, kTagStart) != kPeerGone) FollowIons(p, master);
}

}  // namespace

int RunSlaveProcess(Parameters& p, int argc, char** argv, const ProcessRole& role) {
  // Open before the set-up, so that a table the slave cannot read or write is reported to
  // the master with its cause. An MPI slave's channel tells its master by itself.
  std::unique_ptr<Channel> master = MasterChannel(role);
  if (role.backend != Backend::kMpi) ReportFailuresTo(master.get());
  try {
    FollowForMaster(p, argc, argv, *master);
  } catch (const Error& error) {
    // Here, while the channel to the master is still open, which the report goes through.
    std::exit(ReportError(error));
  }
  if (role.backend != Backend::kMpi) ReportFailuresTo(nullptr);
  return kStatusOk;
}

}  // namespace ruvak
