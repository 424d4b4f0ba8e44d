#pragma once
// The physics records shared by the whole program: chemical elements (Atom), lattice
// sites (Site) and moving atoms (Particle).
// All are plain records copied bytewise; they own nothing.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "core/list.h"
#include "core/vector.h"

namespace ruvak {

// One chemical element of the run. Elements are named everywhere by their 1-based
// position in the run's element list (the settings' Atoms); 0 means none.
struct Atom {
  char Symbol[4] = {};  // two characters and a terminating zero
  int32_t Z = 0;        // atomic number, 1..102
  double W = 0.0;       // atomic mass in amu
  double TAmp = 0.0;    // one-dimensional rms thermal vibration amplitude in Angstrom
  double TDebye = 0.0;  // Debye temperature in K

  Atom() = default;
  // Requires W > 0, 0 < Z < 103 and a symbol beginning with an upper-case letter.
  Atom(const char* symbol, double W, int Z, double TDebye);

  // Keeps the first two characters of `symbol`, which must begin with A..Z.
  void SetSymbol(const char* symbol);
  // The symbol as text of at most two characters.
  std::string Name() const;
};

// Same symbol, same mass (exact) and same atomic number.
bool operator==(const Atom& a, const Atom& b);
bool operator!=(const Atom& a, const Atom& b);

// True when an element with this symbol, atomic number and mass can be built.
bool IsValidElement(const std::string& symbol, int Z, double W);

// "[Si]\tW =     28.09 amu, Z =  14, TDebye =   645 K, TAmp =          0 A" and a line end.
std::ostream& operator<<(std::ostream& out, const Atom& atom);
// Reads symbol, Z, W, TDebye (note: Z before W). TAmp is not read. Values that violate the
// element's preconditions set the stream's failbit and leave `atom` unchanged, so the
// caller can report them; no invalid record is ever built.
std::istream& operator>>(std::istream& in, Atom& atom);

// A lattice site: which element sits there and where.
struct Site {
  uint8_t element = 0;    // element number (1-based in Atoms; 0 = none)
  uint8_t basis = 0;      // index of the basis atom that generated the site, 0-based
  Vector R;               // position in Angstrom (for a particle: relative to the lattice origin)
  uint8_t elementA = 0;   // first element that can occupy the site
  uint8_t elementB = 0;   // alternative element
  double fraction = 1.0;  // probability that elementA occupies the site

  Site() = default;
  // elementA is set equal to element.
  Site(int element, int basis, const Vector& R, int elementB, double fraction);
};

// Same element and same position (exact); basis, alternatives and fraction are ignored.
bool operator==(const Site& a, const Site& b);
bool operator!=(const Site& a, const Site& b);

// "[element]\tR   " + R in the vector format, and a line end.
std::ostream& operator<<(std::ostream& out, const Site& site);
// Coordinate line of the atom exports: the three projections of R on the rows of the
// target frame `orientation`, each as a blank and a number of width 10, precision 6, point
// shown.
void WriteCoordinates(std::ostream& out, const Site& site, const Rotation& orientation);

// Measure of the list sort and minimum search: distance from the site's R to *point.
double DistanceTo(const Site& element, const Vector* point);

// State of a moving atom or of a target atom offered as a collision partner.
enum ParticleStatus : int32_t {
  kLatticeAtom = 0,     // "LATTICE ATOM": at rest, offered as a collision partner
  kProjectile = 1,      // "PROJECTILE": the implanted ion while it moves
  kVacancy = 2,         // "VACANCY": name only
  kInterstitial = 3,    // "INTERSTITIAL": a recoil come to rest inside the target
  kSecondaryProj = 4,   // "SECONDARY_PROJ": a moving recoil
  kSputtered = 5,       // "SPUTTERED": a recoil that left through the front surface
  kBackScattered = 6,   // "BACK SCATTERED": the ion, left through the front surface
  kImplantedIon = 7,    // "IMPLANTED ION": the ion, come to rest inside the target
  kOutsideIon = 8,      // "OUTSIDE ION": the ion, left through the back surface
  kIonNotFollowed = 9,  // "ION NOT FOLLOWED": abandoned (depth limit, or the ion over limits)
  kNotFollowed = 10,    // "NOT FOLLOWED": a recoil over the iteration limits
  kOutsideAtom = 11,    // "OUTSIDE ATOM": a recoil that left through the back surface
  kPhononExcited = 12,  // "PHONON EXCITED": name only
};
inline constexpr int kParticleStatusCount = 13;

// Printed names of the statuses, 20 characters each, zero-padded.
extern const char StatusNames[kParticleStatusCount][20];
// The printed name of `status`; "UNKNOWN STATUS" for a value outside the table.
const char* StatusName(int status);

// A Site extended with everything the transport needs to follow a moving atom.
struct Particle : Site {
  Vector Abs;                  // absolute position, Angstrom
  Vector Org;                  // start position (entry point, site, or recoil start)
  Vector Dir = UnitX;          // unit direction of motion
  double Energy = 0.0;         // kinetic energy, eV
  double Ghi = 0.1;            // forward distance of the last partner: next free flight, A
  double ImpactParameter = 0;  // of the last binary collision, Angstrom
  int32_t Status = kLatticeAtom;
  double PartnerEnergy = 0.0;  // eV, always 0
  int16_t DepthSplits = 0;     // depth-triggered rare-event splits undergone
  int16_t BackSplits = 0;      // second split counter, counting down
  double Weight = 1.0;         // statistical weight, halved at each split
  uint32_t Collisions = 0;     // collision steps made
  uint32_t FreeFlights = 0;    // free flights since the last collision step
  double PathLength = 0.0;     // total distance travelled, Angstrom
  double BirthTime = 0.0;      // time it was set in motion, s
  double Time = 0.0;           // time of flight since the ion entered, s
  double LateralMean = 0.0;    // time average of Weight x distance from the beam axis, A
  double LateralMax = 0.0;     // largest distance from the beam axis so far, A

  // Site(0, 0, NullVector, 0, 1.0), at rest, direction UnitX, weight 1.
  Particle() = default;
  // As the default, with `site` as the site part.
  explicit Particle(const Site& site) : Site(site) {}
};

// The printed name of the particle's status.
inline const char* StatusName(const Particle& particle) {
  return StatusName(particle.Status);
}

// Measure of the list sort and minimum search: distance from the particle's R to *point.
double DistanceTo(const Particle& element, const Vector* point);

}  // namespace ruvak
