#include "physics/screening.h"

#include <cmath>
#include <limits>

#include "core/constants.h"

namespace ruvak {
namespace {

// One exponential term c * exp(-d x) of a screening sum; cd = c * d is kept as written in the
// literature of each function so that the derivative uses the published products.
struct ExpTerm {
  double c;
  double d;
  double cd;
};

// Ziegler-Biersack-Littmark universal function; its coefficients sum to exactly 1.
constexpr ExpTerm kUniversalTerms[] = {{0.18179, 3.2, 0.581728},
                                       {0.50986, 0.9423, 0.480441078},
                                       {0.28018, 0.4029, 0.112884522},
                                       {0.02817, 0.2016, 0.005679072}};
// Moliere's approximation of the Thomas-Fermi function.
constexpr ExpTerm kMoliereTerms[] = {{0.35, 0.3, 0.105}, {0.55, 1.2, 0.66}, {0.1, 6.0, 0.6}};
// Lenz-Jensen function in three exponentials; the coefficients sum to 1.00008.
constexpr ExpTerm kLenzJensenTerms[] = {
    {0.7466, 1.038, 0.7749708}, {0.2433, 0.3876, 0.09430308}, {0.01018, 0.206, 0.00209708}};
// Bohr's single exponential.
constexpr ExpTerm kBohrTerms[] = {{1.0, 1.0, 1.0}};

// Sommerfeld's closed form of the Thomas-Fermi function: (1 + (x / b)^c)^(-e), e = 3 / c.
constexpr double kThomasFermiScaleExponent = 0.6666666;   // b = 12^0.6666666
constexpr double kThomasFermiPower = 0.8034;              // c
constexpr double kThomasFermiOuter = 3.7341299477221805;  // e = 3 / 0.8034

template <int N>
ScreeningValue ExponentialSum(const ExpTerm (&terms)[N], double x) {
  ScreeningValue value{0.0, 0.0};
  for (const ExpTerm& term : terms) {
    const double decay = std::exp(-term.d * x);
    value.phi += term.c * decay;
    value.dphi -= term.cd * decay;
  }
  return value;
}

ScreeningValue ThomasFermi(double x) {
  const double scale = std::pow(12.0, kThomasFermiScaleExponent);
  const double s = x / scale;
  const double sc = std::pow(s, kThomasFermiPower);
  const double phi = std::pow(1.0 + sc, -kThomasFermiOuter);
  if (x <= 0.0) return {phi, -std::numeric_limits<double>::infinity()};
  // Chain rule: dphi/dx = -e (1 + s^c)^(-e-1) * c s^(c-1) / b.
  const double dphi = -kThomasFermiOuter * phi / (1.0 + sc) * kThomasFermiPower * sc / x;
  return {phi, dphi};
}

}  // namespace

ScreeningType ScreeningTypeOf(int code) {
  if (code < kUniversal || code > kFileWithoutDerivative) return kUniversal;
  return static_cast<ScreeningType>(code);
}

char ScreeningLetter(int code) {
  // One letter a function: the two screening tables read from files (with and without
  // their derivative) give different scattering tables.
  static constexpr char kLetters[] = {'Z', 'S', 'T', 'M', 'L', 'B', 'F'};
  return kLetters[ScreeningTypeOf(code)];
}

double ScreeningLength(int z1, int z2) {
  return kScreeningLengthScale / (std::pow(static_cast<double>(z1), kScreeningLengthExponent) +
                                  std::pow(static_cast<double>(z2), kScreeningLengthExponent));
}

ScreeningValue ScreeningFunction(int code, double x) {
  switch (ScreeningTypeOf(code)) {
    case kThomasFermi:
      return ThomasFermi(x);
    case kMoliere:
      return ExponentialSum(kMoliereTerms, x);
    case kLenzJensen:
      return ExponentialSum(kLenzJensenTerms, x);
    case kBohr:
      return ExponentialSum(kBohrTerms, x);
    default:
      return ExponentialSum(kUniversalTerms, x);
  }
}

}  // namespace ruvak
