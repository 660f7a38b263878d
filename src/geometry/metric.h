// SPDX-License-Identifier: MIT
// The fast forms of the calculations in double, each with a bound on its
// rounding error, and the switch to the sine for nearly parallel pairs
// (internal to the library).
#pragma once

#include <cmath>
#include <limits>

#include "geometry.h"
#include "precision.h"

namespace latcalc::detail {

// Edges from 2^-96 to 2^96 (about 1e-29 to 8e28 Angstroms) leave every
// product in the fast forms, up to the sixth power of an edge times a product
// of indices, inside the normal range of a double; other cells go to the
// general forms (scaled_metric.h), which take the edges out as powers of two.
inline bool ordinary(double edge) { return edge >= 0x1p-96 && edge <= 0x1p96; }

// The edges that a system reads all ordinary (the others are copies of a).
inline bool ordinary_edges(char system, double a, double b, double c) {
  const system_parameters& p = *parameters_of(system);
  return ordinary(a) && (p.b != setting::free || ordinary(b)) && (p.c != setting::free || ordinary(c));
}

// What a fast form returns where its bound fails and the general form must answer.
inline constexpr double no_fast_answer = std::numeric_limits<double>::quiet_NaN();

inline bool is_zero(const triple& t) { return t.h == 0 && t.k == 0 && t.l == 0; }

// cos = M / sqrt(Q1 Q2), from a mixed form M and the two forms Q1, Q2 of a metric.
inline double cosine_from_forms(double M, double Q1, double Q2) { return M / std::sqrt(Q1 * Q2); }

// Where the cosine is this close to +-1 the inverse cosine has lost digits of
// the angle (or of its supplement): an error e in the cosine moves a small
// angle t by about e / t. The angle is then taken from its sine as well.
inline bool nearly_parallel(double cosine) { return std::fabs(cosine) > 0.999; }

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
// cancelled more, goes to the general forms.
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

}  // namespace latcalc::detail
