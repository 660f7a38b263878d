// SPDX-License-Identifier: MIT
// The metrics of the design functions' fast forms: in double, from angles in
// radians, for edges whose products stay in the normal range.
#pragma once

#include <cmath>

#include "forms.h"
#include "geometry.h"
#include "indices.h"
#include "triples.h"

namespace latcalc::detail {

// The edges that a system reads all ordinary (the others are copies of a).
inline bool ordinary_edges(char system, double a, double b, double c) {
  const system_parameters& p = *parameters_of(system);
  return ordinary(a) && (p.b != setting::free || ordinary(b)) && (p.c != setting::free || ordinary(c));
}

// sin and cos of one angle by the C library, side by side, so that the
// compiler makes one sincos call of them (the library's own, to 106 bits,
// is sin_cos in double_double.h).
struct sine_cosine {
  double sin, cos;
};
inline sine_cosine c_library_sin_cos(double x) { return {std::sin(x), std::cos(x)}; }

// sin^2 and cos of one angle. Away from 0 and pi, where 1 - cos does not
// cancel, sin^2 = (1 - cos)(1 + cos) keeps every digit and spares the sine.
struct sine2_cosine {
  double sin2, cos;
};
// Out of line, so that the compiler does not take every cosine with its sine.
[[gnu::noinline]] inline double sin2(double x) { return std::pow(std::sin(x), 2.0); }
inline sine2_cosine sin2_cos(double x) {
  const double c = std::cos(x);
  if (std::fabs(c) <= 0.875) return {(1 - c) * (1 + c), c};
  return {sin2(x), c};
}

// The metrics of an oblique cell in double: G, the direct one, and
// S = V^2 G* = adj(G), the reciprocal one times V^2, so that adj(S) = V^2 G;
// with the magnitudes of S's coefficients for the bound of its forms, those
// of the two products where a coefficient is a difference that cancels.
struct reciprocal_metrics {
  metric S, magnitude;
  double V2;
};

// The angles that a system fixes, exactly.
inline constexpr sine2_cosine right_angle{1, 0};
inline constexpr sine2_cosine third_of_turn{0.75, -0.5};

// Below this W = V^2 / (a b c)^2, as the triclinic cell writes it, has lost
// more than two digits to cancellation: V^2 is not used.
inline constexpr double thin_cell = 1.0 / 64;

// Unique axis b; beta is the angle between a and c. S = a^2 b^2 c^2 sin^2(beta) G*.
struct monoclinic_cell {
  double a, b, c;
  sine2_cosine beta;
  monoclinic_cell(double a, double b, double c, double beta) : a(a), b(b), c(c), beta(sin2_cos(beta)) {}
  bool thin() const { return false; }
  // The most any form of G or S can cancel: both pair a and c through
  // cos(beta) times the root of their diagonal terms, so size over value is
  // at most (1 + |cos(beta)|) / (1 - |cos(beta)|), and M's size at most that
  // times sqrt(Q1 Q2) (Cauchy-Schwarz in the metric of magnitudes).
  double cancellation() const { return (1 + std::fabs(beta.cos)) / (1 - std::fabs(beta.cos)); }
  metric direct() const { return {{a * a, b * b, c * c, 0, a * c * beta.cos, 0}}; }
  reciprocal_metrics reciprocal() const {
    const metric S{
        {b * b * (c * c), beta.sin2 * (a * a) * (c * c), a * a * (b * b), 0, -beta.cos * a * (b * b) * c, 0}};
    return {S, S, beta.sin2 * (a * a) * (b * b) * (c * c)};
  }
};

// S11 = b^2 c^2 sin^2(alpha), S12 = a b c^2 (cos(alpha) cos(beta) - cos(gamma)),
// and so on; W = 1 - cos^2(alpha) - cos^2(beta) - cos^2(gamma)
// + 2 cos(alpha) cos(beta) cos(gamma) as it is written, which cancels in thin cells.
struct triclinic_cell {
  double a, b, c;
  sine2_cosine alpha, beta, gamma;
  double W;
  triclinic_cell(double a, double b, double c, const sine2_cosine& alpha, const sine2_cosine& beta,
                 const sine2_cosine& gamma)
      : a(a), b(b), c(c), alpha(alpha), beta(beta), gamma(gamma) {
    W = 1 - alpha.cos * alpha.cos - beta.cos * beta.cos - gamma.cos * gamma.cos + 2 * alpha.cos * beta.cos * gamma.cos;
  }
  triclinic_cell(double a, double b, double c, double alpha, double beta, double gamma)
      : triclinic_cell(a, b, c, sin2_cos(alpha), sin2_cos(beta), sin2_cos(gamma)) {}
  bool thin() const { return W < thin_cell; }
  metric direct() const { return {{a * a, b * b, c * c, a * b * gamma.cos, a * c * beta.cos, b * c * alpha.cos}}; }
  reciprocal_metrics reciprocal() const {
    const double ca = alpha.cos;
    const double cb = beta.cos;
    const double cg = gamma.cos;
    const double e[6] = {b * b * c * c, a * a * c * c, a * a * b * b, a * b * c * c, a * b * b * c, a * a * b * c};
    const metric S{{e[0] * alpha.sin2, e[1] * beta.sin2, e[2] * gamma.sin2, e[3] * (ca * cb - cg),
                    e[4] * (cg * ca - cb), e[5] * (cb * cg - ca)}};
    const metric magnitude{{S.g[0], S.g[1], S.g[2], e[3] * (std::fabs(ca * cb) + std::fabs(cg)),
                            e[4] * (std::fabs(cg * ca) + std::fabs(cb)), e[5] * (std::fabs(cb * cg) + std::fabs(ca))}};
    const double V2 = W * (a * a) * (b * b) * (c * c);
    // Where no coefficient is below half its magnitude, its error is within
    // the bound on S's own: the forms take the cheaper sizes of S.
    const bool cancels = std::fabs(S.g[3]) < magnitude.g[3] / 2 || std::fabs(S.g[4]) < magnitude.g[4] / 2 ||
                         std::fabs(S.g[5]) < magnitude.g[5] / 2;
    return {S, cancels ? magnitude : S, V2};
  }
};

// The angle between two planes (in S, whose adjugate is V^2 G) or two zone
// axes (in G, whose adjugate is S), in radians; NaN where the general form
// must answer.
template <bool planes, typename Cell>
[[gnu::always_inline]] inline double oblique_angle(const Cell& x, const indices& p, const indices& q) {
  // Where the cell bounds the cancellation of every form, their values alone.
  if constexpr (requires { x.cancellation(); }) {
    // Unique axis b: the terms in g13 alone off the diagonal.
    const double angle = acos_of_values<metric_terms::diagonal_and_13>(planes ? x.reciprocal().S : x.direct(), p, q,
                                                                       acos_limit(x.cancellation()));
    if (angle == angle) return angle;
  }
  if constexpr (planes) {
    const reciprocal_metrics R = x.reciprocal();
    const bounded_form M = form(R.S, R.magnitude, p, q);
    const bounded_cosine c = cosine_of(form(R.S, R.magnitude, p, p), form(R.S, R.magnitude, q, q), M);
    return fast_angle(c, M, p, q, [&](const indices& n) {
      if (x.thin()) return bounded_form{no_answer, no_answer};
      const bounded_form G = form(x.direct(), n, n);
      return bounded_form{R.V2 * G.value, R.V2 * G.size};
    });
  } else {
    const metric G = x.direct();
    const bounded_form M = form(G, p, q);
    const bounded_cosine c = cosine_of(form(G, p, p), form(G, q, q), M);
    return fast_angle(c, M, p, q, [&](const indices& n) {
      const reciprocal_metrics R = x.reciprocal();
      return form(R.S, R.magnitude, n, n);
    });
  }
}

}  // namespace latcalc::detail
