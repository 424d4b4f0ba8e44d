#include "core/vector.h"

#include <cmath>
#include <iomanip>
#include <iostream>

#include "core/constants.h"
#include "core/log.h"

namespace ruvak {

Vector Cross(const Vector& a, const Vector& b) {
  return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double DistanceTo(const Vector& element, const Vector* point) {
  return Distance(element, *point);
}

std::ostream& operator<<(std::ostream& out, const Vector& v) {
  out << "( " << std::setw(9) << v.x << ", " << std::setw(9) << v.y << ", " << std::setw(9) << v.z
      << " )";
  return out;
}

std::istream& operator>>(std::istream& in, Vector& v) {
  return in >> v.x >> v.y >> v.z;
}

Rotation::Rotation(const Vector& A, const Vector& B, double alpha, double beta, int verbose) {
  Vector x = A.Normalized();
  Vector y = B.Normalized();
  Vector z = Cross(x, y);
  double ca = std::cos(alpha * kPi / 180.0);
  double sa = std::sin(alpha * kPi / 180.0);
  double cb = std::cos(beta * kPi / 180.0);
  double sb = std::sin(beta * kPi / 180.0);
  X = ca * cb * x + ca * sb * y + sa * z;
  Y = -sb * x + cb * y;
  // -cos(alpha) on the old third axis: the frame of the result files is left-handed.
  Z = sa * cb * x + sa * sb * y - ca * z;
  if (verbose != 0) {
    LogOut() << '\n';
    LogOut() << " Axe X " << X << std::endl;
    LogOut() << " Axe Y " << Y << std::endl;
    LogOut() << " Axe Z " << Z << std::endl;
  }
}

}  // namespace ruvak
