// SPDX-License-Identifier: MIT
// Number types and exact-arithmetic helpers shared by the calculations
// (internal to the library).
#pragma once

#include <cfenv>  // feraiseexcept: a cell that cannot exist is an invalid operation
#include <cmath>
#include <cstdint>
#include <limits>

namespace latcalc::detail {

// Index expressions are formed in 64 bits: no sum or product of 16-bit
// indices wraps (the cubic product of two sums of squares, which can exceed
// the signed range, is formed unsigned).
using index = std::int64_t;

struct triple {
  index h, k, l;
};

inline double no_formula() { return std::numeric_limits<double>::quiet_NaN(); }

// A cell that cannot exist has no spacing and no angle, whatever the indices.
inline double no_cell() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<double>::quiet_NaN();
}

// The spacing of the plane (0 0 0) is 1/0, and a zero triple makes no angle
// (0/0); the flags are raised as the arithmetic would, but by name, so that
// the same happens on every machine.
inline double no_plane_spacing() {
  std::feraiseexcept(FE_DIVBYZERO);
  return std::numeric_limits<double>::infinity();
}
inline double no_direction() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<double>::quiet_NaN();
}

// A double-double: the unevaluated sum hi + lo, |lo| <= ulp(hi) / 2, about 106
// significant bits from double operations alone, so that the same bits come
// out on every machine (Dekker 1971; Shewchuk 1997 for the sums).
struct dd {
  double hi, lo;
};

// a + b exactly, whatever their magnitudes.
inline dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// x y exactly, the error of the rounded product through fma.
inline dd two_prod(double x, double y) {
  const double p = x * y;
  return {p, std::fma(x, y, -p)};
}

inline dd operator+(dd x, double y) {
  const dd s = two_sum(x.hi, y);
  return two_sum(s.hi, s.lo + x.lo);
}
inline dd operator-(dd x, double y) { return x + -y; }

// x y to about 106 bits: the product of the high parts is exact through fma.
inline dd operator*(dd x, double y) {
  const dd p = two_prod(x.hi, y);
  return two_sum(p.hi, p.lo + x.lo * y);
}

inline dd operator+(dd x, dd y) {
  const dd s = two_sum(x.hi, y.hi);
  return two_sum(s.hi, s.lo + (x.lo + y.lo));
}
inline dd operator-(dd x) { return {-x.hi, -x.lo}; }
inline dd operator-(dd x, dd y) { return x + -y; }
inline dd operator*(dd x, dd y) {
  const dd p = two_prod(x.hi, y.hi);
  return two_sum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}
// One Newton step on the double quotient.
inline dd operator/(dd x, dd y) {
  const double q = x.hi / y.hi;
  const dd r = x - y * q;
  return two_sum(q, r.hi / y.hi);
}
inline dd sqrt(dd x) {
  if (!(x.hi > 0)) return {x.hi == 0 ? 0.0 : std::sqrt(x.hi), 0};
  const double r = std::sqrt(x.hi);
  return two_sum(r, (x - dd{r, 0} * r).hi / (2 * r));
}
// A 64-bit integer exactly.
inline dd exact(std::int64_t n) {
  const double hi = static_cast<double>(n);
  return {hi, static_cast<double>(n - static_cast<std::int64_t>(hi))};
}

// Constants to 106 bits.
inline constexpr dd pi_dd{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
inline constexpr dd half_pi_dd{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr dd two_pi_dd{0x1.921fb54442d18p+2, 0x1.1a62633145c07p-52};
inline constexpr dd third_of_turn_dd{0x1.0c152382d7366p+1, -0x1.ee6913347c2a6p-53};  // 2 pi / 3
inline constexpr dd radians_per_degree_dd{0x1.1df46a2529d39p-6, 0x1.5c1d8becdd291p-62};
inline constexpr dd degrees_per_radian_dd{0x1.ca5dc1a63c1f8p+5, -0x1.1e7ab456405f9p-49};

struct sine_cosine_dd {
  dd sin, cos;
};

// sin and cos of x, |x| <= pi/4, to about 106 bits: the Taylor series.
inline sine_cosine_dd sin_cos_series(const dd& x) {
  const dd x2 = x * x;
  dd term = x;
  dd s = x;
  dd c{1, 0};
  dd even{1, 0};
  for (int n = 1; n <= 14; ++n) {  // (pi/4)^29 / 29! is below 2^-110
    even = -(even * x2) / dd{double((2 * n - 1) * (2 * n)), 0};
    c = c + even;
    term = -(term * x2) / dd{double((2 * n) * (2 * n + 1)), 0};
    s = s + term;
  }
  return {s, c};
}

// sin and cos of (x + quarter turns), from those of x.
inline sine_cosine_dd turned(const sine_cosine_dd& x, double quarter_turns) {
  const auto [s, c] = x;
  switch (static_cast<int>(std::fmod(quarter_turns, 4.0) + 4) % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

// sin and cos of an angle in degrees, to about 106 bits. The angle is
// reduced by quarter turns in degrees, which is exact, and the remainder of
// at most 45 degrees goes to the series.
inline sine_cosine_dd sin_cos_degrees(double degrees) {
  const double turns = std::nearbyint(degrees / 90);
  const dd r = dd{degrees, 0} - turns * 90.0;  // exact for |degrees| below 2^40
  return turned(sin_cos_series(radians_per_degree_dd * r.hi + radians_per_degree_dd * r.lo), turns);
}

// The same for an angle in radians of at most a few turns, reduced by quarter
// turns of the 106-bit pi.
inline sine_cosine_dd sin_cos_radians(const dd& radians) {
  const double turns = std::nearbyint(radians.hi / half_pi_dd.hi);
  return turned(sin_cos_series(radians - half_pi_dd * turns), turns);
}

// d from q = 1/d^2: the reciprocal first, then its square root.
inline double spacing_from_1_d2(double q) { return std::sqrt(1 / q); }

// sin and cos of one angle, side by side, so that the compiler makes one
// sincos call of them.
struct sine_cosine {
  double sin, cos;
};
inline sine_cosine sin_cos(double x) { return {std::sin(x), std::cos(x)}; }

// sin^2 and cos of one angle. Away from 0 and pi, where 1 - cos does not
// cancel, sin^2 = (1 - cos)(1 + cos) keeps every digit and spares the sine.
struct sine2_cosine {
  double sin2, cos;
};
inline sine2_cosine sin2_cos(double x) {
  const double c = std::cos(x);
  if (std::fabs(c) <= 0.875) return {(1 - c) * (1 + c), c};
  return {std::pow(std::sin(x), 2.0), c};
}

}  // namespace latcalc::detail
