// What one ion costs the master: receiving its three messages, unpacking them, collecting
// the ion into the histograms (with its per-ion line and file line), merging its damage
// into the accumulated profile, and packing the answer (splitting depths and the profile).
// Recorded ion messages (boron at 10 keV and arsenic at 50 keV into (100) silicon 7 degrees
// off the normal, followed in this process as a slave follows them) are replayed by fake
// slaves that answer at once, as many slaves as the first argument says, each sending the
// ions in groups of the second argument ("IonBatch"; 1: one ion per message group), so the
// master runs as fast as it can. Counters:
//   master_us_per_ion   the master's time per collected ion,
//   slaves_at_300_ions  how many slaves of 300 ions/s each (boron's order on one core) one
//                       master would serve at full load: 1e6 / (master_us_per_ion * 300).
// Tables as for the throughput benchmark (TABLES3DDIR, EDTDIR, default
// /tmp/ruvak-bench-tables/, which must hold the radial densities Tables/N*.den).
// Run:  build-rel/bench/master_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "core/table_files.h"
#include "driver/memory_message.h"
#include "driver/messages.h"
#include "driver/parallel_run.h"
#include "report/run_report.h"
#include "simulation/mainloop.h"
#include "simulation/output_directory.h"
#include "simulation/parameters.h"
#include "simulation/setup.h"

namespace ruvak {
namespace {

constexpr char kTableDirectory[] = "/tmp/ruvak-bench-tables/";
constexpr int kRecordedIons = 200;
constexpr int kIonsPerIteration = 4000;

using bench::EnterWorkingDirectory;
using bench::kArsenicInput;
using bench::kBoronInput;

void UseTableDirectory() {
  if (std::getenv("TABLES3DDIR") == nullptr) ::setenv("TABLES3DDIR", kTableDirectory, 1);
  if (std::getenv("EDTDIR") == nullptr) ::setenv("EDTDIR", kTableDirectory, 1);
  const std::string directory = TableFolder(std::getenv("EDTDIR"));
  for (const char* name : {"N14.den", "N05.den", "N33.den"}) {
    if (FileSize(directory + name) > 0) continue;
    std::cerr << "master_bench: copy the radial densities Tables/N*.den to " << directory
              << " first" << std::endl;
    std::exit(1);
  }
}

std::unique_ptr<Parameters> SetUp(const std::string& input, int implants, IonWork work) {
  EnterWorkingDirectory("ruvak-master-bench");
  UseTableDirectory();
  const std::string name = "run.in";
  std::ofstream(name) << input << "NumberOfImplants " << implants << "\n";
  auto p = std::make_unique<Parameters>();
  std::string program = "ruvak", file = name;
  char* argv[] = {program.data(), file.data(), nullptr};
  SetDefaults(*p);
  p->Folders = TableFoldersNamed(std::getenv("TABLES3DDIR"), std::getenv("EDTDIR"));
  ReadInput(*p, 2, argv);
  OpenOutputDirectory(*p);
  SetUpRun(*p, 2, argv, work);
  SetUpSimulation(*p, *p->Simulations.GetNode(1), 0);
  return p;
}

// The messages of one ion (or of one group of "IonBatch" ions) as a slave sends them: the
// bytes of each, by tag.
struct RecordedIon {
  std::vector<uint8_t> finalList, damage, counters;
};

std::vector<uint8_t> Bytes(MemoryMessage& message) {
  return message.Data();
}

// Follows ions in this process as a slave does and keeps what it would send.
std::vector<FollowedIon> Follow(const std::string& input) {
  std::unique_ptr<Parameters> p = SetUp(input, kRecordedIons, IonWork::kFollows);
  p->Damage.periodicWrites = false;
  for (VarHist* exchange : {&p->Damage.factor, &p->Damage.increment}) {
    exchange->min = p->Damage.accumulated.min;
    exchange->max = p->Damage.accumulated.max;
    exchange->width = p->Damage.accumulated.width;
  }
  ResetExchange(p->Damage);
  std::vector<FollowedIon> ions;
  for (int i = 0; i < kRecordedIons; ++i) {
    FollowIon(*p);
    FollowedIon ion;
    for (const Particle& particle : p->FinalList) ion.finalList.push_back(particle);
    ion.factor = p->Damage.factor;
    ion.increment = p->Damage.increment;
    ResetExchange(p->Damage);
    ions.push_back(std::move(ion));
  }
  return ions;
}

// The recorded ions as a slave with "IonBatch" `batch` sends them: one ion per message
// group with 1, else groups of `batch` ions.
std::vector<RecordedIon> Record(const std::string& input, int batch) {
  const std::vector<FollowedIon> ions = Follow(input);
  std::vector<RecordedIon> recorded;
  MemoryMessage message;
  for (std::size_t first = 0; first + batch <= ions.size(); first += batch) {
    RecordedIon group;
    if (batch == 1) {
      List<Particle> finalList;
      for (const Particle& particle : ions[first].finalList) finalList.Add(particle);
      message.Clear();
      PackFinalList(message, finalList);
      group.finalList = Bytes(message);
      finalList.DeleteAll();
      message.Clear();
      PackDamageExchange(message, ions[first].factor, ions[first].increment);
      group.damage = Bytes(message);
      message.Clear();
      PackIonCounters(message, ions[first].counters);
      group.counters = Bytes(message);
    } else {
      const std::vector<FollowedIon> members(ions.begin() + first, ions.begin() + first + batch);
      message.Clear();
      PackGroupFinalLists(message, members);
      group.finalList = Bytes(message);
      message.Clear();
      PackGroupDamage(message, members);
      group.damage = Bytes(message);
      message.Clear();
      PackGroupCounters(message, members);
      group.counters = Bytes(message);
    }
    recorded.push_back(std::move(group));
  }
  return recorded;
}

// Slaves that send recorded ions in turn and take every answer at once.
class ReplayChannel : public Channel {
 public:
  ReplayChannel(const std::vector<RecordedIon>& ions, int slaves)
      : ions_(ions), slaves_(slaves), next_(static_cast<std::size_t>(slaves), 0) {
    for (int peer = 0; peer < slaves; ++peer) next_[peer] = peer % static_cast<int>(ions.size());
  }
  int Peers() const override { return slaves_; }
  bool Alive(int) const override { return true; }
  Packer& NewMessage() override {
    out_.Clear();
    return out_;
  }
  void Send(int, int) override { sent_bytes_ += out_.Data().size(); }
  int Receive(int peer, int tag) override {
    if (peer == kAnyPeer) peer = last_ = (last_ + 1) % slaves_;
    const RecordedIon& ion = ions_[next_[peer]];
    if (tag == kTagFinalList) in_.Assign(ion.finalList);
    if (tag == kTagDamageExchange) in_.Assign(ion.damage);
    if (tag == kTagIonCounters) {
      in_.Assign(ion.counters);
      next_[peer] = (next_[peer] + 1) % static_cast<int>(ions_.size());
    }
    return peer;
  }
  Unpacker& Received() override { return in_; }
  void StopPeers() override {}
  std::size_t sent_bytes_ = 0;

 private:
  const std::vector<RecordedIon>& ions_;
  int slaves_;
  std::vector<int> next_;
  int last_ = -1;
  MemoryMessage out_;
  MemoryMessage in_;
};

// Arguments: the number of fake slaves, and the ions per message group ("IonBatch").
void Master(benchmark::State& state, const std::string& input) {
  std::ostringstream discarded;
  std::streambuf* console = std::cout.rdbuf(discarded.rdbuf());
  const int batch = static_cast<int>(state.range(1));
  static std::vector<RecordedIon> ions;
  ions = Record(input, batch);
  std::unique_ptr<Parameters> p = SetUp(input, kIonsPerIteration, IonWork::kCollects);
  p->IonBatch = batch;
  ReplayChannel slaves(ions, static_cast<int>(state.range(0)));
  const auto report = std::make_unique<RunReport>();
  for (auto _ : state) {
    state.PauseTiming();
    SetUpSimulation(*p, *p->Simulations.GetNode(1), 0);
    discarded.str("");
    state.ResumeTiming();
    CollectFromSlaves(*p, *report, slaves, 0);
  }
  std::cout.rdbuf(console);
  const double ions_collected = static_cast<double>(state.iterations()) * (kIonsPerIteration + 1);
  state.counters["master_us_per_ion"] = benchmark::Counter(
      ions_collected * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["answer_bytes_per_ion"] = static_cast<double>(slaves.sent_bytes_) / ions_collected;
  state.counters["slaves_at_300_ions"] =
      benchmark::Counter(ions_collected / 300.0, benchmark::Counter::kIsRate);
}

// The part of the master's work that stays per ion however the slaves batch their ions:
// unpacking the ion and collecting it (histograms, per-ion line, per-ion damage line).
// What the whole master costs beyond this (the damage merge, the answer and its packing,
// the per-message overhead) is what exchanging every K ions divides by K.
void CollectOnly(benchmark::State& state, const std::string& input) {
  std::ostringstream discarded;
  std::streambuf* console = std::cout.rdbuf(discarded.rdbuf());
  static std::vector<RecordedIon> ions;
  ions = Record(input, 1);
  std::unique_ptr<Parameters> p = SetUp(input, 1 << 30, IonWork::kCollects);
  MemoryMessage in;
  const auto report = std::make_unique<RunReport>();
  std::size_t next = 0;
  for (auto _ : state) {
    p->FinalList.DeleteAll();
    in.Assign(ions[next].finalList);
    UnpackFinalList(in, p->FinalList);
    in.Assign(ions[next].counters);
    benchmark::DoNotOptimize(UnpackIonCounters(in));
    CollectIon(*p, *report);
    next = (next + 1) % ions.size();
    if (discarded.tellp() > (1 << 20)) discarded.str("");
  }
  std::cout.rdbuf(console);
  state.counters["master_us_per_ion"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CollectOnlyBoron10keV(benchmark::State& state) {
  CollectOnly(state, kBoronInput);
}
BENCHMARK(BM_CollectOnlyBoron10keV)->MinTime(3.0);

void BM_MasterBoron10keV(benchmark::State& state) {
  Master(state, kBoronInput);
}
BENCHMARK(BM_MasterBoron10keV)
    ->Args({2, 1})
    ->Args({256, 1})
    ->Args({256, 16})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

void BM_MasterArsenic50keV(benchmark::State& state) {
  Master(state, kArsenicInput);
}
BENCHMARK(BM_MasterArsenic50keV)
    ->Args({2, 1})
    ->Args({256, 1})
    ->Args({256, 16})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
}  // namespace ruvak
