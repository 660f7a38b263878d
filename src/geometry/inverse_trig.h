// SPDX-License-Identifier: MIT
// The inverse cosine and the arctangent of two lengths, of the library's own,
// so that no answer depends on the C library's rounding, and so that a loop
// over many angles runs in vector registers: each is written without
// branches, with the same operations in the same order for every argument.
//
// Both reduce to one odd polynomial on a short interval (the reductions of
// Hart et al., Computer Approximations, 1968): asin(s) = s + s z P(z) with
// z = s^2 <= 1/4, and atan(u) = u + u z Q(z) with z = u^2 <= tan^2(pi/8).
// P and Q are Chebyshev fits of degree 12 and 10, whose error as rounded to
// double is below 2.2e-17 and 4.5e-17 (so below 0.05 units in the last place
// of the answer, as z P and z Q are below 0.046 and 0.057). With each
// operation rounded once:
//   arccos(x), |x| <= 1:   within 3 * 2^-53 of acos(x), relative;
//   arccos_in_degrees(x):  within 3 * 2^-53 of acos(x) in degrees, relative;
//   arctan2(y, x), finite: within 8 * 2^-53 of atan2(y, x), relative;
//   arctan2_in_degrees(y, x): within 8 * 2^-53 of atan2(y, x) in degrees.
// The bounds are met on the whole domain: tests/inverse_trig_test.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "double_double.h"

namespace latcalc::detail {

inline constexpr double half_pi_hi = half_pi_dd.hi;
inline constexpr double half_pi_lo = half_pi_dd.lo;
inline constexpr double tan_eighth_pi = 0x1.a827999fcef32p-2;  // sqrt(2) - 1

// Both series by Estrin's scheme, pairs of terms and then pairs of pairs, so
// that the chain of dependent operations is four multiply-adds long.
// (asin(sqrt z) - sqrt z) / z^(3/2), for 0 <= z <= 1/4.
inline double asin_series(double z) {
  constexpr double c[13] = {0x1.5555555555556p-3, 0x1.3333333332ecap-4, 0x1.6db6db6e31f13p-5, 0x1.f1c71c1db0623p-6,
                            0x1.6e8bb1c8209a2p-6, 0x1.1c4d35cf95421p-6, 0x1.c9cf07674736ap-7, 0x1.782651caa6547p-7,
                            0x1.52420b04b37bep-7, 0x1.65a9c4dfcf8b2p-8, 0x1.1d189408314eep-6, -0x1.e6aaa8a0a04ccp-7,
                            0x1.d72b2bc8155f8p-6};
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double low = (c[0] + c[1] * z) + (c[2] + c[3] * z) * z2;
  const double middle = (c[4] + c[5] * z) + (c[6] + c[7] * z) * z2;
  const double high = (c[8] + c[9] * z) + (c[10] + c[11] * z) * z2;
  return (low + middle * z4) + (high + c[12] * z4) * (z4 * z4);
}

// (atan(sqrt z) - sqrt z) / z^(3/2), for 0 <= z <= tan^2(pi/8).
inline double atan_series(double z) {
  constexpr double c[11] = {-0x1.5555555555555p-2, 0x1.999999999934cp-3, -0x1.2492492436201p-3, 0x1.c71c71853d7fap-4,
                            -0x1.745d0b28a7e37p-4, 0x1.3b1263064f6b9p-4, -0x1.10fa77b1a6d57p-4, 0x1.dfe6497e96323p-5,
                            -0x1.a0999c632b6edp-5, 0x1.4162c02b1dda3p-5, -0x1.3a31b1c0fd3b7p-6};
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double low = (c[0] + c[1] * z) + (c[2] + c[3] * z) * z2;
  const double middle = (c[4] + c[5] * z) + (c[6] + c[7] * z) * z2;
  const double high = (c[8] + c[9] * z) + c[10] * z2;
  return (low + middle * z4) + high * (z4 * z4);
}

// The argument of asin that acos(x) reduces to: x itself for |x| <= 1/2,
// and beyond, s = sqrt(z) with z = (1 - |x|) / 2 exact.
struct asin_argument {
  double s, z;
  bool near_end;
};
inline asin_argument asin_argument_of(double x) {
  const double ax = std::fabs(x);
  const bool near_end = ax > 0.5;
  const double z = near_end ? (1 - ax) * 0.5 : x * x;
  const double root = std::sqrt(z);  // taken either way, so that a loop has no branch
  return {near_end ? root : x, z, near_end};
}

// acos(x) for |x| <= 1: pi/2 - asin(x) for |x| <= 1/2, and beyond,
// 2 asin(s) or pi - 2 asin(s).
inline double arccos(double x) {
  const auto [s, z, near_end] = asin_argument_of(x);
  const double r = s * z * asin_series(z);
  const double middle = half_pi_hi - (x - (half_pi_lo - r));
  const double right = 2 * (s + r);
  const double left = 2 * (half_pi_hi - (s + (r - half_pi_lo)));
  return near_end ? (x > 0 ? right : left) : middle;
}

// acos(x) in degrees: with the same reduction, acos(x) = b + t + t z P(z)
// for b = pi/2, 0 or pi and t = -x, 2s or -2s, so the degrees are
// 180 b / pi + K t + K t z P(z), with K = 180 / pi as a pair. Only the
// series' term waits for the series: a chain half as long as that of the
// degrees of arccos(x), and fewer operations.
inline double arccos_in_degrees(double x) {
  constexpr dd K = degrees_per_radian_dd;
  const auto [s, z, near_end] = asin_argument_of(x);
  const double t = near_end ? std::copysign(2 * s, x) : -x;
  const double b = 90 - std::copysign(near_end ? 90.0 : 0.0, x);
  const double Kt = K.hi * t;
  // K's low part is below a tenth of a unit of b = 90 beside t = -x, and is
  // left out there, so that a t far below the normal range makes no product
  // below it, whose arithmetic is slow.
  const double low = K.lo * (near_end ? t : 0.0);
  return b + (Kt + (low + (Kt * z) * asin_series(z)));
}

// atan(t) for 0 <= t <= 1: beyond tan(pi/8), pi/4 + atan((t - 1) / (t + 1)).
inline double arctan_of_ratio(double t) {
  const bool upper = t > tan_eighth_pi;
  const double u = upper ? (t - 1) / (t + 1) : t;
  // Below 2^-30, u + r is u: the series is taken of 0 there, which makes r
  // exactly 0, rather than of powers of u far below the normal range, whose
  // arithmetic is slow. The choice is a product with 0 or 1, before the
  // square, which vector lanes would otherwise take of every u.
  const double v = u * (t < 0x1p-30 ? 0.0 : 1.0);
  const double z = v * v;
  const double r = u * z * atan_series(z);
  return upper ? half_pi_hi / 2 + (u + (r + half_pi_lo / 2)) : u + r;
}

// atan2(y, x) for finite y and x, from -pi to pi, with the signs of zeros
// as atan2's: the ratio of the smaller to the larger magnitude, then the octant.
inline double arctan2(double y, double x) {
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  const bool steep = ay > ax;
  // The smaller over the larger; 0 where both are 0, as the divisor is then
  // the least subnormal, and otherwise the larger itself.
  const double t = std::min(ax, ay) / std::max(std::max(ax, ay), std::numeric_limits<double>::denorm_min());
  const double r = arctan_of_ratio(t);
  const double first_quadrant = steep ? half_pi_hi - (r - half_pi_lo) : r;
  const bool leftward = std::copysign(1.0, x) < 0;  // signbit, in a form that vector lanes take
  const double angle = leftward ? pi_dd.hi - (first_quadrant - pi_dd.lo) : first_quadrant;
  return std::copysign(angle, y);
}

// atan2(y, x) in degrees, with the same reduction, taken as one quotient:
// with t = m / M the smaller over the larger magnitude, (t - 1) / (t + 1) is
// (m - M) / (m + M). The first quadrant's angle is b + u + u z Q(z) for
// b = 0 or pi/4, and the octant's turns leave it b' + w + w z Q(z) with
// w = u or -u, so the degrees are 180 b' / pi + K w + K w z Q(z), with
// K = 180 / pi as a pair, as in arccos_in_degrees.
inline double arctan2_in_degrees(double y, double x) {
  constexpr dd K = degrees_per_radian_dd;
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  const bool steep = ay > ax;
  const double smaller = std::min(ax, ay);
  // 0 over the least subnormal where both are 0.
  const double larger = std::max(std::max(ax, ay), std::numeric_limits<double>::denorm_min());
  const bool upper = smaller > tan_eighth_pi * larger;
  const double u = (upper ? smaller - larger : smaller) / (upper ? smaller + larger : larger);
  const double v = u * (std::fabs(u) < 0x1p-30 ? 0.0 : 1.0);  // as in arctan_of_ratio
  const double z = v * v;
  const bool leftward = std::copysign(1.0, x) < 0;
  const double first_quadrant = steep ? 90 - (upper ? 45.0 : 0.0) : (upper ? 45.0 : 0.0);
  const double b = leftward ? 180 - first_quadrant : first_quadrant;
  const double w = steep != leftward ? -u : u;
  const double Kw = K.hi * w;
  // Below 2^-900, K's low part would make a product below the normal range,
  // whose arithmetic is slow; without it K w is still within a unit.
  const double low = K.lo * (std::fabs(u) < 0x1p-900 ? 0.0 : w);
  return std::copysign(b + (Kw + (low + (Kw * z) * atan_series(z))), y);
}

}  // namespace latcalc::detail
