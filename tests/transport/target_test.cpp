#include "transport/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transport_fixture.h"

namespace ruvak {
namespace {

using namespace transport_test;

// The lattice origin of the moving particle below is at origin = Abs - R.
const Vector kAbs(100.0, 20.0, -3.0);
const Vector kR(0.5, 0.25, 0.0);
const Vector kOrigin = kAbs - kR;

// A target whose moving silicon atom (at kAbs, kR, along `dir`) is offered silicon
// partners at the given lattice-relative positions.
void Offer(Target& target, const std::vector<Vector>& partners, const Vector& dir = UnitX) {
  target.Incoming = Mover(kSilicon, 1000.0, kAbs, kR, dir);
  for (const Vector& at : partners) target.Candidates.Add(SiliconPartner(at));
}

std::vector<Particle> Elements(const List<Particle>& list) {
  std::vector<Particle> elements;
  for (const Particle& particle : list) elements.push_back(particle);
  return elements;
}

TEST(SetUpTarget, StoresTheRunValues) {
  Target target;
  List<Atom> atoms;
  AddBoronAndSilicon(atoms);
  SetUpTarget(target, NullVector, 3.0, 0.2, 12.0, 0.4, 77.0, atoms);
  EXPECT_EQ(target.Cell, Vector(kA, kA, kA));  // silicon's when not given
  EXPECT_EQ(target.HalfCell, Vector(kA / 2, kA / 2, kA / 2));
  EXPECT_EQ(target.InteractionRadius, 3.0);
  EXPECT_EQ(target.GhiLimit, 0.2 + 1.0862e-5);
  EXPECT_EQ(target.ThresholdEnergy, 12.0);
  EXPECT_EQ(target.SD2, 0.4);
  EXPECT_EQ(target.Temperature, 77.0);
  EXPECT_EQ(target.species.Z[kSilicon], 14);
  EXPECT_EQ(target.species.W[kBoron], kBoronMass);

  SetUpTarget(target, Vector(4, 5, 6), 3.0, 0.2, 12.0, 0.4, 77.0, atoms);
  EXPECT_EQ(target.Cell, Vector(4, 5, 6));
  EXPECT_EQ(target.HalfCell, Vector(2, 2.5, 3));
}

TEST(Phase1, OnePartnerIsAlwaysKept) {
  auto record = ConstantRecord({-0.1, 0.3, 0.5, 0.75, 0.25});
  Target target;
  SetUpSiliconTarget(target);
  const Vector at = kR + Vector(1.5, 0.8, 0.0);
  Offer(target, {at});
  target.Candidates.begin()->Org = Vector(2, 1, 0);  // its undisplaced site
  const Phase1Result step = target.Phase1(*record);
  EXPECT_EQ(step.n, 1);
  const Particle P = *target.Partners.begin();
  EXPECT_EQ(P.Org, at + kOrigin);                      // absolute, before the collision
  EXPECT_EQ(P.Abs, at + Vector(0.3, 0, 0) + kOrigin);  // absolute, after (shifted by x_t)
  EXPECT_DOUBLE_EQ(step.share, 0.25);
  EXPECT_EQ(step.advance, Vector(1.4, 0, 0));  // to the collision point xi + x_p
  ASSERT_EQ(target.StruckSites.NumberOfElements(), 1);
  EXPECT_EQ(*target.StruckSites.begin(), kOrigin + Vector(2, 1, 0));
  // The mover keeps what the partner's momentum leaves: |dir - k u|^2.
  const Vector left = UnitX - P.Dir;
  EXPECT_DOUBLE_EQ(step.ratio, Dot(left, left));
  EXPECT_NEAR(Norm(step.direction), 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(target.Outgoing.ImpactParameter, 0.8);
}

// Partners whose collision points (here at xi, since x_p = 0) lie less than SD2 behind
// the first one collide simultaneously; the others are marked with element 0 (and their
// collisions are never worked out in full).
TEST(Phase1, SimultaneityWindow) {
  struct Case {
    double first, second;
    bool secondKept;
  };
  const Case cases[] = {
      {1.0, 1.2, true}, {1.0, 1.3, false}, {1.0, 1.25, true}, {1.3, 1.0, false}, {1.0, 1.0, true}};
  auto record = ConstantRecord({0.0, 0.0, 0.0, 0.8, 0.2});
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.first << " and " << k.second);
    Target target;
    SetUpSiliconTarget(target, 10.0, 0.25);
    Offer(target, {kR + Vector(k.first, 0.6, 0), kR + Vector(k.second, -0.7, 0)});
    const Phase1Result step = target.Phase1(*record);
    const std::vector<Particle> partners = Elements(target.Partners);
    ASSERT_EQ(partners.size(), 2u);
    const int dropped = k.secondKept ? -1 : (k.first > k.second ? 0 : 1);
    EXPECT_EQ(step.n, dropped < 0 ? 2 : 1);
    EXPECT_EQ(target.StruckSites.NumberOfElements(), step.n);
    EXPECT_DOUBLE_EQ(step.share, 0.2 * step.n);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(partners[i].element, i == dropped ? 0 : kSilicon);
    const double xmax = dropped < 0 ? std::max(k.first, k.second) : std::min(k.first, k.second);
    EXPECT_EQ(step.advance, Vector(xmax, 0, 0));
    // The mover keeps the impact parameter of the last candidate, collided or not.
    EXPECT_DOUBLE_EQ(target.Outgoing.ImpactParameter, 0.7);
  }
}

TEST(Phase1, SymmetricPartnersAddTheirMomenta) {
  const double c = 0.3, fraction = 0.1;
  auto record = ConstantRecord({0.0, 0.0, c, 0.8, fraction});
  Target target;
  SetUpSiliconTarget(target);
  Offer(target, {kR + Vector(1, 0.5, 0), kR + Vector(1, -0.5, 0)});
  const Phase1Result step = target.Phase1(*record);
  // Each takes k = sqrt(fraction) at cos = c: the sideways parts cancel.
  const double left = 1.0 - 2.0 * std::sqrt(fraction) * c;
  EXPECT_EQ(step.n, 2);
  EXPECT_NEAR(step.ratio, left * left, 1e-15);
  EXPECT_EQ(step.direction, UnitX);
  EXPECT_DOUBLE_EQ(step.share, 2 * fraction);
}

TEST(Phase1, HeadOnFullTransferLeavesNothing) {
  auto record = ConstantRecord({0.0, 0.0, 1.0, 0.0, 1.0});
  Target target;
  SetUpSiliconTarget(target);
  const Vector dir = Normalize(Vector(1, 1, 0));
  Offer(target, {kR + 2.0 * dir}, dir);
  const Phase1Result step = target.Phase1(*record);
  EXPECT_EQ(step.n, 1);
  EXPECT_EQ(step.ratio, 0.0);
  EXPECT_EQ(step.direction, NullVector);
}

TEST(Phase1, TinyMomentumComponentsOfTheMoverBecomeZero) {
  auto record = ConstantRecord({0.0, 0.0, 1.0, 0.75, 0.25});
  Target target;
  SetUpSiliconTarget(target);
  const Vector dir = Normalize(Vector(1, 5e-6, 0));
  Offer(target, {kR + 2.0 * dir}, dir);
  const Phase1Result step = target.Phase1(*record);
  EXPECT_EQ(step.direction, UnitX);  // 5e-6 - 0 (the partner's 2.5e-6 was dropped too)
  EXPECT_NEAR(step.ratio, 0.25, 1e-10);
}

// The atoms a step has hit are not offered again to the next step: they are removed before
// any collision is computed and counted as simultaneous collisions.
TEST(Phase1, JustStruckAtomsAreNotHitAgain) {
  auto record = ConstantRecord({0.0, 0.0, 0.5, 0.8, 0.1});
  Target target;
  SetUpSiliconTarget(target);
  const std::vector<Vector> sites = {kR + Vector(1, 0.5, 0), kR + Vector(1.1, -0.5, 0)};
  Offer(target, sites);
  ASSERT_EQ(target.Phase1(*record).n, 2);
  target.Partners.DeleteAll();
  target.Candidates.DeleteAll();

  // The same two atoms plus a new one: only the new one collides.
  Offer(target, {sites[0], kR + Vector(1.4, 0, 0.6), sites[1]});
  const Phase1Result step = target.Phase1(*record);
  EXPECT_EQ(step.n, 1);
  EXPECT_EQ(target.SimultaneousCollisions, 2);
  EXPECT_EQ(target.Candidates.NumberOfElements(), 1);
  ASSERT_EQ(target.StruckSites.NumberOfElements(), 1);
  EXPECT_EQ(*target.StruckSites.begin(), kOrigin + (kR + Vector(1.4, 0, 0.6)));
  target.Partners.DeleteAll();
  target.Candidates.DeleteAll();

  // Only the atom just hit: nothing is left, and the record of struck atoms stays.
  Offer(target, {kR + Vector(1.4, 0, 0.6)});
  EXPECT_EQ(target.Phase1(*record).n, 0);
  EXPECT_EQ(target.SimultaneousCollisions, 3);
  EXPECT_EQ(target.Partners.NumberOfElements(), 0);
  EXPECT_EQ(target.StruckSites.NumberOfElements(), 1);
}

}  // namespace
}  // namespace ruvak
