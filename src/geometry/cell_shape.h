// SPDX-License-Identifier: MIT
// The shape of a cell: what its angles alone make of it, to 106 bits.
//
// With D = diag(a, b, c), the direct metric is G = D Gamma D, where Gamma has
// ones on the diagonal and cos gamma, cos beta, cos alpha off it, and the
// reciprocal metric is G* = D^-1 adj(Gamma) D^-1 / W, W = det(Gamma), so that
// V^2 = W (a b c)^2 (International Tables for Crystallography, Vol. B,
// sect. 1.1.2). The edges enter apart (general_forms.h, cell.cpp).
#pragma once

#include "double_double.h"

namespace latcalc::detail {

// A symmetric 3x3 metric: 11, 22, 33 on the diagonal, then 12, 13, 23.
struct metric_dd {
  dd g[6];
};

struct cell_shape {
  dd cosines[3];       // Gamma off its diagonal of ones: cos gamma, cos beta, cos alpha
  metric_dd adjugate;  // adj(Gamma) = W Gamma^-1
  dd W;                // det(Gamma)
  // Three equal angles: their versine v = 1 - cos alpha, in which the
  // rhombohedral forms keep their digits however small the angle.
  bool rhombohedral = false;
  dd versine{};
};

inline metric_dd gamma_of(const cell_shape& s) {
  return {{{1, 0}, {1, 0}, {1, 0}, s.cosines[0], s.cosines[1], s.cosines[2]}};
}

// The angles of a crystal system as given in `unit`; it reads those the
// system leaves free and takes the others exactly.
cell_shape shape_of(char system, double alpha, double beta, double gamma, angle_unit unit);

// Three angles inside a half turn enclose a volume when W > 0. With
// s = (alpha + beta + gamma) / 2, W = 4 sin(s) sin(s - alpha) sin(s - beta) sin(s - gamma)
// (Buerger, Elementary Crystallography, the volume of the triclinic cell), so
// W > 0 exactly when the four margins below are positive: what is left of a
// full turn, and by how much each angle falls short of the sum of the other
// two. Each is formed to 106 bits, so that it keeps every digit however thin
// the cell.
struct angle_margins {
  dd sum;                 // alpha + beta + gamma
  dd turn;                // a full turn less the sum
  dd alpha, beta, gamma;  // beta + gamma - alpha, gamma + alpha - beta, alpha + beta - gamma
};

angle_margins margins_of(double alpha, double beta, double gamma, angle_unit unit);

}  // namespace latcalc::detail
