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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_shape.h"
#include "double_double.h"
#include "forms.h"
#include "indices.h"
#include "triples.h"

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

// The metrics of any cell in double, as its angles read them: of planes at
// [0], of zone axes at [1], each scaled by the power of two that puts its
// largest entry within 1 to 2. An entry that the scale leaves below the
// normal range has lost digits there, by at most 2^-1074 times the index
// products, below 2^31: a form from 2^-960 up keeps 2^-80 of itself clear of
// them, and the forms below are the general form's.
void scaled_angle_metrics(const cell_shape& s, const cell_edges& e, angle_metrics (&m)[2]);

// Planes are vectors of the reciprocal lattice, zone axes of the direct one.
enum class lattice { reciprocal, direct };

// The same with each vector at its own power of two, for the angles whose
// forms the scaled metrics lose: a plane is y = (h 2^-e_a, k 2^-e_b,
// l 2^-e_c) in A = D^-1 adj(Gamma) D^-1 / W, a zone axis y = (u 2^e_a,
// v 2^e_b, w 2^e_c) in A = D Gamma D, D = diag(m_a, m_b, m_c), and the
// sine's metric is B = adj(A). A cosine does not feel the scale of either
// vector, so y is taken 2^t down, t the largest power of its nonzero
// indices: its largest component is then an index. The cross product of two
// is n = p x q with n_i at the power s_j + s_k - t_p - t_q. Usable where A
// cancels by less than 64 and is not rhombohedral, whose forms are the
// general form's, and where no entry of A or B but 0 lies outside 2^-100 to
// 2^100. A's diagonal is then at least 1/4, and every form of y at least
// 2^-8. Components below 2^-435 are taken as 0, so that every product in
// the forms stays in the normal range, exact: that moves a form of y by less
// than 2^-300, and the sine's by less than 2^-270, 2^-80 of its least, 2^-190.
struct normalized_metrics {
  angle_metrics m;           // A and B, scale 1
  std::int64_t powers[3]{};  // s_i: -e_i for planes, e_i for zone axes
  bool usable = false;
};
// cancellation: the bounds of adj(Gamma)'s forms and of Gamma's (lattice_cancellations).
void normalized_angle_metrics(const cell_shape& s, const cell_edges& e, const double (&cancellation)[2],
                              normalized_metrics (&m)[2]);
// t of a triple, and the triple t_i 2^(s_i - t) (of p x q, n_i 2^(s_j + s_k - t)).
[[gnu::always_inline]] inline std::int64_t normalizing_power(const indices& t, const std::int64_t (&s)[3]) {
  constexpr std::int64_t none = -(std::int64_t(1) << 40);  // of the zero triple, whose components stay 0
  const std::int64_t h = double(t.h) != 0 ? s[0] : none;
  const std::int64_t k = double(t.k) != 0 ? s[1] : none;
  const std::int64_t l = double(t.l) != 0 ? s[2] : none;
  return std::max(h, std::max(k, l));
}
// x 2^k for an index x, k <= 0 where x is not 0; 0 below 2^-435.
[[gnu::always_inline]] inline double normalized_component(double x, std::int64_t k) {
  const std::int64_t at = std::clamp<std::int64_t>(k, -435, 0);
  return k >= -435 ? x * power_of_two(int(at)) : 0.0;
}
[[gnu::always_inline]] inline real_triple normalized(const indices& t, const std::int64_t (&s)[3], std::int64_t top) {
  return {{normalized_component(t.h, s[0] - top), normalized_component(t.k, s[1] - top),
           normalized_component(t.l, s[2] - top)}};
}
[[gnu::always_inline]] inline real_triple normalized_cross(const indices& n, const std::int64_t (&s)[3],
                                                           std::int64_t top) {
  return {{normalized_component(n.h, s[1] + s[2] - top), normalized_component(n.k, s[0] + s[2] - top),
           normalized_component(n.l, s[0] + s[1] - top)}};
}
// A pair not parallel whose angle lies far below the subnormals, from 0 or
// from 180. With x and y normalized (Q1, Q2 >= 2^-8), n' = x × y has n'_i =
// n_i 2^(s_j + s_k - t), t = t_p + t_q, |n_i| < 2^31 and B's entries below
// 2^100, so that sin^2 = n'Bn' / (Q1 Q2) <= 2^182 2^(2 top), top the largest
// power of a nonzero n'_i. Where top is below -1300, the angle in degrees is
// below 2^-1200: the general form's is then the least double above 0, or
// the greatest below 180, by the sign of M, kept by its bound.
struct angle_below_range {
  double degrees;
  int holds;
};
[[gnu::always_inline]] inline angle_below_range angle_below_the_range(const indices& n, const std::int64_t (&s)[3],
                                                                      std::int64_t t, const bounded_form& M,
                                                                      double root) {
  const std::int64_t cross_powers[3] = {s[1] + s[2], s[0] + s[2], s[0] + s[1]};
  const std::int64_t top = normalizing_power(n, cross_powers) - t;
  const int holds = int(!is_zero(n)) & int(top < -1300) & int(in_range(root)) & int(M.size < 256 * root) &
                    int(std::fabs(M.value) >= 0.5 * root);
  return {not_parallel_degrees(M.value > 0 ? 0.0 : 180.0), holds};
}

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

// The leading parts of a form that is not rhombohedral as a metric, whose
// bounded form says where the sum in double keeps the digits.
inline metric leading_metric(const spacing_form& f) {
  return {{f.c[0].hi, f.c[1].hi, f.c[2].hi, f.c[3].hi / 2, f.c[4].hi / 2, f.c[5].hi / 2}};
}

// 2^-e / d^2 of a form that is not rhombohedral, summed as the holohedry
// `of` (the form's own) reads it. The coefficients share the power of two of
// the largest, so that each is below 2, and the products of indices are
// below 2^63: the split gives each product exactly.
template <holohedry of>
[[gnu::always_inline]] inline dd unit_d_star_sq(const spacing_form& f, const indices& hkl) {
  if constexpr (of != holohedry::general) {
    const index_products p = spacing_products(of, hkl);
    return split_times(f.c[0], p.p[0]) + split_times(f.c[2], p.p[2]);
  } else {
    const double h = hkl.h;
    const double k = hkl.k;
    const double l = hkl.l;
    // Summed as a tree, whose depth, not its length, the latency follows.
    return (split_times(f.c[0], h * h) + split_times(f.c[3], h * k)) +
           (split_times(f.c[1], k * k) + split_times(f.c[5], k * l)) +
           (split_times(f.c[2], l * l) + split_times(f.c[4], h * l));
  }
}

// 1/sqrt(S) from r = 1/sqrt(S.hi) with one Newton step, r (1 + (1 - S r^2) / 2).
// r is below 2^538 for every positive S.hi, so that the split gives r^2
// (and NaN where two_prod does); with by_split, S.hi lies within 2^-900 to
// 2^900, so that S r^2 is two_prod's too.
template <bool by_split = false>
[[gnu::always_inline]] inline double inverse_root(const dd& S) {
  const double r = 1 / std::sqrt(S.hi);
  const dd r2 = split_product(r, r);
  const double residual = (dd{1, 0} - (by_split ? split_times(S, r2) : S * r2)).hi;
  return r + r * (residual / 2);
}

// d = 2^(-e/2) d_u from d in units of the form, where -e/2 is the exponent
// of a normal double. No spacing exceeds the longest edge, so none the
// largest double: where rounding takes one there, it is that double.
inline bool scales_by_a_normal_power(const spacing_form& f) { return -f.e / 2 >= -1022 && -f.e / 2 <= 1023; }
inline double scaled_spacing(double d_u, double power) {
  return std::min(d_u * power, std::numeric_limits<double>::max());
}

// The spacing of the plane (h k l), not all zero, from the form of its
// pattern; below the normal range it is rounded as a subnormal double, or to
// zero.
double general_spacing(const spacing_form& f, const indices& hkl);
// 1/d^2 of the plane (h k l), not all zero, as m 2^e to about 106 bits.
scaled d_star_sq_of(const spacing_form& f, const indices& hkl);
double general_spacing(const cell_shape& s, const cell_edges& e, const indices& hkl);

// An angle of sine S 2^E and cosine C (both times the same positive factor),
// in `unit`, each taken apart from its power of two.
double angle_of(const dd& S, int E, const dd& C, angle_unit unit);

// The angle between two planes or two zone axes, neither zero, in `unit`:
// exactly 0 or a half turn for parallel triples, never either for others.
double general_angle(lattice kind, const cell_shape& s, const cell_edges& e, const indices& p, const indices& q,
                     angle_unit unit);

// How much a form x'Mx of the metric M can cancel, |x|'|M||x| / x'Mx at
// most, given A = adj(M) and V2 = det(M); of the shape's adj(Gamma).
double cancellation_bound(const metric_dd& M, const metric_dd& A, double V2);
double shape_cancellation(const cell_shape& s);
// Of the planes' metric adj(Gamma) and the zone axes' Gamma, the same in
// any metric of the cell scaled by a diagonal.
void lattice_cancellations(const cell_shape& s, double (&bound)[2]);
// Whether a general form of the shape may keep fewer digits than the
// answers promise, 1e-12 of themselves.
bool forms_cancel_beyond_double_double(const cell_shape& s);

// The reciprocal metric in units of a as R = B'B, B upper triangular: its
// columns the reciprocal axes, times V, in an orthonormal frame (Busing &
// Levy, Acta Cryst. 22 (1967) 457), so that h'Rh = |Bh|^2, whose terms
// cancel within each component alone. With b' = b/a, c' = c/a, w = sqrt(W),
// s = sin(alpha), from the shape to 106 bits:
//   B = [b'c's, c' r12 / s, b' r13 / s;  0, w c' / s, -w b' cos(alpha) / s;  0, 0, w b'],
// r12 and r13 from adj(Gamma), differences of versines and their products,
// within 2^-100 of the terms they are summed from (`terms`; of the others,
// the entry itself). In range where no entry nor term exceeds 2^200, and
// none but 0 lies below 2^-200, nor any on the diagonal: every form of a
// plain triple then lies within 2^-400 to 2^450, and so do the cofactors'.
// With it, its cofactors C(B) = det(B) B^-T, lower triangular (a11, a21,
// a22, a31, a32, a33): the direct lattice's basis in the same frame, times
// V, with (Bx) x (By) = C(B)(x x y) and C(C(B)) = det(B) B.
struct exact_basis {
  dd b[6];  // b11, b12, b13, b22, b23, b33
  double terms[6];
  dd cofactors[6];
  dd root_V2;  // sqrt(V^2) in units of a: d = a root_V2 / |Bh|
  bool in_range;
};
exact_basis exact_basis_of(const cell_shape& s, const cell_edges& e);
// |Bh|^2, each component within 2^-99 of its terms: where h'Rh in
// double-double cancels by k, it cancels by about the root of k.
dd basis_form(const dd (&B)[6], const indices& t);
double basis_spacing(const exact_basis& x, const cell_edges& e, const indices& t);
// The angle of two planes from the cosine's (Bp).(Bq) and the sine's
// |Bp x Bq| = |C(B)(p x q)|; of two zone axes, the same with C(B) in the
// place of B and det(B) B in that of C(B). In `unit`, 0 or a half turn for
// parallel triples alone.
double basis_angle(const exact_basis& x, lattice kind, const indices& p, const indices& q, angle_unit unit);

// The volume of the cell, V = a b c sqrt(W), inf beyond the double range.
double general_volume(const cell_shape& s, const cell_edges& e);

}  // namespace latcalc::detail
