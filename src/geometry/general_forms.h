// SPDX-License-Identifier: MIT
// The general forms of every question, for any finite positive edges and any
// cell that exists, to about 106 bits. The fast forms hand over to these where
// their bounds fail.
//
// A plane (h k l) is the vector x = (h/a, k/b, l/c) in the metric
// adj(Gamma) / W, and a zone axis [u v w] is x = (u a, v b, w c) in Gamma
// (cell_shape.h):
//   1/d^2 = x' adj(Gamma) x / W,   cos = x'Ay / sqrt((x'Ax)(y'Ay)),
// and for the sine, (x'Ax)(y'Ay) - (x'Ay)^2 = (x × y)' adj(A) (x × y), where
// x × y is the exact integer cross product n times edges: (n1/(bc), n2/(ca),
// n3/(ab)) for planes, (n1 bc, n2 ca, n3 ab) for zone axes, and
// adj(adj(Gamma)) = W Gamma. Every vector is held as components of at most 2
// and a power of two, so that no edge, however large or small, takes a form
// out of the double range.
#pragma once

#include "cell_shape.h"
#include "double_double.h"
#include "forms.h"
#include "indices.h"

namespace latcalc::detail {

// A number as a 106-bit mantissa and a power of two.
struct scaled {
  dd m;
  int e;
};

// The edges that a system reads, the others copies of a, each as m 2^e,
// 1/2 <= m < 1.
struct edge {
  double m;
  int e;
};
struct cell_edges {
  edge a, b, c;
};
cell_edges edges_of(char system, double a, double b, double c);

// The metric tensors in units of a length L, G / L^2 and G* L^2, each entry
// as m 2^e, so that no edge size takes them out of range on the way: the one
// place where the tensors are formed from the shape and the edges.
struct scaled_tensors {
  scaled direct[3][3], reciprocal[3][3];
};
scaled_tensors tensors_in_units_of(const cell_shape& s, const cell_edges& e, double length);

// Planes are vectors of the reciprocal lattice, zone axes of the direct one.
enum class lattice { reciprocal, direct };

// The spacing form with the edges taken into its coefficients, for the planes
// whose nonzero indices are those of a pattern (bit 0 for h, 1 for k, 2 for
// l): 1/d^2 = 2^e (c11 h^2 + c22 k^2 + c33 l^2 + c12 hk + c13 hl + c23 kl),
// where the products of indices are exact and the coefficients that the
// pattern reads share one power of two.
struct spacing_form {
  dd c[6];  // c11, c22, c33, c12, c13, c23
  int e;    // even, so that d takes 2^(-e/2) exactly
  // Rhombohedral: 1/d^2 = 2^e (c[0] Q - c[1] P) in the exact integers of
  // rhombohedral_integers, c[0] = 1 / (a^2 v (3 - 2v)) and c[1] = v c[0].
  bool rhombohedral = false;
  // Cubic, tetragonal and hexagonal: c[0] and c[2] take the holohedry's
  // invariants (spacing_products), so that equivalent planes have equal forms.
  holohedry of = holohedry::general;
};
inline int pattern_of(const indices& hkl) { return (hkl.h != 0 ? 1 : 0) | (hkl.k != 0 ? 2 : 0) | (hkl.l != 0 ? 4 : 0); }
spacing_form spacing_form_of(const cell_shape& s, const cell_edges& e, int pattern);
// The forms of the patterns 1 to 7 at once, summed by the holohedry given.
void spacing_forms_of(const cell_shape& s, const cell_edges& e, holohedry of, spacing_form (&forms)[7]);

// The spacing of the plane (h k l), not all zero, from the form of its
// pattern; below the normal range it is rounded as a subnormal double, or to
// zero.
double general_spacing(const spacing_form& f, const indices& hkl);
// 1/d^2 of the plane (h k l), not all zero, as m 2^e to about 106 bits.
scaled d_star_sq_of(const spacing_form& f, const indices& hkl);
double general_spacing(const cell_shape& s, const cell_edges& e, const indices& hkl);

// The angle between two planes or two zone axes, neither zero, in `unit`:
// exactly 0 or a half turn for parallel triples, never either for others.
double general_angle(lattice kind, const cell_shape& s, const cell_edges& e, const indices& p, const indices& q,
                     angle_unit unit);

// The volume of the cell, V = a b c sqrt(W), inf beyond the double range.
double general_volume(const cell_shape& s, const cell_edges& e);

}  // namespace latcalc::detail
