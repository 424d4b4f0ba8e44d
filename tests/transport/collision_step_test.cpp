#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "target/edt3d.h"
#include "transport/target.h"
#include "transport_fixture.h"

namespace ruvak {
namespace {

using namespace transport_test;

const Vector kAbs(100.0, 20.0, -3.0);
const Vector kR(0.5, 0.25, 0.0);

// One collision step of a moving particle with a silicon layer, in the crystal's own frame.
struct Stage {
  Target target;
  Rotation orientation;
  List<Particle> cascade;
  List<Particle> finalList;
  Layer layer;
  DamageProfile damage = QuietDamage();
  EDT density;
  ElectronicLoss electronic;

  explicit Stage(double ed0 = 15.0, double ed1 = 15.0, double threshold = 10.0) : layer(ed0, ed1) {
    SetUpSiliconTarget(target, threshold);
  }
  void Move(const Particle& particle) { cascade.Add(particle); }
  void Offer(const Vector& offset, int basis = 0) {
    target.Candidates.Add(SiliconPartner(kR + offset, basis));
  }
  int Step(CollisionRecord& record) { return Step(record, damage); }
  int Step(CollisionRecord& record, DamageSink& sink) {
    CollisionEnvironment environment{record, density,    layer.description,
                                     sink,   electronic, orientation};
    const int n = target.CollisionStep(finalList, cascade, environment);
    target.Candidates.DeleteAll();  // as the trajectory driver does after each step
    return n;
  }
  // The moving particle after the step, wherever it is now.
  Particle Mover() const {
    return finalList.NumberOfElements() != 0 ? *finalList.begin() : *cascade.begin();
  }
  std::vector<Particle> Recoils() const {
    std::vector<Particle> recoils;
    for (const Particle& p : cascade) {
      if (p.Status == kSecondaryProj) recoils.push_back(p);
    }
    return recoils;
  }
  double DisplacementEnergy(const Particle& recoil) const {
    int index = 0;
    for (const BasisAtom& atom : layer.description.basis) {
      if (index++ == recoil.basis) {
        return recoil.element == recoil.elementA ? atom.energyA : atom.energyB;
      }
    }
    return 0.0;
  }
};

// Where the incoming energy went, read from what the step left behind: the mover, the
// recoils (their energy plus the displacement energy they paid), and the partners that
// stayed, whose energy the damage profile received ('I' adds E / 37.5 defects, 'B' 0.4).
struct Account {
  double mover = 0.0;
  double recoils = 0.0;
  double displacement = 0.0;
  double stayed = 0.0;
  int displaced = 0;

  double Total() const { return mover + recoils + displacement + stayed; }
};

Account Settle(const Stage& stage) {
  Account account;
  account.mover = stage.Mover().Energy;
  for (const Particle& recoil : stage.Recoils()) {
    account.recoils += recoil.Energy;
    account.displacement += stage.DisplacementEnergy(recoil);
    ++account.displaced;
  }
  account.stayed = (stage.damage.kpTotal - 0.4 * account.displaced) * 37.5;
  return account;
}

Vector Momentum(const Particle& particle, double mass, double energy) {
  return std::sqrt(2.0 * mass * energy) * Normalize(particle.Dir);
}

// Boron arrangements: partners' positions relative to the mover's lattice position.
struct Arrangement {
  const char* name;
  double energy;
  std::vector<Vector> partners;
};

const std::vector<Arrangement>& Arrangements() {
  static const std::vector<Arrangement> arrangements = {
      {"one partner", 10000.0, {Vector(1.8, 0.4, 0.0)}},
      {"one partner, slow", 1000.0, {Vector(2.0, 0.0, 0.6)}},
      {"two partners", 10000.0, {Vector(1.7, 0.5, 0.0), Vector(1.75, 0.0, 0.45)}},
      {"three partners",
       3000.0,
       {Vector(1.6, 0.5, 0.1), Vector(1.65, -0.4, 0.3), Vector(1.7, 0.0, -0.7)}},
  };
  return arrangements;
}

// Without electronic stopping the incoming energy ends up, to rounding, in the mover, the
// recoils, the displacement energies and the partners that stayed.
TEST(CollisionStep, ConservesEnergyWithoutElectronicStopping) {
  CollisionRecord& record = RealRecord();
  for (const Arrangement& a : Arrangements()) {
    SCOPED_TRACE(a.name);
    Stage stage(15.0, 15.0);
    stage.Move(Mover(kBoron, a.energy, kAbs, kR));
    for (const Vector& at : a.partners) stage.Offer(at);
    ASSERT_EQ(stage.Step(record), static_cast<int>(a.partners.size()));
    const Account account = Settle(stage);
    EXPECT_NEAR(account.Total(), a.energy, 1e-9 * a.energy);
    EXPECT_GT(account.mover, 0.0);
  }
}

// With one partner the step conserves momentum as far as the tables' nodes conserve
// energy (the arrangement sits on nodes: 10 keV, p = 0.4 A). Several simultaneous partners
// share the momentum and the energies are then rescaled to conserve energy, so the total
// keeps its direction exactly and its size to within the cross terms of the partners'
// momenta (small when they recoil at right angles to each other).
TEST(CollisionStep, ConservesMomentumWithoutElectronicStopping) {
  CollisionRecord& record = RealRecord();
  struct Case {
    std::vector<Vector> partners;
    double sizeTolerance;
  };
  const Case cases[] = {
      {{Vector(1.8, 0.4, 0.0)}, 1e-3},
      {{Vector(1.8, 0.0, 0.4)}, 1e-3},
      {{Vector(1.7, 0.4, 0.0), Vector(1.75, 0.0, 0.4)}, 1e-2},
  };
  const double energy = 10000.0;
  for (const Case& k : cases) {
    Stage stage(1.0, 1.0, 10.0);  // small displacement energies: every partner recoils
    stage.Move(Mover(kBoron, energy, kAbs, kR));
    for (const Vector& at : k.partners) stage.Offer(at);
    ASSERT_EQ(stage.Step(record), static_cast<int>(k.partners.size()));
    const std::vector<Particle> recoils = stage.Recoils();
    ASSERT_EQ(recoils.size(), k.partners.size());
    const Particle mover = stage.Mover();
    Vector total = Momentum(mover, kBoronMass, mover.Energy);
    for (const Particle& recoil : recoils) {
      total += Momentum(recoil, kSiliconMass, recoil.Energy + stage.DisplacementEnergy(recoil));
    }
    const double incoming = std::sqrt(2.0 * kBoronMass * energy);
    EXPECT_NEAR(total.x / incoming, 1.0, k.sizeTolerance);
    EXPECT_NEAR(total.y / incoming, 0.0, 1e-6);
    EXPECT_NEAR(total.z / incoming, 0.0, 1e-6);
  }
}

// With electronic stopping the electrons take their part too: the energy the step leaves
// visible falls short of the incoming energy by the step's electronic loss c as the sharing
// charges it, c / (ratio + share + c / E), with c, ratio and share taken from the phases of
// the same step replayed on a second stage.
TEST(CollisionStep, ConservesEnergyWithElectronicStopping) {
  CollisionRecord& record = RealRecord();
  for (int model : {0, 2}) {  // "None": only the local loss; "Our": local and non-local
    SCOPED_TRACE(model);
    Electronics electronics(model, 0.2);
    for (const Arrangement& a : Arrangements()) {
      SCOPED_TRACE(a.name);
      Stage stage, replay;
      electronics.nearSites.clear();
      for (Stage* s : {&stage, &replay}) {
        s->density = electronics.density;
        s->electronic = electronics.loss;
        s->Move(Mover(kBoron, a.energy, kAbs, kR));
        for (const Vector& at : a.partners) s->Offer(at);
      }
      for (const Vector& at : a.partners) electronics.nearSites.push_back(kAbs + at);

      Target& t = replay.target;
      t.Incoming = *replay.cascade.begin();
      const Phase1Result phase = t.Phase1(record);
      const double e1 = a.energy * phase.ratio;
      const double c = t.StepEnergyLoss(e1, phase.advance, phase.direction, electronics.density,
                                        electronics.loss);
      ElectronicLoss localOnly = electronics.loss;
      localOnly.path = nullptr;
      const double local =
          t.StepEnergyLoss(e1, phase.advance, phase.direction, electronics.density, localOnly);
      EXPECT_GT(local, 0.0);
      if (model == 0) {
        EXPECT_EQ(c, local);
      } else {
        EXPECT_GT(c, local);
      }
      const double charged = c / (phase.ratio + phase.share + c / a.energy);

      ASSERT_EQ(stage.Step(record), static_cast<int>(a.partners.size()));
      const Account account = Settle(stage);
      EXPECT_NEAR(account.Total() + charged, a.energy, 1e-9 * a.energy);
    }
  }
}

// The user's control of the electronic stopping: each part off alone, both off (nothing
// is lost to the electrons) and each part weighted by its own factor, against the two parts
// measured separately on the same step.
TEST(CollisionStep, ElectronicLossPartsSwitchAndScale) {
  CollisionRecord& record = RealRecord();
  Electronics electronics(2, 0.2);
  const Arrangement& a = Arrangements().front();
  Stage stage;
  stage.Move(Mover(kBoron, a.energy, kAbs, kR));
  for (const Vector& at : a.partners) electronics.nearSites.push_back(kAbs + at);
  Target& t = stage.target;
  t.Incoming = *stage.cascade.begin();
  for (const Vector& at : a.partners) stage.Offer(at);
  const Phase1Result phase = t.Phase1(record);
  const double e1 = a.energy * phase.ratio;
  const auto loss = [&](bool local, bool path, double fLocal, double fPath) {
    ElectronicLoss parts = electronics.loss;
    if (!local) parts.local = nullptr;
    if (!path) parts.path = nullptr;
    parts.local_factor = fLocal;
    parts.path_factor = fPath;
    return t.StepEnergyLoss(e1, phase.advance, phase.direction, electronics.density, parts);
  };
  const double local = loss(true, false, 1.0, 1.0);
  const double path = loss(false, true, 1.0, 1.0);
  ASSERT_GT(local, 0.0);
  ASSERT_GT(path, 0.0);
  struct Case {
    bool local, path;
    double fLocal, fPath, expected;
  };
  const Case cases[] = {
      {false, false, 1.0, 1.0, 0.0},
      {true, true, 1.0, 1.0, local + path},
      {true, true, 0.5, 1.0, 0.5 * local + path},
      {true, true, 1.0, 3.0, local + 3.0 * path},
      {true, true, 0.0, 0.0, 0.0},
      {false, true, 2.0, 0.25, 0.25 * path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.local << c.path << " " << c.fLocal << " " << c.fPath);
    EXPECT_NEAR(loss(c.local, c.path, c.fLocal, c.fPath), c.expected, 1e-12 * (local + path));
  }
}

TEST(CollisionStep, NoPartnerLeftMeansFreeFlight) {
  auto record = ConstantRecord({0.0, 0.0, 0.5, 0.9, 0.1});
  Stage stage;
  stage.Move(Mover(kSilicon, 500.0, kAbs, kR));
  stage.Offer(Vector(1.5, 0.5, 0));
  ASSERT_EQ(stage.Step(*record), 1);
  EXPECT_EQ(stage.target.Partners.NumberOfElements(), 0);  // emptied by the step
  EXPECT_EQ(stage.target.NeighbourSum, 1.0L);
  // The same atom again, from the same lattice origin: it was just hit.
  Particle again = *stage.cascade.begin();
  again.Abs = kAbs;
  again.R = kR;
  *stage.cascade.begin() = again;
  stage.Offer(Vector(1.5, 0.5, 0));
  EXPECT_EQ(stage.Step(*record), -1);
  EXPECT_EQ(stage.target.NeighbourSum, 1.0L);
  EXPECT_EQ(stage.target.SimultaneousCollisions, 1);
  EXPECT_EQ(stage.cascade.begin()->Collisions, 1u);
}

// Silicon on silicon head-on, the partner taking a quarter of the energy: k = 1/2 and the
// mover keeps (1 - 1/2)^2 = 1/4, so the fractions are rescaled by 2 and mover and partner
// each get half of the incoming energy. At 100 eV, a table node, all of it is exact.
constexpr Outcome kQuarterHeadOn{0.0, 0.0, 1.0, 0.25, 0.25};

TEST(CollisionStep, StopsAtExactlyTheThreshold) {
  auto record = ConstantRecord(kQuarterHeadOn);
  struct Case {
    double energy;
    int status;
    int stopped;
  };
  const Case cases[] = {{100.0, kProjectile, kImplantedIon},
                        {100.0, kSecondaryProj, kInterstitial},
                        {100.000001, kProjectile, kProjectile}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.energy);
    Stage stage(15.0, 15.0, 50.0);
    stage.Move(Mover(kSilicon, k.energy, kAbs, kR, UnitX, k.status));
    stage.Offer(Vector(2.0, 0, 0));
    ASSERT_EQ(stage.Step(*record), 1);
    const Particle mover = stage.Mover();
    EXPECT_DOUBLE_EQ(mover.Energy, k.energy / 2);
    EXPECT_EQ(mover.Status, k.stopped);
    EXPECT_EQ(stage.finalList.NumberOfElements(), k.stopped == kProjectile ? 0 : 1);
  }
}

// A partner is set in motion only by more than the threshold plus its displacement energy,
// which is that of its own basis atom and of the element it holds.
TEST(CollisionStep, PartnersLeaveTheirSitesAboveThresholdPlusDisplacementEnergy) {
  auto record = ConstantRecord(kQuarterHeadOn);
  struct Case {
    double ed0, ed1;
    int basis;
    bool displaced;
  };
  const Case cases[] = {{40.0, 40.0, 0, false},  // 50 eV is exactly 10 + 40
                        {39.9, 40.0, 0, true},   // 50 > 49.9
                        {39.0, 60.0, 1, false},  // the second basis atom's 60 eV
                        {60.0, 39.0, 1, true}};  // ... or its 39 eV
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.ed0 << " " << k.ed1 << " basis " << k.basis);
    Stage stage(k.ed0, k.ed1);
    stage.Move(Mover(kSilicon, 100.0, kAbs, kR));
    stage.Offer(Vector(2.0, 0, 0), k.basis);
    ASSERT_EQ(stage.Step(*record), 1);
    const std::vector<Particle> recoils = stage.Recoils();
    ASSERT_EQ(recoils.size(), k.displaced ? 1u : 0u);
    const double ed = k.basis == 0 ? k.ed0 : k.ed1;
    if (k.displaced) {
      EXPECT_DOUBLE_EQ(recoils[0].Energy, 50.0 - ed);
      EXPECT_DOUBLE_EQ(stage.damage.kpTotal, 0.4);  // one 'B' event
    } else {
      EXPECT_DOUBLE_EQ(stage.damage.kpTotal, 50.0 / 37.5);  // one 'I' event of 50 eV
    }
    EXPECT_EQ(stage.damage.eventCount, 1);
  }
}

// A site that holds its alternative element pays that element's displacement energy.
// Damage is recorded at the mover's depth at the start of the step, measured along the
// first row of the target frame the step is given.
TEST(CollisionStep, DamageDepthFollowsTheTargetOrientation) {
  struct DepthRecorder : DamageSink {
    std::vector<double> depths;
    void Deposit(double depth, double, char, double, double) override { depths.push_back(depth); }
  };
  auto record = ConstantRecord(kQuarterHeadOn);
  const Rotation frames[] = {Rotation(),
                             Rotation(Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 1)),
                             Rotation(Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0))};
  for (const Rotation& frame : frames) {
    SCOPED_TRACE(::testing::Message() << frame.X);
    Stage stage;
    stage.orientation = frame;
    stage.Move(Mover(kSilicon, 100.0, kAbs, kR));
    stage.Offer(Vector(2.0, 0, 0));
    DepthRecorder sink;
    ASSERT_EQ(stage.Step(*record, sink), 1);
    ASSERT_EQ(sink.depths.size(), 1u);
    EXPECT_EQ(sink.depths[0], Dot(frame.X, kAbs));
  }
}

TEST(CollisionStep, AlternativeElementUsesItsDisplacementEnergy) {
  auto record = ConstantRecord(kQuarterHeadOn);
  Stage stage;
  BasisAtom& atom = *stage.layer.description.basis.begin();
  atom.elementB = kBoron;
  atom.energyA = 30.0;  // would keep it in place
  atom.energyB = 12.0;
  stage.Move(Mover(kSilicon, 100.0, kAbs, kR));
  Particle partner = SiliconPartner(kR + Vector(2.0, 0, 0));
  partner.element = kBoron;  // the draw gave the alternative
  partner.elementB = kBoron;
  stage.target.Candidates.Add(partner);
  ASSERT_EQ(stage.Step(*record), 1);
  const std::vector<Particle> recoils = stage.Recoils();
  ASSERT_EQ(recoils.size(), 1u);
  // Silicon giving a quarter of 100 eV to boron: k = sqrt(0.25 * 11.009 / 28.0855).
  const double k = std::sqrt(0.25 * kBoronMass / kSiliconMass);
  const double g = 1.0 / ((1 - k) * (1 - k) + 0.25);
  EXPECT_NEAR(recoils[0].Energy, g * 0.25 * 100.0 - 12.0, 1e-12);
}

TEST(CollisionStep, RecoilStartsItsOwnLife) {
  auto record = ConstantRecord({-0.2, 0.3, 0.6, 0.5, 0.4});
  Stage stage;
  Particle ion = Mover(kSilicon, 2000.0, kAbs, kR);
  ion.Weight = 0.5;
  ion.Time = 3e-15;
  ion.LateralMax = 4.0;
  ion.Collisions = 7;
  stage.Move(ion);
  const Vector site = kR + Vector(2.6, 0.5, 0.0);
  stage.target.Candidates.Add(SiliconPartner(site));
  ASSERT_EQ(stage.Step(*record), 1);
  const std::vector<Particle> recoils = stage.Recoils();
  ASSERT_EQ(recoils.size(), 1u);
  const Particle& r = recoils[0];
  const Vector origin = kAbs - kR;
  EXPECT_EQ(r.Org, site + origin);  // where it sat
  EXPECT_EQ(r.Abs, site + Vector(0.3, 0, 0) + origin);
  EXPECT_EQ(r.R, stage.target.Fold(site + Vector(0.3, 0, 0)));
  EXPECT_EQ(r.Ghi, 0.1 + kTransportTolerance);
  EXPECT_EQ(r.Weight, 0.5);
  EXPECT_EQ(r.BirthTime, 3e-15);
  EXPECT_EQ(r.Time, 3e-15);
  EXPECT_EQ(r.LateralMax, 0.0);
  EXPECT_EQ(r.LateralMean, 0.0);
  EXPECT_EQ(r.Collisions, 0u);
  EXPECT_NEAR(Norm(r.Dir), 1.0, 1e-15);
  // The 'B' event carries the weight: 0.4 defects per unit weight at level 2.
  EXPECT_DOUBLE_EQ(stage.damage.kpTotal, 0.4 * 0.5);
  EXPECT_EQ(stage.Mover().Collisions, 8u);
}

// The mover's new state: position at its last collision point, the new direction, and a
// forward distance beyond the partners just hit.
TEST(Makecollision, NextForwardDistanceLiesBeyondThePartnersJustHit) {
  auto record = ConstantRecord({-0.5, 0.0, 0.0, 0.9, 0.1});
  struct Case {
    double incomingGhi;
    double extra;  // kept part of the old forward distance
  };
  for (const Case& k : {Case{0.1 + kTransportTolerance, 0.0}, Case{3.0, 1.5}}) {
    Stage stage;
    Particle ion = Mover(kSilicon, 1000.0, kAbs, kR);
    ion.Ghi = k.incomingGhi;
    ion.PathLength = 10.0;
    stage.Move(ion);
    stage.Offer(Vector(2.0, 0.5, 0.0));  // collides at x = 1.5, recoils along +y
    ASSERT_EQ(stage.Step(*record), 1);
    const Particle mover = stage.Mover();
    const Vector d = mover.Dir;
    EXPECT_EQ(mover.Abs, kAbs + Vector(1.5, 0, 0));
    EXPECT_EQ(mover.R, kR + Vector(1.5, 0, 0));
    EXPECT_DOUBLE_EQ(mover.PathLength, 11.5);
    EXPECT_EQ(mover.FreeFlights, 0u);
    const double beyond = Dot(kAbs + Vector(2.0, 0.5, 0.0) - mover.Abs, d);
    EXPECT_NEAR(mover.Ghi, std::max(0.1 + kTransportTolerance, beyond) + k.extra * d.x, 1e-12);
  }
}

TEST(Makecollision, EnergyThatIsNotANumberStopsTheParticle) {
  Stage stage;
  Particle ion = Mover(kSilicon, std::numeric_limits<double>::quiet_NaN(), kAbs, kR);
  stage.Move(ion);
  stage.target.Incoming = ion;
  stage.target.Outgoing = ion;
  stage.target.Makecollision(stage.finalList, stage.cascade, Vector(1, 0, 0), UnitX);
  ASSERT_EQ(stage.finalList.NumberOfElements(), 1);
  EXPECT_EQ(stage.cascade.NumberOfElements(), 0);
  const Particle stopped = *stage.finalList.begin();
  EXPECT_EQ(stopped.Energy, 0.0);
  EXPECT_EQ(stopped.Status, kImplantedIon);
  EXPECT_EQ(stopped.Time, 0.0);
}

TEST(Makecollision, WrongStatusIsReportedAndKept) {
  for (int status : {kLatticeAtom, kIonNotFollowed}) {
    Stage stage;
    Particle particle = Mover(kSilicon, 5.0, kAbs, kR, UnitX, status);
    stage.Move(particle);
    stage.target.Incoming = stage.target.Outgoing = particle;
    ::testing::internal::CaptureStderr();
    stage.target.Makecollision(stage.finalList, stage.cascade, Vector(1, 0, 0), UnitX);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string("# Error: Target::Makecollision, Wrong status ") +
                       StatusName(status) + " " + std::to_string(status) + "\n");
    ASSERT_EQ(stage.finalList.NumberOfElements(), 1);
    EXPECT_EQ(stage.finalList.begin()->Status, status);
  }
}

// The sharing never hands out more than the incoming energy, even when the fractions it
// is given would (a negative remaining fraction).
TEST(ShareEnergy, NeverCreatesEnergy) {
  Target target;
  target.Incoming.Energy = 100.0;
  struct Case {
    double ratio, share, loss;
  };
  for (const Case& k :
       {Case{0.5, 0.5, 0.0}, Case{0.7, 0.2, 5.0}, Case{-0.2, 0.6, 0.0}, Case{0.0, 0.3, 40.0}}) {
    const double f = target.ShareEnergy(k.ratio, k.share, k.loss);
    const double handedOut = target.Outgoing.Energy + f * (k.share * 100.0 + k.loss);
    EXPECT_NEAR(handedOut, 100.0, 1e-12);
    EXPECT_GE(target.Outgoing.Energy, 0.0);
  }
}

}  // namespace
}  // namespace ruvak
