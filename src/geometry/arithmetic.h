// SPDX-License-Identifier: MIT
// Arithmetic shared by the three calculations (internal to the library).
#pragma once

#include <cfenv>  // feraiseexcept: a cell that cannot exist is an invalid operation
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "geometry.h"

namespace latcalc::detail {

// Intermediate results are carried in extended precision; every named value
// and every argument of a mathematics function is rounded to double.
using real = long double;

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

// An edge is a length; an angle between two edges lies strictly inside a half
// turn. Both are false for NaN.
inline bool is_length(double edge) { return edge > 0; }
inline bool is_cell_angle(double angle) { return angle > 0 && angle < std::numbers::pi; }

// Three angles, each inside a half turn, enclose a volume when
// 1 - cos^2(alpha) - cos^2(beta) - cos^2(gamma) + 2 cos(alpha) cos(beta) cos(gamma) > 0.
// That is 4 sin(s) sin(s - alpha) sin(s - beta) sin(s - gamma) with
// s = (alpha + beta + gamma) / 2, positive exactly when the three sum to less
// than a full turn and each is less than the sum of the other two; compared
// so, the test needs no trigonometry and keeps its sign in the thinnest cells.
inline bool encloses_volume(double alpha, double beta, double gamma) {
  return alpha + beta + gamma < 2 * std::numbers::pi && alpha < beta + gamma && beta < gamma + alpha &&
         gamma < alpha + beta;
}

// The first of the parameters that `system` leaves free which no cell can have.
inline cell_defect defect_of(double a, double b, double c, double alpha, double beta, double gamma, char system) {
  const bool reads_b = system == orthorhombic || system == monoclinic || system == triclinic;
  const bool reads_c = reads_b || system == tetragonal || system == hexagonal;
  const bool reads_alpha = system == rhombohedral || system == triclinic;
  if (system < cubic || system > triclinic) return cell_defect::none;
  if (!is_length(a)) return cell_defect::edge_a;
  if (reads_b && !is_length(b)) return cell_defect::edge_b;
  if (reads_c && !is_length(c)) return cell_defect::edge_c;
  if (reads_alpha && !is_cell_angle(alpha)) return cell_defect::angle_alpha;
  if (system == monoclinic && !is_cell_angle(beta)) return cell_defect::angle_beta;
  if (system == rhombohedral && !encloses_volume(alpha, alpha, alpha)) return cell_defect::no_volume;
  if (system == triclinic) {
    if (!is_cell_angle(beta)) return cell_defect::angle_beta;
    if (!is_cell_angle(gamma)) return cell_defect::angle_gamma;
    if (!encloses_volume(alpha, beta, gamma)) return cell_defect::no_volume;
  }
  return cell_defect::none;
}

inline bool is_cell(double a, double b, double c, double alpha, double beta, double gamma, char system) {
  return defect_of(a, b, c, alpha, beta, gamma, system) == cell_defect::none;
}

// d from q = 1/d^2: the reciprocal first, then its square root.
inline double spacing_from_1_d2(double q) { return std::sqrt(static_cast<double>(1 / static_cast<real>(q))); }

// sin and cos of one angle, side by side, so that the compiler makes one
// sincos call of them.
struct sine_cosine {
  double sin, cos;
};
inline sine_cosine sin_cos(double x) { return {std::sin(x), std::cos(x)}; }

// cos = M / sqrt(Q1 Q2), from a mixed form M and the two forms Q1, Q2 of a metric.
inline real cosine_from_forms(double M, double Q1, double Q2) {
  return M / real(std::sqrt(static_cast<double>(real(Q1) * Q2)));
}

// The same with the two roots taken apart, cos = M / (sqrt(Q1) sqrt(Q2)).
inline real cosine_from_separate_roots(double M, double Q1, double Q2) {
  return M / (real(std::sqrt(Q1)) * std::sqrt(Q2));
}

// Where the cosine is this close to +-1 the inverse cosine has lost digits of
// the angle (or of its supplement): an error e in the cosine moves a small
// angle t by about e / t. The angle is then taken from its sine as well.
inline bool nearly_parallel(double cosine) { return std::fabs(cosine) > 0.999; }

// Near-parallel triples. For any symmetric metric A,
//   (x'Ax)(y'Ay) - (x'Ay)^2 = n' adj(A) n,  n = x × y,
// so the angle is atan2(sqrt(n' adj(A) n), x'Ay). The cross product of two
// index triples is exact in 64 bits, so the sine part keeps every digit that
// the cosine loses; parallel triples give n = 0 and exactly 0 or pi.

inline triple cross(const triple& x, const triple& y) {
  return {x.k * y.l - x.l * y.k, x.l * y.h - x.h * y.l, x.h * y.k - x.k * y.h};
}

// A symmetric 3x3 metric: g11, g22, g33 on the diagonal, g12, g13, g23 off it.
struct metric {
  real g11, g22, g33, g12, g13, g23;
};

// x' g y. Every product of two indices is exact in a long double, even those
// of two cross products (up to 2^62).
inline real form(const metric& g, const triple& x, const triple& y) {
  return g.g11 * (real(x.h) * y.h) + g.g22 * (real(x.k) * y.k) + g.g33 * (real(x.l) * y.l) +
         g.g12 * (real(x.h) * y.k + real(x.k) * y.h) + g.g13 * (real(x.h) * y.l + real(x.l) * y.h) +
         g.g23 * (real(x.k) * y.l + real(x.l) * y.k);
}

// The direct metric G of a cell, its adjugate adj(G) = V^2 G*, and V^2 itself
// (Giacovazzo et al., Fundamentals of Crystallography, ch. 2: the metric
// tensors). The angles are in radians; the fixed angles of a system are
// passed as the exact right_angle and third_of_turn below.
struct cell_metrics {
  metric direct;
  metric reciprocal_V2;
  real V2;
};

inline constexpr real right_angle = std::numbers::pi_v<real> / 2;
inline constexpr real third_of_turn = 2 * std::numbers::pi_v<real> / 3;

inline cell_metrics metrics_of(real a, real b, real c, real alpha, real beta, real gamma) {
  const real cos_a = std::cos(alpha);
  const real cos_b = std::cos(beta);
  const real cos_g = std::cos(gamma);
  const real sin_a = std::sin(alpha);
  const real sin_b = std::sin(beta);
  const real sin_g = std::sin(gamma);
  // V^2 / (a b c)^2 in the product form that keeps its digits in thin cells.
  const real s = (alpha + beta + gamma) / 2;
  const real W = 4 * std::sin(s) * std::sin(s - alpha) * std::sin(s - beta) * std::sin(s - gamma);
  return {{a * a, b * b, c * c, a * b * cos_g, a * c * cos_b, b * c * cos_a},
          {b * b * c * c * sin_a * sin_a, a * a * c * c * sin_b * sin_b, a * a * b * b * sin_g * sin_g,
           a * b * c * c * (cos_a * cos_b - cos_g), a * b * b * c * (cos_g * cos_a - cos_b),
           a * a * b * c * (cos_b * cos_g - cos_a)},
          a * a * b * b * c * c * W};
}

// A sine part that rounding leaves a hair below zero is zero.
inline real root(real x) { return x > 0 ? std::sqrt(x) : 0; }

// The metrics of the cell that a system's formulas describe, with the angles
// that the system fixes taken exactly.
inline cell_metrics metrics_of_system(char system, real a, real b, real c, real alpha, real beta, real gamma) {
  switch (system) {
    case hexagonal: return metrics_of(a, b, c, right_angle, right_angle, third_of_turn);
    case monoclinic: return metrics_of(a, b, c, right_angle, beta, right_angle);
    case triclinic: return metrics_of(a, b, c, alpha, beta, gamma);
    default: return metrics_of(a, b, c, right_angle, right_angle, right_angle);
  }
}

// Planes live in the reciprocal metric V^2 G*, whose adjugate is V^4 G:
// the common factor V^2 cancels between the two parts. Out of line and cold:
// few pairs come here, and the others keep their registers.
[[gnu::cold, gnu::noinline]] inline double angle_between_planes(char system, double a, double b, double c, double alpha,
                                                                double beta, double gamma, const triple& p,
                                                                const triple& q) {
  const cell_metrics m = metrics_of_system(system, a, b, c, alpha, beta, gamma);
  const triple n = cross(p, q);
  return static_cast<double>(std::atan2(root(m.V2 * form(m.direct, n, n)), form(m.reciprocal_V2, p, q)));
}

// Zone axes live in the direct metric G, whose adjugate is V^2 G*.
[[gnu::cold, gnu::noinline]] inline double angle_between_zones(char system, double a, double b, double c, double alpha,
                                                               double beta, double gamma, const triple& u,
                                                               const triple& v) {
  const cell_metrics m = metrics_of_system(system, a, b, c, alpha, beta, gamma);
  const triple n = cross(u, v);
  return static_cast<double>(std::atan2(root(form(m.reciprocal_V2, n, n)), form(m.direct, u, v)));
}

// In a cubic cell the metric is a^2 times the identity, for planes and for
// directions alike, and the angle needs no cell parameter; the sine part of
// a near-parallel pair is then the integer |p × q|.
inline double cubic_angle(const triple& p, const triple& q) {
  const index Q1 = p.h * p.h + p.k * p.k + p.l * p.l;
  const index Q2 = q.h * q.h + q.k * q.k + q.l * q.l;
  const std::uint64_t Q1Q2 = std::uint64_t(Q1) * std::uint64_t(Q2);
  const index M = p.h * q.h + p.k * q.k + p.l * q.l;
  const double cosine = M / real(std::sqrt(static_cast<double>(real(Q1Q2))));
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  const triple n = cross(p, q);
  const std::uint64_t n2 = std::uint64_t(n.h * n.h) + std::uint64_t(n.k * n.k) + std::uint64_t(n.l * n.l);
  return static_cast<double>(std::atan2(std::sqrt(real(n2)), real(M)));
}

}  // namespace latcalc::detail
