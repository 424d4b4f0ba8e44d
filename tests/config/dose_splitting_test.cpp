// Splitting of a simulation's dose into successive pieces.

#include <gtest/gtest.h>

#include <vector>

#include "config/settings.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

// Runs SplitDoses on lists of simulations and checks the pieces that replace each entry. Split
// builds an entry that asks for splitting, SplitDoses rewrites the list in place, and Pieces
// reduces the result to the two fields compared here. DoseSplitting is 1 on a piece that has a
// successor in its group and 0 on the one that closes it.
struct Piece {
  double dose;
  int splitting;
};

std::vector<Piece> Pieces(List<Simulation>& list) {
  std::vector<Piece> pieces;
  for (const Simulation& s : list) pieces.push_back({s.Dose, s.DoseSplitting});
  return pieces;
}

// Entries of DoseDistribution not given in explicitPieces keep their default, which leaves
// SplitDoses to choose the decades itself.
Simulation Split(double dose, std::vector<double> explicitPieces = {}) {
  Simulation s;
  s.Dose = dose;
  s.DoseSplitting = 1;
  for (size_t i = 0; i < explicitPieces.size(); ++i) s.DoseDistribution[i] = explicitPieces[i];
  return s;
}

// For 1.11e15 the decades 1e14 and 1e15 take 1.1e15, and the remaining 1e13 closes the group.
TEST(SplitDoses, Cases) {
  struct Case {
    const char* name;
    Simulation simulation;
    std::vector<Piece> pieces;
  } cases[] = {
      {"decades from 1e14, remainder last", Split(1.11e15), {{1e14, 1}, {1e15, 1}, {1e13, 0}}},
      {"explicit piece, then the remainder", Split(5e14, {1e14}), {{1e14, 1}, {4e14, 0}}},
      {"one piece", Split(1e14), {{1e14, 0}}},
      {"below the first decade: one piece", Split(5e13), {{5e13, 0}}},
      {"explicit pieces summing to the dose", Split(3e13, {1e13, 2e13}), {{1e13, 1}, {2e13, 0}}},
      {"dose 0 disappears", Split(0.0), {}},
  };
  for (Case& c : cases) {
    List<Simulation> list;
    list.Add(c.simulation);
    SplitDoses(list);
    const std::vector<Piece> pieces = Pieces(list);
    // Stops here on a size mismatch, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].dose, c.pieces[i].dose) << c.name << " piece " << i;
      EXPECT_EQ(pieces[i].splitting, c.pieces[i].splitting) << c.name << " piece " << i;
    }
  }
}

// Every piece carries the distribution filled so far; the pieces add up to the dose and
// only the last one closes the group.
TEST(SplitDoses, PiecesConserveTheDose) {
  for (double dose : {1.0e13, 2.5e14, 3.3e16, 7.77e17}) {
    List<Simulation> list;
    list.Add(Split(dose));
    SplitDoses(list);
    double sum = 0.0;
    int index = 0;
    for (const Simulation& s : list) {
      sum += s.Dose;
      // Slot `index` of a piece's own distribution holds that piece's dose, so the slots follow
      // list order.
      EXPECT_EQ(s.DoseDistribution[index], s.Dose) << dose;
      EXPECT_EQ(s.DoseSplitting, index + 1 < list.NumberOfElements() ? 1 : 0) << dose;
      ++index;
    }
    EXPECT_EQ(sum, dose);
  }
}

TEST(SplitDoses, OtherSimulationsKeepTheirPlace) {
  List<Simulation> list;
  Simulation plain;
  plain.ENERGY = 1000.0;
  list.Add(plain);
  list.Add(Split(0.0));
  Simulation split = Split(1.1e14);
  split.ENERGY = 2000.0;
  list.Add(split);
  plain.ENERGY = 3000.0;
  list.Add(plain);
  SplitDoses(list);
  std::vector<double> energies;
  for (const Simulation& s : list) energies.push_back(s.ENERGY);
  EXPECT_EQ(energies, (std::vector<double>{1000.0, 2000.0, 2000.0, 3000.0}));
  // GetNode counts from the end of the list: node 0 is the 3000 eV entry, node 1 the closing 1e13
  // piece of 1.1e14.
  EXPECT_EQ(list.GetNode(1)->DoseSplitting, 0);
  EXPECT_EQ(list.GetNode(1)->Dose, 1e13);
}

// Ten pieces at most: a dose beyond 1e14 + 1e15 + ... + 1e23 keeps the tenth piece open
// and the rest of the dose is not simulated.
// An undamaged start belongs to the first piece: the pieces of one dose build on each
// other's damage.
TEST(SplitDoses, OnlyTheFirstPieceStartsUndamaged) {
  List<Simulation> simulations;
  Simulation s;
  s.Dose = 1.11e16;
  s.DoseSplitting = 1;
  s.UndamagedTarget = 1;
  simulations.Add(s);
  SplitDoses(simulations);
  ASSERT_GT(simulations.NumberOfElements(), 1);
  int n = 0;
  for (const Simulation& piece : simulations) EXPECT_EQ(piece.UndamagedTarget, n++ == 0 ? 1 : 0);
}

// Ten pieces at most: a dose beyond 1e14 + 1e15 + ... + 1e23 keeps the tenth piece open
// and the rest of the dose is not simulated.
TEST(SplitDoses, TenPiecesAtMost) {
  List<Simulation> list;
  list.Add(Split(1e25));
  SplitDoses(list);
  const std::vector<Piece> pieces = Pieces(list);
  ASSERT_EQ(pieces.size(), 10u);
  double decade = 1e14;
  for (const Piece& piece : pieces) {
    // Repeated multiplication by 10 may round differently from the tested code, hence the tolerant
    // comparison.
    EXPECT_DOUBLE_EQ(piece.dose, decade);
    EXPECT_EQ(piece.splitting, 1);
    decade *= 10.0;
  }
}

TEST(SplitDoses, ExplicitPiecesBeyondTheDoseAreAnError) {
  List<Simulation> list;
  list.Add(Split(1e13, {2e13}));
  EXPECT_ENDS(SplitDoses(list), ::testing::ExitedWithCode(501 % 256),
              "^# Error: Dose distribution greater than specified Dose\n$");
}

}  // namespace
}  // namespace ruvak
