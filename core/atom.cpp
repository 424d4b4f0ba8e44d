#include "core/atom.h"

#include <cstring>
#include <iomanip>
#include <ios>
#include <iostream>

#include "core/error.h"

namespace ruvak {

namespace {

bool IsUpperCaseLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

}  // namespace

Atom::Atom(const char* symbol, double WC, int ZC, double TDebyeC) {
  RUVAK_ASSERT(WC > 0.0 && ZC > 0 && ZC < 103);
  SetSymbol(symbol);
  Z = ZC;
  W = WC;
  TAmp = 0.0;
  TDebye = TDebyeC;
}

void Atom::SetSymbol(const char* TC) {
  RUVAK_ASSERT(TC[0] >= 'A' && TC[0] <= 'Z');
  Symbol[0] = TC[0];
  Symbol[1] = TC[1];  // the terminating zero of a one-letter symbol
  Symbol[2] = '\0';
  Symbol[3] = '\0';
}

std::string Atom::Name() const {
  return std::string(Symbol, strnlen(Symbol, 2));
}

bool operator==(const Atom& a, const Atom& b) {
  return a.Name() == b.Name() && a.W == b.W && a.Z == b.Z;
}
bool operator!=(const Atom& a, const Atom& b) {
  return !(a == b);
}

bool IsValidElement(const std::string& symbol, int Z, double W) {
  return !symbol.empty() && IsUpperCaseLetter(symbol[0]) && Z > 0 && Z < 103 && W > 0.0;
}

std::ostream& operator<<(std::ostream& out, const Atom& atom) {
  out << "[" << atom.Name() << "]\tW =" << std::setw(10) << atom.W << " amu, Z =" << std::setw(4)
      << atom.Z << ", TDebye = " << std::setw(5) << atom.TDebye << " K, TAmp = " << std::setw(10)
      << atom.TAmp << " A" << std::endl;
  return out;
}

std::istream& operator>>(std::istream& in, Atom& atom) {
  std::string symbol;
  int Z = 0;
  double W = 0.0;
  double TDebye = 0.0;
  if (!(in >> symbol >> Z >> W >> TDebye)) return in;
  if (!IsValidElement(symbol, Z, W)) {
    in.setstate(std::ios::failbit);
    return in;
  }
  atom.SetSymbol(symbol.c_str());
  atom.Z = Z;
  atom.W = W;
  atom.TDebye = TDebye;
  return in;
}

Site::Site(int element_, int basis_, const Vector& R_, int elementB_, double fraction_)
    : element(static_cast<uint8_t>(element_)),
      basis(static_cast<uint8_t>(basis_)),
      R(R_),
      elementA(static_cast<uint8_t>(element_)),
      elementB(static_cast<uint8_t>(elementB_)),
      fraction(fraction_) {}

bool operator==(const Site& a, const Site& b) {
  return a.element == b.element && a.R == b.R;
}
bool operator!=(const Site& a, const Site& b) {
  return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const Site& site) {
  out << "[" << static_cast<int>(site.element) << "]\tR   " << site.R << std::endl;
  return out;
}

void WriteCoordinates(std::ostream& out, const Site& site, const Rotation& orientation) {
  Vector lab = orientation.Apply(site.R);
  std::ios::fmtflags flags = out.flags();
  std::streamsize precision = out.precision(6);
  out << std::showpoint;
  out << ' ' << std::setw(10) << lab.x << ' ' << std::setw(10) << lab.y << ' ' << std::setw(10)
      << lab.z << '\n';
  out.flags(flags);
  out.precision(precision);
}

double DistanceTo(const Site& element, const Vector* point) {
  return Distance(element.R, *point);
}
double DistanceTo(const Particle& element, const Vector* point) {
  return Distance(element.R, *point);
}

const char StatusNames[kParticleStatusCount][20] = {
    "LATTICE ATOM", "PROJECTILE",     "VACANCY",       "INTERSTITIAL", "SECONDARY_PROJ",
    "SPUTTERED",    "BACK SCATTERED", "IMPLANTED ION", "OUTSIDE ION",  "ION NOT FOLLOWED",
    "NOT FOLLOWED", "OUTSIDE ATOM",   "PHONON EXCITED"};

const char* StatusName(int status) {
  if (status < 0 || status >= kParticleStatusCount) return "UNKNOWN STATUS";
  return StatusNames[status];
}

}  // namespace ruvak
