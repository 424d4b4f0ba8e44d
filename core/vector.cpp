#include "core/vector.h"

#include <cmath>
#include <iomanip>
#include <iostream>

#include "core/constants.h"

namespace ruvak {

Rotation TargetOrientation;

double Vector::Norm() const {
  return std::sqrt(x * x + y * y + z * z);
}

Vector Vector::Normalized() const {
  double norm = Norm();
  if (norm == 0.0) return *this;
  double inverse = 1.0 / norm;
  return Vector(x * inverse, y * inverse, z * inverse);
}

Vector& Vector::Normalize() {
  return *this = Normalized();
}

Vector& Vector::operator+=(const Vector& other) {
  x += other.x;
  y += other.y;
  z += other.z;
  return *this;
}

Vector& Vector::operator-=(const Vector& other) {
  x -= other.x;
  y -= other.y;
  z -= other.z;
  return *this;
}

Vector& Vector::operator*=(double factor) {
  x *= factor;
  y *= factor;
  z *= factor;
  return *this;
}

Vector& Vector::operator/=(double divisor) {
  x /= divisor;
  y /= divisor;
  z /= divisor;
  return *this;
}

Vector operator+(const Vector& a, const Vector& b) {
  return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vector operator-(const Vector& a, const Vector& b) {
  return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector operator-(const Vector& a) {
  return Vector(-a.x, -a.y, -a.z);
}
Vector operator*(const Vector& a, double factor) {
  return Vector(a.x * factor, a.y * factor, a.z * factor);
}
Vector operator*(double factor, const Vector& a) {
  return a * factor;
}
Vector operator/(const Vector& a, double divisor) {
  return Vector(a.x / divisor, a.y / divisor, a.z / divisor);
}
bool operator==(const Vector& a, const Vector& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool operator!=(const Vector& a, const Vector& b) {
  return !(a == b);
}

double Dot(const Vector& a, const Vector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector Cross(const Vector& a, const Vector& b) {
  return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double Norm(const Vector& a) {
  return a.Norm();
}
Vector Normalize(const Vector& a) {
  return a.Normalized();
}
double Distance(const Vector& a, const Vector& b) {
  return (a - b).Norm();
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
    std::cout << '\n';
    std::cout << " Axe X " << X << std::endl;
    std::cout << " Axe Y " << Y << std::endl;
    std::cout << " Axe Z " << Z << std::endl;
  }
}

Vector Rotation::Apply(const Vector& v) const {
  return Vector(Dot(X, v), Dot(Y, v), Dot(Z, v));
}
double Rotation::ProjectX(const Vector& v) const {
  return Dot(X, v);
}
double Rotation::ProjectY(const Vector& v) const {
  return Dot(Y, v);
}
double Rotation::ProjectZ(const Vector& v) const {
  return Dot(Z, v);
}

}  // namespace ruvak
