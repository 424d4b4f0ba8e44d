/*
 * Checks the records that describe matter in the simulation: elements, lattice sites and moving
 * particles. Elements are kept in a list, and their place in it, counted from 1, is the number by
 * which sites and particles refer to them. A particle can be built from a site and takes over its
 * element, basis and position. DistanceTo works on both and is also what the list functions use to
 * search and sort. Bad element data ends the program in the constructor, but merely fails the
 * stream when it is read as text.
 */
#include "core/atom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

namespace ruvak {
namespace {

// Column widths belong to the format, while the number of digits follows the stream's precision.
// TAmp is not a constructor argument: it starts at 0 and is set afterwards.
TEST(Atom, OutputFormat) {
  std::ostringstream out;
  out << Atom("Si", 28.09, 14, 645);
  EXPECT_EQ(out.str(), "[Si]\tW =     28.09 amu, Z =  14, TDebye =   645 K, TAmp =          0 A\n");
  Atom boron("B", 11.0, 5, 519.0);
  boron.TAmp = 0.0514;
  std::ostringstream precise;
  precise << std::setprecision(3) << boron;
  EXPECT_EQ(precise.str(),
            "[B]\tW =        11 amu, Z =   5, TDebye =   519 K, TAmp =     0.0514 A\n");
}

// Longer names are cut, so "Silicon" is stored as "Si". The third character stays the terminator,
// which lets Symbol be used as a C string.
TEST(Atom, SymbolKeepsTwoCharacters) {
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"Silicon", "Si"}, {"B", "B"}, {"Ga", "Ga"}, {"XYZ", "XY"}};
  for (const Case& k : cases) {
    const Atom atom(k.given, 10.0, 5, 0.0);
    EXPECT_EQ(atom.Name(), k.stored);
    EXPECT_STREQ(atom.Symbol, k.stored);
    EXPECT_EQ(atom.Symbol[2], '\0');
  }
  const Atom atom("Si", 28.086, 14, 645);
  EXPECT_EQ(atom.Z, 14);
  EXPECT_EQ(atom.W, 28.086);
  EXPECT_EQ(atom.TDebye, 645);
  EXPECT_EQ(atom.TAmp, 0.0);
  EXPECT_NO_FATAL_FAILURE(Atom("No", 259.0, 102, 0.0));  // Z = 102 is the last element
}

// The expected texts are the asserted conditions themselves, with brackets escaped for the regular
// expression, so rewording a condition in the constructor means changing them here too.
TEST(AtomDeathTest, PreconditionsOfTheRecord) {
  EXPECT_DEATH(Atom("si", 28.09, 14, 645), "TC\\[0\\] >= 'A' && TC\\[0\\] <= 'Z'");
  EXPECT_DEATH(Atom("Xx", 300.0, 103, 0), "WC > 0.0 && ZC > 0 && ZC < 103");
  EXPECT_DEATH(Atom("Si", 0.0, 14, 645), "WC > 0.0");
  EXPECT_DEATH(Atom("Si", 28.0, 0, 645), "ZC > 0");
}

// Mass is compared exactly, so 28.0861 is another element than 28.086. The last check holds
// because "Silicon" is cut to "Si" before comparing and the Debye temperature of 0 is ignored.
TEST(Atom, EqualityComparesSymbolMassAndNumber) {
  const Atom si("Si", 28.086, 14, 645);
  Atom other = si;
  other.TDebye = 100;  // not compared
  other.TAmp = 1;
  EXPECT_EQ(si, other);
  EXPECT_NE(si, Atom("Sx", 28.086, 14, 645));
  EXPECT_NE(si, Atom("Si", 28.0861, 14, 645));
  EXPECT_NE(si, Atom("Si", 28.086, 15, 645));
  EXPECT_EQ(si, Atom("Silicon", 28.086, 14, 0));
}

// Text gives symbol, number, mass and Debye temperature, whereas the constructor takes the mass
// before the number. The whole of "Silicon" is consumed although two letters are kept, so the next
// record starts in the right place.
TEST(Atom, StreamInputReadsNumberBeforeMass) {
  std::istringstream in("Silicon 14 28.086 645  B 5 11 519");
  Atom si, b;
  ASSERT_TRUE(in >> si >> b);
  EXPECT_EQ(si, Atom("Si", 28.086, 14, 645));
  EXPECT_EQ(si.TDebye, 645);
  EXPECT_EQ(si.TAmp, 0);
  EXPECT_EQ(b.Name(), "B");
  EXPECT_EQ(b.W, 11);
}

// The same limits as in the constructor, but here the stream fails and the program goes on. The
// inputs cover a bad first letter, a number or mass out of range, and a record that ends early.
TEST(Atom, InvalidInputIsRefusedWithoutBuildingARecord) {
  const char* inputs[] = {"si 14 28.086 645",
                          "Si 103 28.086 645",
                          "Si 0 28.086 645",
                          "Si 14 0 645",
                          "Si 14 -1 645",
                          "3i 14 28 645",
                          "Si 14"};
  for (const char* text : inputs) {
    SCOPED_TRACE(text);
    std::istringstream in(text);
    // Germanium matches none of the inputs, so a partly stored record would show. TDebye is
    // checked separately below because equality leaves it out.
    Atom atom("Ge", 72.6, 32, 374);
    const Atom before = atom;
    EXPECT_FALSE(in >> atom);
    EXPECT_EQ(atom, before);
    EXPECT_EQ(atom.TDebye, 374);
  }
  EXPECT_TRUE(IsValidElement("No", 102, 259));
  EXPECT_FALSE(IsValidElement("", 1, 1));
}

// Elements are numbered from 1 in the order they were added, so silicon is node 2. Printing a list
// puts a blank line before and after the elements.
TEST(ElementList, NumberedInInputOrderAndEmptiedWhole) {
  List<Atom> elements;
  elements.Add(Atom("B", 11.0, 5, 519.0));
  elements.Add(Atom("Si", 28.086, 14, 519.0));
  ASSERT_EQ(elements.NumberOfElements(), 2);
  EXPECT_EQ(elements.GetNode(2)->Z, 14);
  std::ostringstream out;
  out << static_cast<const List<Atom>&>(elements);
  EXPECT_EQ(out.str(),
            "\n[B]\tW =        11 amu, Z =   5, TDebye =   519 K, TAmp =          0 A\n"
            "[Si]\tW =    28.086 amu, Z =  14, TDebye =   519 K, TAmp =          0 A\n\n");
  elements.DeleteAll();
  EXPECT_EQ(elements.NumberOfElements(), 0);
}

// The arguments are element, basis, position, second element and fraction. The first element is
// stored twice, as element and as elementA.
TEST(Site, ConstructionAndEquality) {
  const Site site(2, 3, Vector(1, 2, 3), 4, 0.25);
  EXPECT_EQ(site.element, 2);
  EXPECT_EQ(site.elementA, 2);
  EXPECT_EQ(site.elementB, 4);
  EXPECT_EQ(site.basis, 3);
  EXPECT_EQ(site.fraction, 0.25);
  // Same element and position are the same site, whatever basis atom made it.
  EXPECT_EQ(site, Site(2, 7, Vector(1, 2, 3), 1, 1.0));
  EXPECT_NE(site, Site(1, 3, Vector(1, 2, 3), 4, 0.25));
  // Positions are compared without a tolerance: a difference of 0.000001 in one coordinate makes
  // another site.
  EXPECT_NE(site, Site(2, 3, Vector(1, 2, 3.000001), 4, 0.25));
  const Vector point(1, 2, 7);
  EXPECT_DOUBLE_EQ(DistanceTo(site, &point), 4.0);
}

TEST(Site, OutputFormats) {
  std::ostringstream out;
  out << Site(3, 0, Vector(1, -2, 0.5), 0, 1.0);
  EXPECT_EQ(out.str(), "[3]\tR   (         1,        -2,       0.5 )\n");
  // The coordinate line maps the site through the target orientation it is given.
  const Rotation orientation(Vector(1, 0, 0), Vector(0, 1, 0), 0, 0, 0);
  // With these axes x and y pass unchanged and z changes sign, so 3 is written as -3. The five
  // decimals are set by the function, whatever precision the caller chose.
  std::ostringstream line;
  line << std::setprecision(2);
  WriteCoordinates(line, Site(1, 0, Vector(1.5, -2.25, 3), 0, 1.0), orientation);
  EXPECT_EQ(line.str(), "    1.50000   -2.25000   -3.00000\n");
  line << 1.5;  // the caller's format is restored
  EXPECT_EQ(line.str(), "    1.50000   -2.25000   -3.00000\n1.5");
}

TEST(Particle, DefaultsAndStatusNames) {
  const Particle p;
  EXPECT_EQ(p.Dir, Vector(1, 0, 0));
  EXPECT_EQ(p.Ghi, 0.1);
  EXPECT_EQ(p.Weight, 1.0);
  EXPECT_EQ(p.Status, kLatticeAtom);
  EXPECT_STREQ(StatusName(p), "LATTICE ATOM");
  EXPECT_EQ(p.element, 0);
  EXPECT_EQ(p.elementA, 0);
  EXPECT_EQ(p.elementB, 0);
  EXPECT_EQ(p.fraction, 1.0);
  EXPECT_EQ(p.R, NullVector);
  EXPECT_EQ(p.Abs, NullVector);
  EXPECT_EQ(p.Org, NullVector);
  EXPECT_EQ(p.Energy + p.ImpactParameter + p.PartnerEnergy + p.PathLength, 0.0);
  EXPECT_EQ(p.BirthTime + p.Time + p.LateralMean + p.LateralMax, 0.0);
  EXPECT_EQ(p.DepthSplits + p.BackSplits, 0);
  EXPECT_EQ(p.Collisions + p.FreeFlights, 0u);

  // Element, basis, second element and position come from the site, while direction and weight
  // keep the defaults of a new particle.
  const Particle fromSite(Site(2, 1, Vector(0, 1, 0), 3, 0.5));
  EXPECT_EQ(fromSite.element, 2);
  EXPECT_EQ(fromSite.basis, 1);
  EXPECT_EQ(fromSite.elementB, 3);
  EXPECT_EQ(fromSite.R, Vector(0, 1, 0));
  EXPECT_EQ(fromSite.Dir, UnitX);
  EXPECT_EQ(fromSite.Weight, 1.0);
  const Vector origin;
  EXPECT_DOUBLE_EQ(DistanceTo(fromSite, &origin), 1.0);

  // The names stand in the order of the status numbers, 0 to 12. A number outside that range, such
  // as 13 or -1, gives a fixed text instead of reading past the table.
  const char* names[kParticleStatusCount] = {
      "LATTICE ATOM", "PROJECTILE",     "VACANCY",       "INTERSTITIAL", "SECONDARY_PROJ",
      "SPUTTERED",    "BACK SCATTERED", "IMPLANTED ION", "OUTSIDE ION",  "ION NOT FOLLOWED",
      "NOT FOLLOWED", "OUTSIDE ATOM",   "PHONON EXCITED"};
  for (int status = 0; status < kParticleStatusCount; ++status) {
    EXPECT_STREQ(StatusName(status), names[status]);
    EXPECT_STREQ(StatusNames[status], names[status]);
    // zero-padded to 20 characters
    for (size_t i = std::strlen(names[status]); i < 20; ++i) EXPECT_EQ(StatusNames[status][i], 0);
  }
  EXPECT_STREQ(StatusName(kPhononExcited), "PHONON EXCITED");
  EXPECT_STREQ(StatusName(13), "UNKNOWN STATUS");
  EXPECT_STREQ(StatusName(-1), "UNKNOWN STATUS");
}

// The ion keeps its default position at the origin, at distance 0, and the second particle lies 5
// away, so FindMin returns the ion with its energy and Abs intact. Sorting by distance from (5, 0,
// 0) with a last argument of 1 puts the nearest first, which is now the particle of element 2.
TEST(Particle, ParticlesTravelInListsBytewise) {
  List<Particle> cascade;
  Particle ion;
  ion.Status = kProjectile;
  ion.Energy = 1000;
  ion.Abs = Vector(1, 2, 3);
  cascade.Add(ion);
  cascade.Add(Particle(Site(2, 0, Vector(5, 0, 0), 0, 1.0)));
  const Vector origin;
  const Particle nearest = cascade.FindMin(DistanceTo, &origin);
  EXPECT_EQ(nearest.Status, kProjectile);
  EXPECT_EQ(nearest.Energy, 1000);
  EXPECT_EQ(nearest.Abs, Vector(1, 2, 3));
  cascade.Sort(DistanceTo, Vector(5, 0, 0), 1);
  EXPECT_EQ(cascade.First()->element, 2);
}

}  // namespace
}  // namespace ruvak
