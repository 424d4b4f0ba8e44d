#pragma once
// Three-component vectors (positions in Angstrom, unit directions) and the rotation frames
// that map the laboratory frame onto the frame fixed by the orientation keywords.

#include <cmath>
#include <iosfwd>

namespace ruvak {

struct Vector {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vector() = default;
  constexpr Vector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  // Square root of x^2 + y^2 + z^2.
  double Norm() const { return std::sqrt(x * x + y * y + z * z); }
  // This vector scaled to unit length; a zero vector stays zero (no NaN).
  Vector Normalized() const {
    const double norm = Norm();
    if (norm == 0.0) return *this;
    const double inverse = 1.0 / norm;
    return Vector(x * inverse, y * inverse, z * inverse);
  }
  // Scales this vector to unit length in place (a zero vector stays zero).
  Vector& Normalize() { return *this = Normalized(); }

  Vector& operator+=(const Vector& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
  }
  Vector& operator-=(const Vector& other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
  }
  Vector& operator*=(double factor) {
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
  }
  Vector& operator/=(double divisor) {
    x /= divisor;
    y /= divisor;
    z /= divisor;
    return *this;
  }
};

// The value of a position not yet set, and the forbidden value of a direction.
inline constexpr Vector NullVector{0.0, 0.0, 0.0};
// The direction of a newly built particle.
inline constexpr Vector UnitX{1.0, 0.0, 0.0};

// The small operations are inline: the transport makes them at every step of every
// particle.
inline Vector operator+(const Vector& a, const Vector& b) {
  return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector operator-(const Vector& a, const Vector& b) {
  return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector operator-(const Vector& a) {
  return Vector(-a.x, -a.y, -a.z);
}
inline Vector operator*(const Vector& a, double factor) {
  return Vector(a.x * factor, a.y * factor, a.z * factor);
}
inline Vector operator*(double factor, const Vector& a) {
  return a * factor;
}
inline Vector operator/(const Vector& a, double divisor) {
  return Vector(a.x / divisor, a.y / divisor, a.z / divisor);
}
// Exact equality of all three components.
inline bool operator==(const Vector& a, const Vector& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const Vector& a, const Vector& b) {
  return !(a == b);
}

inline double Dot(const Vector& a, const Vector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Cross(const Vector& a, const Vector& b);
inline double Norm(const Vector& a) {
  return a.Norm();
}
// a scaled to unit length; a zero vector is returned unchanged.
inline Vector Normalize(const Vector& a) {
  return a.Normalized();
}
// Distance between two points.
inline double Distance(const Vector& a, const Vector& b) {
  return (a - b).Norm();
}
// Measure of the list sort and minimum search: distance from a stored point to *point.
double DistanceTo(const Vector& element, const Vector* point);

// "( x, y, z )" with every number in a field of 9 characters at the stream's precision;
// no line end.
std::ostream& operator<<(std::ostream& out, const Vector& v);
// Three whitespace-separated numbers, x then y then z.
std::istream& operator>>(std::istream& in, Vector& v);

// A frame of three rows. Not necessarily orthonormal: the rows are what the construction
// made of them.
struct Rotation {
  Vector X{1.0, 0.0, 0.0};
  Vector Y{0.0, 1.0, 0.0};
  Vector Z{0.0, 0.0, 1.0};

  // The identity rows (1,0,0), (0,1,0), (0,0,1).
  constexpr Rotation() = default;
  // A frame with the three rows given.
  constexpr Rotation(const Vector& x, const Vector& y, const Vector& z) : X(x), Y(y), Z(z) {}
  // The frame of the orientation keywords: first axis along A, second along B, then
  // turned by the cut angles alpha and beta (degrees). The third row ends in -cos(alpha)
  // times A x B, so the frame is left-handed when A and B are orthonormal. With verbose
  // non-zero the three axes are printed on standard output.
  Rotation(const Vector& A, const Vector& B, double alpha, double beta, int verbose);

  // Coordinates of v along the three rows: (X.v, Y.v, Z.v).
  Vector Apply(const Vector& v) const { return Vector(Dot(X, v), Dot(Y, v), Dot(Z, v)); }
  // X.v: the depth of a point.
  double ProjectX(const Vector& v) const { return Dot(X, v); }
  double ProjectY(const Vector& v) const { return Dot(Y, v); }
  double ProjectZ(const Vector& v) const { return Dot(Z, v); }
};

}  // namespace ruvak
