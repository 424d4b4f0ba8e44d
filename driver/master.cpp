// The master: every simulation of the list served by its slaves (started afresh for it,
// or over MPI the ranks of the job, which stay for the next one).
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "config/parameters.h"
#include "config/setup.h"
#include "core/error.h"
#include "driver/backend.h"
#include "driver/messages.h"
#include "driver/parallel_run.h"
#include "driver/run_modes.h"
#include "simulation/join.h"
#include "simulation/mainloop.h"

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

void SendStartMessages(Parameters& p, Channel& channel, int k) {
  for (int peer = 0; peer < channel.Peers(); ++peer) {
    StartMessage start;
    start.seed1 = DrawSeed(p.Random);
    start.seed2 = DrawSeed(p.Random);
    start.simulation = k;
    PackStart(channel.NewMessage(), start);
    channel.Send(peer, kTagStart);
  }
}

// The answer to the slave whose ion was just collected: the current splitting depths and
// the accumulated damage, which its next ion uses.
void AnswerSlave(Parameters& p, Channel& channel, int peer) {
  PackSplitting(channel.NewMessage(), Histograms);
  channel.Send(peer, kTagSplitting);
  PackVarHist(channel.NewMessage(), p.Damage.accumulated);
  channel.Send(peer, kTagAccumulatedDamage);
}

}  // namespace

CollectionEnd CollectFromSlaves(Parameters& p, Channel& channel, int k) {
  SendStartMessages(p, channel, k);
  int merges = 0;
  for (;;) {
    p.FinalList.DeleteAll();
    const int peer = channel.Receive(kAnyPeer, kTagFinalList);
    if (peer == kPeerGone) return CollectionEnd::kSlavesEnded;
    UnpackFinalList(channel.Received(), p.FinalList);
    // A slave that ends in the middle of its messages takes its ion with it.
    if (channel.Receive(peer, kTagDamageExchange) == kPeerGone) continue;
    UnpackDamageExchange(channel.Received(), p.Damage.factor, p.Damage.increment);
    if (channel.Receive(peer, kTagIonCounters) == kPeerGone) continue;
    AddIonCounters(p, UnpackIonCounters(channel.Received()));
    MergeIonDamage(p, ++merges);
    const uint32_t done = CollectIon(p);
    AnswerSlave(p, channel, peer);
    if (StopRequested != 0) {
      channel.StopPeers();
      return CollectionEnd::kInterrupted;
    }
    if (done > static_cast<uint32_t>(std::max(p.NumberOfImplants, 0)))
      return CollectionEnd::kComplete;
  }
}

int RunMasterSimulations(Parameters& p, int argc, char** argv, Backend backend, std::time_t start) {
  SetUpRun(p, argc, argv, /*simulates=*/0, /*pipes=*/1);
  std::cout << BackendLine(backend);
  const SlaveCommand command = OwnSlaveCommand(argc, argv);
  int status = kStatusOk;
  int k = 0;
  for (const Simulation& simulation : p.Simulations) {
    SetUpSimulation(p, simulation, k);
    std::unique_ptr<Channel> slaves = StartSlaves(backend, command, std::cout, std::cerr);
    if (slaves->Peers() < 1) return kStatusNoSlave;
    const CollectionEnd end = CollectFromSlaves(p, *slaves, k);
    // The slaves go before the report: what they would compute now is not collected.
    slaves->StopPeers();
    ++k;
    const uint32_t collected = p.Counters.IonCounter - 1;
    if (end == CollectionEnd::kSlavesEnded) {
      std::cerr << "# Error: every slave of simulation " << k << " has ended; " << collected
                << " of " << p.NumberOfImplants << " ions collected" << std::endl;
      status = kStatusNoSlave;
    }
    // Without a single ion there is nothing to report (and no profile to write).
    if (collected > 0) ReportSimulation(p, k);
    if (end != CollectionEnd::kComplete || StopRequested != 0) break;
  }
  JoinSplitting(JoinRunOf(p, k));
  AppendTotalTime("Total_time", std::difftime(std::time(nullptr), start), argv[1]);
  return status;
}

}  // namespace ruvak
