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

// The angle of a cell whose angles the system fixes (right angles, and 120
// degrees for gamma), from the cosine of its closed form, whose forms cancel
// by at most k; where acos would lose digits, from the oblique forms, which
// take the sine as well.
template <bool planes>
double fixed_angle(double cosine, double k, double a, double b, double c, const sine2_cosine& gamma, const indices& p,
                   const indices& q) {
  if (std::fabs(cosine) < acos_limit(k)) return std::acos(cosine);
  return oblique_angle<planes>(triclinic_cell(a, b, c, right_angle, right_angle, gamma), p, q);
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
  if (std::fabs(cosine) < acos_limit(1)) return std::acos(cosine);
  const indices n = cross(p, q);
  const std::uint64_t n2 = std::uint64_t(dot(n, n));
  return std::atan2(std::sqrt(double(n2)), double(M));
}

// The angle of a cell of any other system, in radians: from the fast forms
// where their bound holds, else from the general form.
template <typename FastAngle>
double design_angle(lattice kind, double a, double b, double c, double alpha, double beta, double gamma,
                    const indices& p, const indices& q, char system, FastAngle fast_angle) {
  if (parameters_of(system) == nullptr) return no_formula();
  if (defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return no_cell();
  if (is_zero(p) || is_zero(q)) return no_direction();
  const double angle = ordinary_edges(system, a, b, c) ? fast_angle() : no_answer;
  if (angle == angle) return angle;
  const cell_shape shape = shape_of(system, alpha, beta, gamma, angle_unit::radians);
  return general_angle(kind, shape, edges_of(system, a, b, c), p, q, angle_unit::radians);
}

}  // namespace latcalc::detail
