// The master: every simulation of the list served by its slaves (started afresh for it,
// or over MPI the ranks of the job, which stay for the next one).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/sha256.h"
#include "driver/backend.h"
#include "driver/load_file.h"
#include "driver/messages.h"
#include "driver/parallel_run.h"
#include "driver/progress.h"
#include "driver/run_modes.h"
#include "driver/run_preparation.h"
#include "driver/worker_ends.h"
#include "report/join.h"
#include "report/run_report.h"
#include "report/run_summary.h"
#include "report/summary_json.h"
#include "simulation/mainloop.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"

namespace ruvak {

namespace {

// A slave's transport statistics for one ion join the master's, which the report and the
// result files read as if the master had followed the ion.
void AddIonCounters(Parameters& p, const IonCounters& counters) {
  p.Transport.NeighbourSum += counters.neighbourSum;
  p.Transport.SimultaneousCollisions += static_cast<int64_t>(counters.simultaneousCollisions);
  p.Counters.Rotations += static_cast<uint32_t>(counters.rotations);
  p.Damage.kpTotal += counters.kinchinPease;
  p.Damage.survivingTotal += counters.surviving;
}

// The ion's damage, received as the affine map its deposits composed in the slave, applied
// to the accumulated profile that every slave receives back.
void MergeIonDamage(Parameters& p, int merges) {
  MergeExchange(p.Damage, p.Damage.factor, p.Damage.increment);
  ResetExchange(p.Damage);
  if (merges % kAmorphWriteInterval == 0) WriteAmorph(p.Damage);
}

// The answer to a single slave after each ion would be known in advance: the master's
// damage profile merged with that ion's exchange, and splitting depths that never change
// when no projectile splits. Such a slave is told to work the answer out itself and to
// follow the ions the simulation still needs without waiting; the master then collects
// the same ions in the same order, and only the wake-ups of the two processes per ion go.
// Ion groups keep their answers: the master drops the surplus of the last group. Nor does
// a slave that stops only when it next waits (MPI) run ahead: an interrupt would wait for
// the rest of its ions.
bool SlaveFeedsItself(const Parameters& p, const Channel& channel) {
  if (channel.Peers() != 1 || p.IonBatch > 1 || !channel.StopEndsSlaves()) return false;
  for (const Hist& hist : p.Histograms)
    if (hist.Levels != 0) return false;
  return true;
}

// The ions a self-fed slave follows: those the master still collects before the
// simulation is complete, one at least.
int32_t IonsStillNeeded(const Parameters& p) {
  const int64_t implants = std::max(p.NumberOfImplants, 0);
  const int64_t collected = static_cast<int64_t>(p.Counters.IonCounter) - 1;
  return static_cast<int32_t>(std::max<int64_t>(implants - collected, 1));
}

void SendStartMessages(Parameters& p, RunSummary& summary, Channel& channel, int k, bool selfFed) {
  summary.workers = channel.Peers();
  summary.workerSeeds.clear();
  for (int peer = 0; peer < channel.Peers(); ++peer) {
    StartMessage start;
    start.seed1 = DrawSeed(p.Random);
    start.seed2 = DrawSeed(p.Random);
    start.simulation = k;
    start.ownFeedback = selfFed ? IonsStillNeeded(p) : 0;
    summary.workerSeeds.emplace_back(start.seed1, start.seed2);
    PackStart(channel.NewMessage(), start);
    channel.Send(peer, kTagStart);
    // The profile the master merges the slave's ions into, which the slave now follows.
    if (selfFed) {
      PackVarHist(channel.NewMessage(), p.Damage.accumulated);
      channel.Send(peer, kTagAccumulatedDamage);
    }
  }
}

// The answer to the slave whose ion was just collected: the current splitting depths and
// the accumulated damage, which its next ion uses.
void AnswerSlave(Parameters& p, Channel& channel, int peer) {
  channel.BeginGroup();
  PackSplitting(channel.NewMessage(), p.Histograms);
  channel.Send(peer, kTagSplitting);
  PackVarHist(channel.NewMessage(), p.Damage.accumulated);
  channel.Send(peer, kTagAccumulatedDamage);
  channel.EndGroup();
}

// Waits for the first message of the next ion (or group) from any slave and says how the
// slaves that ended meanwhile ended. Returns the sender, or kPeerGone / kStopWhileWaiting
// (the slaves are then stopped).
int AwaitNext(Channel& channel, WorkerEnds& seen) {
  const int peer = channel.Receive(kAnyPeer, kTagFinalList);
  seen.Note(channel.TakeEnds(), std::cerr);
  if (peer == kStopWhileWaiting) channel.StopPeers();
  return peer;
}

// How the collection ends when AwaitNext returned no sender.
CollectionEnd EndOfWait(int peer) {
  return peer == kPeerGone ? CollectionEnd::kSlavesEnded : CollectionEnd::kInterrupted;
}

// One ion of a group into the master, as if it had come alone. The damage is merged for
// the ions collected only, so surplus ions of a group leave no trace.
uint32_t CollectFollowedIon(Parameters& p, RunReport& report, const FollowedIon& ion, int& merges) {
  p.FinalList.DeleteAll();
  for (const Particle& particle : ion.finalList) p.FinalList.Add(particle);
  p.Damage.factor = ion.factor;
  p.Damage.increment = ion.increment;
  AddIonCounters(p, ion.counters);
  MergeIonDamage(p, ++merges);
  const uint32_t done = CollectIon(p, report);
  NoteCollectedIon(p, done - 1);
  return done;
}

// Groups of "IonBatch" ions: the ions of a group are collected in their order until the
// simulation has its ions (the rest of that group is dropped, like the ions the other
// slaves are still following) or a stop is requested; the slave is answered once per group.
CollectionEnd CollectGroups(Parameters& p, RunReport& report, Channel& channel, WorkerEnds& seen) {
  const uint32_t implants = static_cast<uint32_t>(std::max(p.NumberOfImplants, 0));
  std::vector<FollowedIon> group;
  int merges = 0;
  for (;;) {
    const int peer = AwaitNext(channel, seen);
    if (peer < 0) return EndOfWait(peer);
    UnpackGroupFinalLists(channel.Received(), group);
    // A slave that ends in the middle of its messages takes its group with it.
    if (channel.Receive(peer, kTagDamageExchange) == kPeerGone) continue;
    UnpackGroupDamage(channel.Received(), group);
    if (channel.Receive(peer, kTagIonCounters) == kPeerGone) continue;
    UnpackGroupCounters(channel.Received(), group);
    for (const FollowedIon& ion : group) {
      const uint32_t done = CollectFollowedIon(p, report, ion, merges);
      if (StopRequested != 0) {
        channel.StopPeers();
        return CollectionEnd::kInterrupted;
      }
      if (done > implants) return CollectionEnd::kComplete;
    }
    AnswerSlave(p, channel, peer);
  }
}

CollectionEnd CollectIons(Parameters& p, RunReport& report, Channel& channel, int k,
                          WorkerEnds* ends) {
  WorkerEnds own;
  WorkerEnds& seen = ends != nullptr ? *ends : own;
  const bool selfFed = SlaveFeedsItself(p, channel);
  SendStartMessages(p, report.Summary, channel, k, selfFed);
  if (p.IonBatch > 1) return CollectGroups(p, report, channel, seen);
  int merges = 0;
  for (;;) {
    p.FinalList.DeleteAll();
    const int peer = AwaitNext(channel, seen);
    if (peer < 0) return EndOfWait(peer);
    UnpackFinalList(channel.Received(), p.FinalList);
    // A slave that ends in the middle of its messages takes its ion with it.
    if (channel.Receive(peer, kTagDamageExchange) == kPeerGone) continue;
    UnpackDamageExchange(channel.Received(), p.Damage.factor, p.Damage.increment);
    if (channel.Receive(peer, kTagIonCounters) == kPeerGone) continue;
    AddIonCounters(p, UnpackIonCounters(channel.Received()));
    MergeIonDamage(p, ++merges);
    const uint32_t done = CollectIon(p, report);
    NoteCollectedIon(p, done - 1);
    if (!selfFed) AnswerSlave(p, channel, peer);
    if (StopRequested != 0) {
      channel.StopPeers();
      return CollectionEnd::kInterrupted;
    }
    if (done > static_cast<uint32_t>(std::max(p.NumberOfImplants, 0)))
      return CollectionEnd::kComplete;
  }
}

// The master keeps every collected ion of a simulation for its profiles and moments: an
// ion record and a profile point per projectile atom, in lists that grow by doubling. A
// simulation whose ions cannot fit in the machine's memory is refused before any table is
// prepared, with the figure, rather than ending hours later when the memory runs out.
void RefuseIonsBeyondMemory(const Parameters& p) {
  const double perIon = 2.0 * static_cast<double>(sizeof(IonRecord) + sizeof(Vector));
  const double memory =
      static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
  int k = 0;
  for (const Simulation& s : p.Simulations) {
    ++k;
    int atoms = 0;
    while (atoms < kMaxProjectiles && s.Projectiles[atoms] != 0) ++atoms;
    const double bytes = static_cast<double>(s.NumberOfImplants) * std::max(atoms, 1) * perIon;
    if (!(memory > 0.0) || bytes <= memory) continue;
    std::ostringstream text;
    text.precision(3);
    text << "simulation " << k << " would keep " << s.NumberOfImplants << " ions of up to "
         << perIon * std::max(atoms, 1) << " bytes each in the master (" << bytes / 1e9
         << " GB), more than the " << memory / 1e9
         << " GB of memory of this machine: give fewer NumberOfImplants";
    Fail(kStatusNoMemory, "RunMasterSimulations", text.str());
  }
}

}  // namespace

CollectionEnd CollectFromSlaves(Parameters& p, RunReport& report, Channel& channel, int k,
                                WorkerEnds* ends) {
  const CollectionEnd end = CollectIons(p, report, channel, k, ends);
  EndSurvivingDefects();
  return end;
}

int RunMasterSimulations(Parameters& p, RunReport& report, int argc, char** argv, Backend backend,
                         std::time_t start, const SlaveCommand& command) {
  RefuseIonsBeyondMemory(p);
  SetUpRun(p, argc, argv, IonWork::kCollects, &report);
  PrepareTablesForWorkers(p, backend);
  report.Summary.inputFile = argv[1];
  report.Summary.inputSha256 = Sha256OfFile(argv[1]);
  report.Summary.settings = p.Reading.overrides;
  report.Summary.start = start;
  std::cout << BackendLine(backend);
  int status = kStatusOk;
  int k = 0;
  for (const Simulation& simulation : p.Simulations) {
    // An interrupt while the tables were prepared: no simulation is started.
    if (StopRequested != 0) break;
    SetUpSimulation(p, simulation, k);
    StartProgress(p, k + 1, p.Simulations.NumberOfElements());
    std::unique_ptr<Channel> slaves = StartSlaves(backend, command, std::cout, std::cerr);
    if (slaves->Peers() < 1) {
      if (backend != Backend::kMpi) std::cerr << WhyNoWorkerStarted(kLoadFile) << std::flush;
      return kStatusNoSlave;
    }
    WorkerEnds ends;
    const CollectionEnd end = CollectFromSlaves(p, report, *slaves, k, &ends);
    // The slaves go before the report: what they would compute now is not collected.
    slaves->StopPeers();
    EndProgressLine();
    ++k;
    const uint32_t collected = p.Counters.IonCounter - 1;
    report.Summary.interrupted = end == CollectionEnd::kInterrupted;
    if (end == CollectionEnd::kSlavesEnded) {
      std::cerr << "# Error: every slave of simulation " << k << " has ended; " << collected
                << " of " << p.NumberOfImplants << " ions collected" << std::endl;
      status = ends.CommonStatus(slaves->Peers(), kStatusNoSlave);
    }
    // Without a single ion there is nothing to report (and no profile to write).
    if (collected > 0) ReportSimulation(p, report, k);
    WriteSimulationSummary(p, report.Summary);
    if (end != CollectionEnd::kComplete || StopRequested != 0) break;
  }
  JoinSplitting(JoinRunOf(p, k));
  WriteJoinedProfileCsv(p, report.Summary);
  WriteRunSummary(p, report.Summary);
  AppendTotalTime("Total_time", std::difftime(std::time(nullptr), start), argv[1]);
  return status;
}

}  // namespace ruvak
