// SPDX-License-Identifier: MIT
// The margins by which three cell angles stay from the limits of a cell
// (internal to the library).
#pragma once

#include "precision.h"

namespace latcalc::detail {

// Three angles, each inside a half turn, enclose a volume when
//   W = 1 - cos^2(alpha) - cos^2(beta) - cos^2(gamma) + 2 cos(alpha) cos(beta) cos(gamma) > 0.
// With s = (alpha + beta + gamma) / 2, W = 4 sin(s) sin(s - alpha) sin(s - beta) sin(s - gamma)
// (Buerger, Elementary Crystallography, the volume of the triclinic cell), so W > 0
// exactly when the four margins below are positive: what is left of a full
// turn, and by how much each angle falls short of the sum of the other two.
// Each is formed to 106 bits and rounded once, so that it keeps every digit
// however thin the cell.
struct angle_margins {
  double sum;                 // alpha + beta + gamma
  double turn;                // 2 pi - (alpha + beta + gamma)
  double alpha, beta, gamma;  // beta + gamma - alpha, gamma + alpha - beta, alpha + beta - gamma
};

inline angle_margins margins_of(double alpha, double beta, double gamma) {
  return {(dd{alpha, 0} + beta + gamma).hi, (two_pi_dd - alpha - beta - gamma).hi, (dd{beta, 0} + gamma - alpha).hi,
          (dd{gamma, 0} + alpha - beta).hi, (dd{alpha, 0} + beta - gamma).hi};
}

}  // namespace latcalc::detail
