// SPDX-License-Identifier: MIT
// What the two angle functions of the design share: the cubic angle, which
// reads no cell parameter, and the road from the checks through the fast
// cosine to the general form.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_rule.h"
#include "cell_shape.h"
#include "fast_metrics.h"
#include "faults.h"
#include "forms.h"
#include "general_forms.h"
#include "geometry.h"
#include "indices.h"
#include "triples.h"

namespace latcalc::detail {

// The metric of a system whose angles are fixed, in double: reciprocal for
// planes (times a constant, which cancels), direct for zone axes, with the
// most that any of its forms can cancel.
struct fixed_metric {
  metric g;
  double cancellation;
};

template <bool planes>
fixed_metric fixed_metric_of(char system, double a, double b, double c) {
  if (system == hexagonal) {  // a = b, gamma = 120 degrees
    if (planes) return {{{1, 1, 0.75 * (a * a) / (c * c), 0.5, 0, 0}}, 3};
    return {{{1, 1, (c * c) / (a * a), -0.5, 0, 0}}, 3};
  }
  if (planes) return {{{1 / (a * a), 1 / (b * b), 1 / (c * c), 0, 0, 0}}, 1};
  return {{{a * a, b * b, c * c, 0, 0, 0}}, 1};
}

// Out of line: few pairs come here. By value, as angle_from_sine.
template <bool planes>
[[gnu::noinline]] double fixed_angle_from_sine(char system, double a, double b, double c, indices p, indices q) {
  const sine2_cosine gamma = system == hexagonal ? third_of_turn : right_angle;
  return oblique_angle<planes>(triclinic_cell(a, b, c, right_angle, right_angle, gamma), p, q);
}

// The angle of a tetragonal, orthorhombic or hexagonal cell from the cosine
// of its metric; where acos would lose digits, from the oblique forms, which
// take the sine as well.
template <bool planes>
[[gnu::always_inline]] inline double fixed_angle(char system, double a, double b, double c, const indices& p,
                                                 const indices& q) {
  if (system == tetragonal || system == hexagonal) b = a;
  const fixed_metric m = fixed_metric_of<planes>(system, a, b, c);
  // form_value less the terms in h l and k l, whose coefficients are zero here.
  const auto fixed_form = [&m](const indices& x, const indices& y) {
    const auto& [g11, g22, g33, g12, g13, g23] = m.g.g;
    const auto& [p11, p22, p33, p12, p13, p23] = products_of(x, y).p;
    return g11 * p11 + g22 * p22 + g33 * p33 + g12 * p12;
  };
  const double cosine = fixed_form(p, q) / std::sqrt(fixed_form(p, p) * fixed_form(q, q));
  if (std::fabs(cosine) < acos_limit(m.cancellation)) return arccos(cosine);
  return fixed_angle_from_sine<planes>(system, a, b, c, p, q);
}

// In a cubic cell the metric is a^2 times the identity, for planes and for
// directions alike, so cos = (p . q) / (|p| |q|) needs no cell parameter
// (Cullity, Elements of X-Ray Diffraction, the interplanar angles); the sine
// of a near-parallel pair is then the integer |p × q|. Every sum of products
// below 2^53 is exact in a double; |p × q|^2, up to 3 2^62, is rounded once.
inline double cubic_angle(const indices& p, const indices& q) {
  if (is_zero(p) || is_zero(q)) return no_direction();
  const std::int64_t Q1 = dot(p, p);
  const std::int64_t Q2 = dot(q, q);
  const std::int64_t M = dot(p, q);
  const double cosine = double(M) / (std::sqrt(double(Q1)) * std::sqrt(double(Q2)));
  if (std::fabs(cosine) < acos_limit(1)) return arccos(cosine);
  const indices n = cross(p, q);
  const std::uint64_t n2 = std::uint64_t(dot(n, n));
  return arctan2(std::sqrt(double(n2)), double(M));
}

// The angle in radians between two planes (in the reciprocal lattice) or two
// zone axes (in the direct one): the cubic angle, 999.0 for the rhombohedral
// system, the checks, then the metrics in double where their bound holds,
// else the general form. The angles that a system fixes are taken exactly.
template <lattice kind>
[[gnu::always_inline]] inline double design_angle(double a, double b, double c, double alpha, double beta, double gamma,
                                                  const indices& p, const indices& q, char system) {
  constexpr bool planes = kind == lattice::reciprocal;
  if (!angles_read_cell(system)) return cubic_angle(p, q);
  if (system == rhombohedral) return 999.0;
  if (parameters_of(system) == nullptr) return no_formula();
  if (defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return no_cell();
  if (is_zero(p) || is_zero(q)) return no_direction();
  double angle = no_answer;
  if (ordinary_edges(system, a, b, c)) {
    switch (system) {
      case tetragonal:
      case orthorhombic:
      case hexagonal: angle = fixed_angle<planes>(system, a, b, c, p, q); break;
      case monoclinic: angle = oblique_angle<planes>(monoclinic_cell(a, b, c, beta), p, q); break;
      default: angle = oblique_angle<planes>(triclinic_cell(a, b, c, alpha, beta, gamma), p, q); break;
    }
  }
  if (angle == angle) return angle;
  const cell_shape shape = shape_of(system, alpha, beta, gamma, angle_unit::radians);
  const cell_edges edges = edges_of(system, a, b, c);
  // Where the general forms may cancel beyond their 106 bits, the basis.
  if (forms_cancel_beyond_double_double(shape)) {
    if (const exact_basis x = exact_basis_of(shape, edges); x.in_range)
      return basis_angle(x, kind, indices(p), indices(q), angle_unit::radians);
  }
  // Copies, so that the triples themselves stay in registers, as for angle_from_sine.
  return general_angle(kind, shape, edges, indices(p), indices(q), angle_unit::radians);
}

}  // namespace latcalc::detail
