// Arithmetic shared by the three calculations (internal to the library).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace latcalc::detail {

// Intermediate results are carried in extended precision; every named value
// and every argument of a mathematics function is rounded to double.
using real = long double;

// Index expressions are formed in 64 bits: no sum or product of 16-bit
// indices wraps (the cubic product of two sums of squares, which can exceed
// the signed range, is formed unsigned).
using index = std::int64_t;

inline double no_formula() { return std::numeric_limits<double>::quiet_NaN(); }

// d from q = 1/d^2: the reciprocal first, then its square root.
inline double spacing_from_1_d2(double q) { return std::sqrt(static_cast<double>(1 / static_cast<real>(q))); }

inline bool is_zero(index h, index k, index l) { return h == 0 && k == 0 && l == 0; }

// Two non-zero proportional triples are parallel planes (or directions) in
// every cell; decided exactly, from the indices alone.
inline bool proportional(index h1, index k1, index l1, index h2, index k2, index l2) {
  return !is_zero(h1, k1, l1) && !is_zero(h2, k2, l2) && k1 * l2 == l1 * k2 && l1 * h2 == h1 * l2 && h1 * k2 == k1 * h2;
}

// A squared length (or reciprocal one) that a real cell can give.
inline bool is_sound(double form) { return std::isfinite(form) && form > 0; }

// The angle whose cosine is formed by the caller. Rounding can carry the
// cosine of parallel directions a few units past +-1, which would print a
// small angle instead of 0 or raise a domain fault; so parallel triples in a
// sound cell take exactly +-1, and an excess of at most 1e-12 is clamped.
// A larger excess comes from a cell that cannot exist and stays a fault.
inline double angle_from_cosine(real cosine, bool parallel_in_sound_cell) {
  double x = static_cast<double>(cosine);
  const double excess = std::fabs(x) - 1;
  if (parallel_in_sound_cell || (std::isgreater(excess, 0.0) && std::islessequal(excess, 1e-12)))
    x = std::copysign(1.0, x);
  return std::acos(x);
}

// The angle from a mixed form M and the two forms Q1, Q2 of a metric:
// cos = M / sqrt(Q1 Q2).
inline double angle_from_forms(double M, double Q1, double Q2, bool proportional_triples) {
  return angle_from_cosine(M / real(std::sqrt(static_cast<double>(real(Q1) * Q2))),
                           proportional_triples && is_sound(Q1) && is_sound(Q2));
}

// The same with the two roots taken apart, cos = M / (sqrt(Q1) sqrt(Q2)): one
// negative form is then a fault even when the other is negative too.
inline double angle_from_separate_roots(double M, double Q1, double Q2, bool proportional_triples) {
  return angle_from_cosine(M / (real(std::sqrt(Q1)) * std::sqrt(Q2)),
                           proportional_triples && is_sound(Q1) && is_sound(Q2));
}

// In a cubic cell the metric is a^2 times the identity, for planes and for
// directions alike, and the angle needs no cell parameter.
inline double cubic_angle(index h1, index k1, index l1, index h2, index k2, index l2) {
  const index Q1 = h1 * h1 + k1 * k1 + l1 * l1;
  const index Q2 = h2 * h2 + k2 * k2 + l2 * l2;
  const std::uint64_t Q1Q2 = std::uint64_t(Q1) * std::uint64_t(Q2);
  const index M = h1 * h2 + k1 * k2 + l1 * l2;
  return angle_from_cosine(M / real(std::sqrt(static_cast<double>(real(Q1Q2)))), proportional(h1, k1, l1, h2, k2, l2));
}

}  // namespace latcalc::detail
