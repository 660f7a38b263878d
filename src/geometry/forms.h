// SPDX-License-Identifier: MIT
// The forms x'Gy of a metric in double, the bound on their rounding error, and
// what the bound lets an answer from them keep. Where it does not hold, the
// general forms (general_forms.h) answer.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "indices.h"

namespace latcalc::detail {

// A symmetric metric: g11, g22, g33 on the diagonal, then g12, g13, g23.
struct metric {
  double g[6];
};

// A form with its size, the sum of the magnitudes of its terms.
struct bounded_form {
  double value, size;
};

// x'gy in double, the size taken with the coefficients' magnitudes m: |g|
// where each coefficient is rounded once, more where a coefficient is a
// difference that may cancel. Products of two indices are exact.
inline bounded_form form(const metric& g, const metric& m, const indices& x, const indices& y) {
  const double x0 = x.h;
  const double x1 = x.k;
  const double x2 = x.l;
  const double y0 = y.h;
  const double y1 = y.k;
  const double y2 = y.l;
  const double p[6] = {x0 * y0, x1 * y1, x2 * y2, x0 * y1 + x1 * y0, x0 * y2 + x2 * y0, x1 * y2 + x2 * y1};
  const auto& [g11, g22, g33, g12, g13, g23] = g.g;
  const auto& [m11, m22, m33, m12, m13, m23] = m.g;
  return {g11 * p[0] + g22 * p[1] + g33 * p[2] + g12 * p[3] + g13 * p[4] + g23 * p[5],
          std::fabs(m11 * p[0]) + std::fabs(m22 * p[1]) + std::fabs(m33 * p[2]) + std::fabs(m12 * p[3]) +
              std::fabs(m13 * p[4]) + std::fabs(m23 * p[5])};
}
inline bounded_form form(const metric& g, const indices& x, const indices& y) { return form(g, g, x, y); }

// A form is within this of its value per unit of its size: each coefficient
// within 6 units of rounding of its magnitude, one for each product and five
// for the sums.
inline constexpr double form_error = 12 * 0x1p-53;

// Positive and in the normal range, where the bound holds; false for NaN.
inline bool in_range(double value) { return value >= 0x1p-1022 && value <= 0x1p1020; }

// d = 1/sqrt(q) is within 1e-12 of itself where q cancelled by less than this
// (half of 512 form errors, with a few units for the root and the quotient).
inline constexpr double spacing_cancellation = 512;
inline bool keeps_spacing_digits(const bounded_form& q) {
  return in_range(q.value) && q.size < spacing_cancellation * q.value;
}

// A cosine M / sqrt(Q1 Q2) from forms that cancelled by at most
// `cancellation` (size over value, and for M size over sqrt(Q1 Q2)); NaN where
// a form left the range.
struct bounded_cosine {
  double cosine, cancellation;
};

inline bounded_cosine cosine_of(const bounded_form& Q1, const bounded_form& Q2, const bounded_form& M) {
  const double root = std::sqrt(Q1.value * Q2.value);
  if (!in_range(Q1.value) || !in_range(Q2.value) || !in_range(root))
    return {std::numeric_limits<double>::quiet_NaN(), 0};
  return {M.value / root, std::max({Q1.size / Q1.value, Q2.size / Q2.value, M.size / root})};
}

// Such a cosine is within 2 cancellation form_error + 2^-52 of itself; the
// angle moves by that over sin(phi), and phi sin(phi) > 1.18 (1 - cos(phi))
// up to a right angle. So where the error is at most 1e-12 (1 - |cos|), acos
// gives the angle within 1e-12 of itself and of a radian.
inline double acos_limit(double cancellation) { return 1 - (2 * cancellation * form_error + 0x1p-52) / 1e-12; }

// Whether acos keeps the angle's digits; false for NaN, which no comparison
// here raises a flag for.
inline bool acos_holds(const bounded_cosine& c) {
  return c.cosine == c.cosine && std::fabs(c.cosine) < acos_limit(c.cancellation);
}

}  // namespace latcalc::detail
