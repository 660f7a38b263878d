// SPDX-License-Identifier: MIT
// The cell rule: whether the free parameters of a crystal system describe a
// cell (internal to the library; find_cell_defect is its public face). Inline,
// so that each calculation tests only what its system reads.
#pragma once

#include <limits>
#include <numbers>

#include "cell_shape.h"
#include "double_double.h"
#include "geometry.h"

namespace latcalc::detail {

// Finite and positive; false for NaN.
inline bool is_length(double edge) { return edge > 0 && edge <= std::numeric_limits<double>::max(); }

// Strictly inside a half turn, by more than the tolerance at either end.
// Near pi, pi - angle is formed to 106 bits; false for NaN.
inline bool is_cell_angle(double angle) {
  if (angle > angle_tolerance && angle < 3) return true;
  return angle > angle_tolerance && (pi_dd - angle).hi > angle_tolerance;
}

// Margins that the double sums leave wider than this cannot be misjudged by
// their rounding (some 1e-15), and need no exact form.
constexpr double clear_margin = 1e-9;

inline bool encloses_volume(double alpha, double beta, double gamma) {
  const double sum = alpha + beta + gamma;
  if (sum < 2 * std::numbers::pi - clear_margin && alpha < beta + gamma - clear_margin &&
      beta < gamma + alpha - clear_margin && gamma < alpha + beta - clear_margin)
    return true;
  const angle_margins m = margins_of(alpha, beta, gamma, angle_unit::radians);
  return m.turn.hi > angle_tolerance && m.alpha.hi > angle_tolerance && m.beta.hi > angle_tolerance &&
         m.gamma.hi > angle_tolerance;
}

inline cell_defect defect_of(double a, double b, double c, double alpha, double beta, double gamma, char system) {
  const system_parameters* p = parameters_of(system);
  if (p == nullptr) return cell_defect::none;
  if (!is_length(a)) return cell_defect::edge_a;
  if (p->b == setting::free && !is_length(b)) return cell_defect::edge_b;
  if (p->c == setting::free && !is_length(c)) return cell_defect::edge_c;
  if (p->alpha == setting::free && !is_cell_angle(alpha)) return cell_defect::angle_alpha;
  if (p->beta == setting::free && !is_cell_angle(beta)) return cell_defect::angle_beta;
  if (p->gamma == setting::free && !is_cell_angle(gamma)) return cell_defect::angle_gamma;
  // With one free angle between two right angles every angle inside a half
  // turn encloses a volume; the rhombohedral and triclinic angles need the
  // volume test, the rhombohedral ones all alpha.
  if (p->alpha == setting::free) {
    const double b_angle = p->beta == setting::as_alpha ? alpha : beta;
    const double g_angle = p->gamma == setting::as_alpha ? alpha : gamma;
    if (!encloses_volume(alpha, b_angle, g_angle)) return cell_defect::no_volume;
  }
  return cell_defect::none;
}

}  // namespace latcalc::detail
