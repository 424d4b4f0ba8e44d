#include "target/random_medium.h"

#include <cmath>

#include "core/constants.h"
#include "core/error.h"

namespace ruvak {

namespace {

// Sites one basis atom gives each cell: one per lattice point of its centring.
int SitesPerCell(int centring) {
  switch (centring) {
    case PRIMITIVE:
      return 1;
    case FACE_CENTERED:
      return 4;
    default:  // body- and end-centred
      return 2;
  }
}

int AtomicNumber(const List<Atom>& elements, int element) {
  int position = 0;
  for (const Atom& atom : elements) {
    if (++position == element) return atom.Z;
  }
  RUVAK_ASSERT(element >= 1 && element <= elements.NumberOfElements());
  return 0;
}

// Two unit vectors across the unit vector `d`, completing it to a right-handed frame.
void Across(const Vector& d, Vector& u, Vector& v) {
  // Crossed with the axis it is least aligned with, `d` gives a well-conditioned normal.
  const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  const Vector axis =
      ax <= ay && ax <= az ? UnitX : (ay <= az ? Vector(0.0, 1.0, 0.0) : Vector(0.0, 0.0, 1.0));
  u = Normalize(Cross(d, axis));
  v = Cross(d, u);
}

}  // namespace

int ValenceElectrons(int z) {
  RUVAK_ASSERT(z >= 1 && z <= kInelMaxAtomicNumber);
  constexpr int kNobleGases[] = {2, 10, 18, 36, 54, 86};
  int core = 0;
  for (int noble : kNobleGases) {
    if (noble < z) core = noble;
  }
  const int outside = z - core;
  if (core <= 10) return outside;                                // s and p shells only
  if (core <= 36) return outside > 12 ? outside - 10 : outside;  // a filled d shell is core
  // Periods six and seven: lanthanides and actinides bind their f electrons.
  if (outside >= 3 && outside <= 17) return 3;
  const int afterF = outside - 14;  // the s, d and p electrons beyond the f shell
  return afterF > 12 ? afterF - 10 : (outside <= 2 ? outside : afterF);
}

RandomMedium::RandomMedium(const LayerSpec& description, const Crystal& crystal,
                           const List<Atom>& elements) {
  double sites = 0.0, electrons = 0.0;
  for (const BasisAtom& atom : description.basis) {
    const int count = SitesPerCell(atom.centring);
    sites += count;
    electrons +=
        count * (atom.fraction * ValenceElectrons(AtomicNumber(elements, atom.elementA)) +
                 (1.0 - atom.fraction) * ValenceElectrons(AtomicNumber(elements, atom.elementB)));
  }
  RUVAK_ASSERT(sites > 0.0);
  double upTo = 0.0;
  uint8_t basis = 0;
  for (const BasisAtom& atom : description.basis) {
    upTo += SitesPerCell(atom.centring) / sites;
    atoms_.push_back({upTo, basis++, static_cast<uint8_t>(atom.elementA),
                      static_cast<uint8_t>(atom.elementB), atom.fraction});
  }
  atoms_.back().upTo = 1.0;
  density_ = crystal.AtomicDensity() / kPerCubicAngstromToPerCm3;
  freePath_ = std::cbrt(1.0 / density_);
  maxImpact_ = 1.0 / std::sqrt(kPi * density_ * freePath_);
  valence_ = density_ * electrons / sites;
}

const RandomMedium::Kind& RandomMedium::DrawKind(RandomState& random) const {
  if (atoms_.size() == 1) return atoms_.front();
  const double u = Uniform(random);
  for (const Kind& kind : atoms_) {
    if (u < kind.upTo) return kind;
  }
  return atoms_.back();
}

int RandomMedium::FindPartner(List<Particle>& partners, Particle& particle, double& minImpact2,
                              RandomState& random, double front, double back,
                              const SearchEnvironment& environment, double left,
                              double right) const {
  RUVAK_ASSERT(Built());
  environment.nearSites.clear();
  // Uniform over the disc: the squared impact parameter is uniform.
  const double p = maxImpact_ * std::sqrt(Uniform(random));
  const double phi = 2.0 * kPi * Uniform(random);
  Vector u, v;
  Across(particle.Dir, u, v);
  const Vector offset = freePath_ * particle.Dir + p * std::cos(phi) * u + p * std::sin(phi) * v;
  const Vector at = particle.Abs + offset;
  const double depth = environment.orientation.ProjectX(at);
  const double lateral = environment.orientation.ProjectY(at);
  if (depth < front || depth > back || lateral < left || lateral > right) {
    particle.Ghi = freePath_;
    minImpact2 = kSearchUnset;
    return 0;
  }
  const Kind& kind = DrawKind(random);
  int element = kind.elementA;
  if (kind.elementB != kind.elementA && kind.fraction < 1.0) {
    element = kind.fraction > Uniform(random) ? kind.elementA : kind.elementB;
  }
  Particle& partner = partners.Emplace(
      Site(element, kind.basis, particle.R + offset, kind.elementB, kind.fraction));
  partner.elementA = kind.elementA;
  partner.Org = partner.R;  // where it stands: the step sets it aside once hit
  minImpact2 = p * p;
  environment.nearSites.push_back(at);
  return 1;
}

void FillUniformDensity(EDT& table, const Vector& cell, double density) {
  // Two points on each axis: the interpolation needs a cell, and every corner is the same.
  table.Allocate(cell.x, cell.y, cell.z, 2, 2, 2, /*cleared=*/false);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) table.SetValue(i, j, k, density);
    }
  }
  table.NoteEmptyPoints();
}

}  // namespace ruvak
