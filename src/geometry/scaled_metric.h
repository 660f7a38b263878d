// SPDX-License-Identifier: MIT
// The general forms of every calculation, for any finite positive edges and
// any cell that exists, to about 106 bits (internal to the library). The fast
// forms of each system hand over to these where their bounds fail.
//
// With D = diag(a, b, c) and the angle part Gamma of the direct metric
// (ones on the diagonal, cos gamma, cos beta, cos alpha off it), G = D Gamma D
// and G* = D^-1 Gamma^-1 D^-1, Gamma^-1 = adj(Gamma) / W, W = det(Gamma)
// (International Tables for Crystallography, Vol. B, sect. 1.1.2). So a plane
// (h k l) is the vector x = (h/a, k/b, l/c) in the metric adj(Gamma) / W and a
// zone axis [u v w] is x = (u a, v b, w c) in Gamma:
//   1/d^2 = x' adj(Gamma) x / W,   cos = x'Ay / sqrt((x'Ax)(y'Ay)),
// and for the sine, (x'Ax)(y'Ay) - (x'Ay)^2 = (x × y)' adj(A) (x × y), where
// x × y is the exact integer cross product n times edges: (n1/(bc), n2/(ca),
// n3/(ab)) for planes, (n1 bc, n2 ca, n3 ab) for zone axes, and
// adj(adj(Gamma)) = W Gamma. Every vector is held as components of at most 2
// and a power of two, so that no edge, however large or small, takes a form
// out of the double range.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry.h"
#include "precision.h"

namespace latcalc::detail {

// sin, cos and 1 - cos of an angle, the last as 2 sin^2(x/2), which keeps
// its digits however small the angle.
struct trigonometry {
  dd sin, cos, versine;
};

// From sin and cos of half the angle: sin = 2 s c, cos = 1 - 2 s^2.
inline trigonometry trigonometry_from(const sine_cosine_dd& half) {
  const dd versine = dd{2, 0} * half.sin * half.sin;
  return {dd{2, 0} * half.sin * half.cos, dd{1, 0} - versine, versine};
}

// A free angle in radians, or a fixed one exactly.
inline trigonometry trigonometry_of(setting s, double radians) {
  if (s == setting::right_angle) return {{1, 0}, {0, 0}, {1, 0}};
  if (s == setting::third_of_turn) return {{0x1.bb67ae8584caap-1, 0x1.cec95d0b5c1e3p-55}, {-0.5, 0}, {1.5, 0}};
  return trigonometry_from(sin_cos_radians({radians / 2, 0}));  // radians / 2 is exact
}

// sin(m / 2) of a margin m, from whichever of m / 2 and pi - m / 2 is the
// smaller, so that its digits are those of the margin.
inline dd sin_of_half(const dd& m) {
  dd half{m.hi / 2, m.lo / 2};
  if (half.hi > half_pi_dd.hi) half = pi_dd - half;
  return sin_cos_radians(half).sin;
}

// A symmetric 3x3 metric: 11, 22, 33 on the diagonal, then 12, 13, 23.
using metric_dd = dd[6];

// The angle part of a cell: Gamma, adj(Gamma) and W = det(Gamma).
struct cell_shape {
  metric_dd direct, adjugate;
  dd W;
};

// cos(x) cos(y) - cos(z) in versines: v_z - v_x - v_y + v_x v_y, whose terms
// are as small as the versines where all three angles are small.
inline dd reciprocal_factor(const trigonometry& x, const trigonometry& y, const trigonometry& z) {
  return z.versine - x.versine - y.versine + x.versine * y.versine;
}

inline cell_shape shape_of(char system, double alpha, double beta, double gamma) {
  const system_parameters& p = *parameters_of(system);
  const auto as_given = [](setting s) { return s == setting::as_alpha ? setting::free : s; };
  if (p.beta == setting::as_alpha) beta = alpha;
  if (p.gamma == setting::as_alpha) gamma = alpha;
  const trigonometry ta = trigonometry_of(p.alpha, alpha);
  const trigonometry tb = trigonometry_of(as_given(p.beta), beta);
  const trigonometry tg = trigonometry_of(as_given(p.gamma), gamma);
  // W = 4 sin(s) sin(s - alpha) sin(s - beta) sin(s - gamma), 2s = alpha + beta + gamma,
  // for free angles (cell_angles.h); sin^2 of the one angle that two right angles leave.
  dd W = tb.sin * tb.sin * (tg.sin * tg.sin);
  if (p.alpha == setting::free) {
    W = dd{4, 0} * sin_of_half(dd{alpha, 0} + beta + gamma) * sin_of_half(dd{beta, 0} + gamma - alpha) *
        sin_of_half(dd{gamma, 0} + alpha - beta) * sin_of_half(dd{alpha, 0} + beta - gamma);
  }
  return {{{1, 0}, {1, 0}, {1, 0}, tg.cos, tb.cos, ta.cos},
          {ta.sin * ta.sin, tb.sin * tb.sin, tg.sin * tg.sin, reciprocal_factor(ta, tb, tg),
           reciprocal_factor(tg, ta, tb), reciprocal_factor(tb, tg, ta)},
          W};
}

// A number as a 106-bit mantissa and a power of two.
struct scaled {
  dd m;
  int e;
};

// An edge as m 2^e, 1/2 <= m < 1.
inline scaled edge(double length) {
  int e = 0;
  const double m = std::frexp(length, &e);
  return {{m, 0}, e};
}
inline scaled operator*(const scaled& x, const scaled& y) { return {x.m * y.m, x.e + y.e}; }
inline scaled over(double n, const scaled& x) { return {dd{n, 0} / x.m, -x.e}; }
inline scaled times(double n, const scaled& x) { return {x.m * n, x.e}; }

// A vector v 2^e whose largest component lies in [1, 2); zero stays zero.
struct vector {
  dd v[3];
  int e;
};

inline dd ldexp(const dd& x, int e) { return {std::ldexp(x.hi, e), std::ldexp(x.lo, e)}; }

inline vector normalized(const scaled (&c)[3]) {
  int e = INT_MIN;
  for (const scaled& x : c)
    if (x.m.hi != 0) e = std::max(e, std::ilogb(x.m.hi) + x.e);
  if (e == INT_MIN) return {{{0, 0}, {0, 0}, {0, 0}}, 0};
  // Components more than 2^1022 below the largest are lost to it: both
  // metrics have eigenvalues of at least W / 3, so no form misses them.
  return {{ldexp(c[0].m, c[0].e - e), ldexp(c[1].m, c[1].e - e), ldexp(c[2].m, c[2].e - e)}, e};
}

inline dd form(const metric_dd& g, const vector& x, const vector& y) {
  const auto& [x1, x2, x3] = x.v;
  const auto& [y1, y2, y3] = y.v;
  return g[0] * (x1 * y1) + g[1] * (x2 * y2) + g[2] * (x3 * y3) + g[3] * (x1 * y2 + x2 * y1) +
         g[4] * (x1 * y3 + x3 * y1) + g[5] * (x2 * y3 + x3 * y2);
}

// The edges that a system reads, the others copies of a.
struct edges {
  scaled a, b, c;
};
inline edges edges_of(char system, double a, double b, double c) {
  const system_parameters& p = *parameters_of(system);
  return {edge(a), edge(p.b == setting::free ? b : a), edge(p.c == setting::free ? c : a)};
}

inline vector plane(const edges& x, const triple& t) {
  return normalized({over(double(t.h), x.a), over(double(t.k), x.b), over(double(t.l), x.c)});
}
inline vector zone(const edges& x, const triple& t) {
  return normalized({times(double(t.h), x.a), times(double(t.k), x.b), times(double(t.l), x.c)});
}

// n = p × q of two index triples; every component is exact in a double.
inline triple cross(const triple& x, const triple& y) {
  return {x.k * y.l - x.l * y.k, x.l * y.h - x.h * y.l, x.h * y.k - x.k * y.h};
}

// Out of line and cold: few questions come here, and the fast forms keep
// their registers.
[[gnu::cold, gnu::noinline]] inline double general_spacing(char system, double a, double b, double c, double alpha,
                                                           double beta, double gamma, const triple& t) {
  const cell_shape s = shape_of(system, alpha, beta, gamma);
  const vector x = plane(edges_of(system, a, b, c), t);
  return std::ldexp(sqrt(s.W / form(s.adjugate, x, x)).hi, -x.e);
}

// atan2(sin, cos) of two vectors x, y in a metric A, the sine from the cross
// product m = x × y, held apart, in adj(A) = W_A B: sin^2 = W_A m'Bm.
inline double angle_from(const metric_dd& A, const vector& x, const vector& y, const metric_dd& B, const dd& W_A,
                         const vector& m) {
  const double sine = sqrt(W_A * form(B, m, m)).hi;
  return std::atan2(std::ldexp(sine, m.e - x.e - y.e), form(A, x, y).hi);
}

[[gnu::cold, gnu::noinline]] inline double general_plane_angle(char system, double a, double b, double c, double alpha,
                                                               double beta, double gamma, const triple& p,
                                                               const triple& q) {
  const cell_shape s = shape_of(system, alpha, beta, gamma);
  const edges e = edges_of(system, a, b, c);
  const triple n = cross(p, q);
  const vector m =
      normalized({over(double(n.h), e.b * e.c), over(double(n.k), e.c * e.a), over(double(n.l), e.a * e.b)});
  return angle_from(s.adjugate, plane(e, p), plane(e, q), s.direct, s.W, m);
}

[[gnu::cold, gnu::noinline]] inline double general_zone_angle(char system, double a, double b, double c, double alpha,
                                                              double beta, double gamma, const triple& u,
                                                              const triple& v) {
  const cell_shape s = shape_of(system, alpha, beta, gamma);
  const edges e = edges_of(system, a, b, c);
  const triple n = cross(u, v);
  const vector m =
      normalized({times(double(n.h), e.b * e.c), times(double(n.k), e.c * e.a), times(double(n.l), e.a * e.b)});
  return angle_from(s.direct, zone(e, u), zone(e, v), s.adjugate, {1, 0}, m);
}

}  // namespace latcalc::detail
