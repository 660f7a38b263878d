// SPDX-License-Identifier: MIT
// A reference of higher precision for the tests: double-double numbers (about
// 106 significant bits, from double operations and fma alone, so the same on
// every machine), their trigonometry by series, and the lattice geometry in
// Cartesian coordinates: the basis and its reciprocal, d = 1 / |h a* + k b* + l c*|,
// and the angle between two vectors as atan2(|x × y|, x . y). It shares no
// formula with the library.
#pragma once

#include <cmath>
#include <cstdint>

namespace reference {

struct dd {
  double hi = 0, lo = 0;
  dd() = default;
  dd(double x) : hi(x) {}  // NOLINT(google-explicit-constructor): a double is a double-double
  dd(double h, double l) : hi(h), lo(l) {}
};

inline dd quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
inline dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
inline dd two_prod(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

inline dd operator+(dd a, dd b) {
  dd s = two_sum(a.hi, b.hi);
  const dd t = two_sum(a.lo, b.lo);
  s = quick_two_sum(s.hi, s.lo + t.hi);
  return quick_two_sum(s.hi, s.lo + t.lo);
}
inline dd operator-(dd a) { return {-a.hi, -a.lo}; }
inline dd operator-(dd a, dd b) { return a + -b; }
inline dd operator*(dd a, dd b) {
  dd p = two_prod(a.hi, b.hi);
  return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
inline dd operator/(dd a, dd b) {
  const double q1 = a.hi / b.hi;
  dd r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return quick_two_sum(q1, q2) + q3;
}
inline bool operator<(dd a, dd b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

inline dd sqrt(dd a) {
  if (a.hi <= 0) return 0;
  const dd x = std::sqrt(a.hi);
  return x + (a - x * x) / (x * 2.0);
}

inline const dd pi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
inline const dd half_pi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// sin and cos of |r| <= pi/4 by their series.
inline void sin_cos_series(dd r, dd& s, dd& c) {
  const dd r2 = r * r;
  dd term = r;
  s = r;
  for (int n = 1; n < 30; ++n) {
    term = -(term * r2) / double((2 * n) * (2 * n + 1));
    s = s + term;
  }
  term = 1.0;
  c = 1.0;
  for (int n = 1; n < 30; ++n) {
    term = -(term * r2) / double((2 * n - 1) * (2 * n));
    c = c + term;
  }
}

inline void sin_cos(dd x, dd& s, dd& c) {
  const double k = std::nearbyint(x.hi / half_pi.hi);
  dd sr, cr;
  sin_cos_series(x - half_pi * k, sr, cr);
  switch (((static_cast<long>(k) % 4) + 4) % 4) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
  }
}
inline dd sin(dd x) {
  dd s, c;
  sin_cos(x, s, c);
  return s;
}
inline dd cos(dd x) {
  dd s, c;
  sin_cos(x, s, c);
  return c;
}

// Two Newton steps from the double atan2, each of which doubles the digits.
inline dd atan2(dd y, dd x) {
  dd t = std::atan2(y.hi, x.hi);
  for (int i = 0; i < 2; ++i) {
    dd s, c;
    sin_cos(t, s, c);
    t = t + (y * c - x * s) / (x * c + y * s);
  }
  return t;
}

inline dd radians(double degrees) { return dd(degrees) * pi / 180.0; }
inline dd degrees(dd radians) { return radians * 180.0 / pi; }

struct vec {
  dd x, y, z;
};
inline vec operator+(vec p, vec q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
inline vec operator*(dd s, vec p) { return {s * p.x, s * p.y, s * p.z}; }
inline dd dot(vec p, vec q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
inline vec cross(vec p, vec q) { return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x}; }
inline dd angle(vec p, vec q) { return atan2(sqrt(dot(cross(p, q), cross(p, q))), dot(p, q)); }

// A cell in Cartesian coordinates: a along x, b in the xy plane.
struct lattice {
  vec a, b, c;     // the basis
  vec as, bs, cs;  // its reciprocal
};

// Edges in Angstroms, angles in radians (held to 106 bits).
inline lattice lattice_of(dd a, dd b, dd c, dd alpha, dd beta, dd gamma) {
  const dd ca = cos(alpha), cb = cos(beta), cg = cos(gamma), sg = sin(gamma);
  const dd cy = (ca - cb * cg) / sg;
  lattice L;
  L.a = {a, 0.0, 0.0};
  L.b = {b * cg, b * sg, 0.0};
  L.c = {c * cb, c * cy, c * sqrt(dd(1.0) - cb * cb - cy * cy)};
  const dd V = dot(L.a, cross(L.b, L.c));
  L.as = (dd(1.0) / V) * cross(L.b, L.c);
  L.bs = (dd(1.0) / V) * cross(L.c, L.a);
  L.cs = (dd(1.0) / V) * cross(L.a, L.b);
  return L;
}

inline vec plane(const lattice& L, long h, long k, long l) {
  return (dd(double(h)) * L.as) + (dd(double(k)) * L.bs) + (dd(double(l)) * L.cs);
}
inline vec direction(const lattice& L, long u, long v, long w) {
  return (dd(double(u)) * L.a) + (dd(double(v)) * L.b) + (dd(double(w)) * L.c);
}
inline dd spacing(const lattice& L, long h, long k, long l) {
  const vec g = plane(L, h, k, l);
  return dd(1.0) / sqrt(dot(g, g));
}

}  // namespace reference
