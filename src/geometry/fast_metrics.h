// SPDX-License-Identifier: MIT
// The metrics of the design functions' fast forms: in double, from angles in
// radians, for edges whose products stay in the normal range.
#pragma once

#include <cmath>

#include "forms.h"
#include "geometry.h"
#include "indices.h"

namespace latcalc::detail {

// Edges from 2^-96 to 2^96 (about 1e-29 to 8e28 Angstroms) leave every
// product in the fast forms, up to the sixth power of an edge times a product
// of indices, inside the normal range of a double; other cells go to the
// general forms, which take the edges out as powers of two.
inline bool ordinary(double edge) { return edge >= 0x1p-96 && edge <= 0x1p96; }

// The edges that a system reads all ordinary (the others are copies of a).
inline bool ordinary_edges(char system, double a, double b, double c) {
  const system_parameters& p = *parameters_of(system);
  return ordinary(a) && (p.b != setting::free || ordinary(b)) && (p.c != setting::free || ordinary(c));
}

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

// The three angles of a triclinic cell, and W = 1 - cos^2(alpha) - cos^2(beta)
// - cos^2(gamma) + 2 cos(alpha) cos(beta) cos(gamma) as it is written, which
// cancels in thin cells.
struct triclinic_angles {
  sine2_cosine alpha, beta, gamma;
  double W;
};
inline triclinic_angles triclinic_angles_of(double alpha, double beta, double gamma) {
  const sine2_cosine x = sin2_cos(alpha);
  const sine2_cosine y = sin2_cos(beta);
  const sine2_cosine z = sin2_cos(gamma);
  return {x, y, z, 1 - x.cos * x.cos - y.cos * y.cos - z.cos * z.cos + 2 * x.cos * y.cos * z.cos};
}

// The triclinic reciprocal metric times V^2: S11 = b^2 c^2 sin^2(alpha),
// S12 = a b c^2 (cos(alpha) cos(beta) - cos(gamma)), and so on. Its
// off-diagonal coefficients are differences that cancel: their magnitudes
// are those of the two products, so that the form's bound holds them.
inline bounded_form reciprocal_form(const triclinic_angles& t, double a, double b, double c, const indices& x,
                                    const indices& y) {
  const double ca = t.alpha.cos;
  const double cb = t.beta.cos;
  const double cg = t.gamma.cos;
  const double e[6] = {b * b * c * c, a * a * c * c, a * a * b * b, a * b * c * c, a * b * b * c, a * a * b * c};
  const metric S{{e[0] * t.alpha.sin2, e[1] * t.beta.sin2, e[2] * t.gamma.sin2, e[3] * (ca * cb - cg),
                  e[4] * (cg * ca - cb), e[5] * (cb * cg - ca)}};
  const metric magnitude{{2 * S.g[0], 2 * S.g[1], 2 * S.g[2], 2 * e[3] * (std::fabs(ca * cb) + std::fabs(cg)),
                          2 * e[4] * (std::fabs(cg * ca) + std::fabs(cb)),
                          2 * e[5] * (std::fabs(cb * cg) + std::fabs(ca))}};
  return form(S, magnitude, x, y);
}

}  // namespace latcalc::detail
