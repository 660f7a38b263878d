// SPDX-License-Identifier: MIT
// The angle between two triples from their forms in a metric of the cell,
// and the metric tensors that serve nearly parallel pairs (internal to the
// library).
#pragma once

#include <cmath>
#include <limits>

#include "cell_angles.h"
#include "geometry.h"
#include "precision.h"

namespace latcalc::detail {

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

// For any symmetric metric A,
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

// x' g y for two index triples, whose products are exact in 64 bits.
inline real index_form(const metric& g, const triple& x, const triple& y) {
  return g.g11 * real(x.h * y.h) + g.g22 * real(x.k * y.k) + g.g33 * real(x.l * y.l) +
         g.g12 * real(x.h * y.k + x.k * y.h) + g.g13 * real(x.h * y.l + x.l * y.h) +
         g.g23 * real(x.k * y.l + x.l * y.k);
}

// A metric in double, for the fast forms below.
struct fast_metric {
  double g11, g22, g33, g12, g13, g23;
};

// A form in double, with the sum of the magnitudes of its terms, which bounds
// its rounding error (a few ulps of that sum).
struct bounded_form {
  double value, size;
};

inline bounded_form fast_form(const fast_metric& g, const triple& x, const triple& y) {
  const double t[] = {g.g11 * double(x.h * y.h),
                      g.g22 * double(x.k * y.k),
                      g.g33 * double(x.l * y.l),
                      g.g12 * double(x.h * y.k + x.k * y.h),
                      g.g13 * double(x.h * y.l + x.l * y.h),
                      g.g23 * double(x.k * y.l + x.l * y.k)};
  return {t[0] + t[1] + t[2] + t[3] + t[4] + t[5],
          std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) + std::fabs(t[3]) + std::fabs(t[4]) + std::fabs(t[5])};
}

// A positive form that cancelled by less than a factor of 1000 keeps twelve
// digits or more in double; one that left the range of normal doubles, or
// cancelled more, is formed again in extended precision.
inline bool keeps_digits(const bounded_form& f) {
  return f.value > 1e-3 * f.size && std::isnormal(f.value) && std::isfinite(f.size);
}

// cos = M / sqrt(Q1 Q2) in double, or NaN where rounding may have cost digits.
inline double fast_cosine(const fast_metric& g, const triple& p, const triple& q) {
  const bounded_form Q1 = fast_form(g, p, p);
  const bounded_form Q2 = fast_form(g, q, q);
  const bounded_form M = fast_form(g, p, q);
  const double root_Q1Q2 = std::sqrt(Q1.value * Q2.value);
  if (!keeps_digits(Q1) || !keeps_digits(Q2) || !std::isnormal(root_Q1Q2) || !(M.size < 1e3 * root_Q1Q2))
    return std::numeric_limits<double>::quiet_NaN();
  return M.value / root_Q1Q2;
}

// The direct metric G of a cell, its adjugate adj(G) = V^2 G*, and V^2 itself
// (Giacovazzo et al., Fundamentals of Crystallography, ch. 2: the metric
// tensors).
struct cell_metrics {
  metric direct;
  metric reciprocal_V2;
  real V2;
};

struct angle {
  real cos, sin;
};

inline cell_metrics metrics_of(real a, real b, real c, angle al, angle be, angle ga, real W) {
  return {{a * a, b * b, c * c, a * b * ga.cos, a * c * be.cos, b * c * al.cos},
          {b * b * c * c * al.sin * al.sin, a * a * c * c * be.sin * be.sin, a * a * b * b * ga.sin * ga.sin,
           a * b * c * c * (al.cos * be.cos - ga.cos), a * b * b * c * (ga.cos * al.cos - be.cos),
           a * a * b * c * (be.cos * ga.cos - al.cos)},
          a * a * b * b * c * c * W};
}

// A sine part that rounding leaves a hair below zero is zero.
inline real root(real x) { return x > 0 ? std::sqrt(x) : 0; }

// One angle of the cell that a system's formulas describe: a free angle as
// given, a fixed one exactly.
inline angle angle_of(setting s, double given, double alpha) {
  switch (s) {
    case setting::right_angle: return {0, 1};
    case setting::third_of_turn: return {-0.5L, std::sqrt(3.0L) / 2};
    case setting::as_alpha: return {std::cos(alpha), std::sin(alpha)};
    default: return {std::cos(given), std::sin(given)};
  }
}

inline cell_metrics metrics_of_system(char system, double a, double b, double c, double alpha, double beta,
                                      double gamma) {
  const system_parameters& p = *parameters_of(system);
  const angle al = angle_of(p.alpha, alpha, alpha);
  const angle be = angle_of(p.beta, beta, alpha);
  const angle ga = angle_of(p.gamma, gamma, alpha);
  // V^2 / (a b c)^2: for oblique cells in the product form, which keeps its
  // digits in thin cells; with two right angles sin^2 of the third.
  real W = 1;
  if (p.alpha == setting::free) {
    W = volume_factor(
        margins_of(alpha, p.beta == setting::free ? beta : alpha, p.gamma == setting::free ? gamma : alpha));
  } else {
    W = be.sin * be.sin * ga.sin * ga.sin;
  }
  return metrics_of(a, b, c, al, be, ga, W);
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

}  // namespace latcalc::detail
