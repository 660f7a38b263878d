// SPDX-License-Identifier: MIT
// The general forms, in double-double, with the edges taken out as powers of two.
#include "general_forms.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "cell_shape.h"
#include "double_double.h"
#include "forms.h"
#include "geometry.h"
#include "inverse_trig.h"
#include "triples.h"

namespace latcalc::detail {
namespace {

edge edge_of(double length) {
  int e = 0;
  const double m = std::frexp(length, &e);
  return {m, e};
}
scaled scaled_of(const edge& x) { return {{x.m, 0}, x.e}; }
scaled operator*(const scaled& x, const scaled& y) { return {x.m * y.m, x.e + y.e}; }
scaled over(double n, const scaled& x) { return {dd{n, 0} / x.m, -x.e}; }
scaled times(double n, const scaled& x) { return {x.m * n, x.e}; }

// A vector v 2^e whose largest component lies in [1, 2); zero stays zero.
struct scaled_vector {
  dd v[3];
  int e;
};

scaled_vector normalized(const scaled (&c)[3]) {
  int e = INT_MIN;
  for (const scaled& x : c)
    if (x.m.hi != 0) e = std::max(e, std::ilogb(x.m.hi) + x.e);
  if (e == INT_MIN) return {{{0, 0}, {0, 0}, {0, 0}}, 0};
  // Components more than 2^1022 below the largest are lost to it: both
  // metrics have eigenvalues of at least W / 3, so no form misses them.
  return {{ldexp(c[0].m, c[0].e - e), ldexp(c[1].m, c[1].e - e), ldexp(c[2].m, c[2].e - e)}, e};
}

dd form(const metric_dd& metric, const scaled_vector& x, const scaled_vector& y) {
  const auto& [g11, g22, g33, g12, g13, g23] = metric.g;
  const auto& [x1, x2, x3] = x.v;
  const auto& [y1, y2, y3] = y.v;
  return g11 * (x1 * y1) + g22 * (x2 * y2) + g33 * (x3 * y3) + g12 * (x1 * y2 + x2 * y1) + g13 * (x1 * y3 + x3 * y1) +
         g23 * (x2 * y3 + x3 * y2);
}

// |x|'|M||y|, the size of the terms of x'My, in double.
double size_of_form(const metric_dd& metric, const scaled_vector& x, const scaled_vector& y) {
  const int at[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  double size = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) size += std::fabs(metric.g[at[i][j]].hi) * std::fabs(x.v[i].hi) * std::fabs(y.v[j].hi);
  return size;
}

// The vector of a triple in the lattice, and that of the cross product n of
// two: (h/a, k/b, l/c) and (n1/(bc), n2/(ca), n3/(ab)) for planes,
// (u a, v b, w c) and (n1 bc, n2 ca, n3 ab) for zone axes.
scaled_vector vector_of(lattice kind, const scaled (&e)[3], const indices& t) {
  const double n[3] = {double(t.h), double(t.k), double(t.l)};
  scaled c[3];
  for (int i = 0; i < 3; ++i) c[i] = kind == lattice::reciprocal ? over(n[i], e[i]) : times(n[i], e[i]);
  return normalized(c);
}
scaled_vector vector_of(lattice kind, const cell_edges& edges, const indices& t) {
  const scaled e[3] = {scaled_of(edges.a), scaled_of(edges.b), scaled_of(edges.c)};
  return vector_of(kind, e, t);
}
scaled_vector cross_vector_of(lattice kind, const cell_edges& edges, const indices& n) {
  const scaled a = scaled_of(edges.a);
  const scaled b = scaled_of(edges.b);
  const scaled c = scaled_of(edges.c);
  const scaled e[3] = {b * c, c * a, a * b};
  return vector_of(kind, e, n);
}

// x as m 2^e, 1/2 <= |m| < 1, or 0.
scaled frexp(const dd& x) {
  int e = 0;
  std::frexp(x.hi, &e);
  return {ldexp(x, -e), e};
}

}  // namespace

// Where S 2^E / C is below 2^-30, atan(t) = t (1 - t^2/3 + ...) is t to the
// last bit, so that an angle below the normal range keeps what digits a
// subnormal holds.
double angle_of(const dd& S, int E, const dd& C, angle_unit unit) {
  // Perpendicular exactly where x'Ay is exactly 0, as parallel is exactly 0.
  if (C.hi == 0) return turns_in(unit).quarter_turn.hi;
  const bool in_degrees = unit == angle_unit::degrees;
  const scaled s = frexp(S);
  const scaled c = frexp(C);
  const int e = E + s.e - c.e;
  if (c.m.hi > 0 && e < -30) {
    const dd t = s.m / c.m;
    return std::ldexp((in_degrees ? degrees_per_radian_dd * t : t).hi, e);
  }
  const double radians = arctan2(std::ldexp(s.m.hi, e), c.m.hi);
  return in_degrees ? degrees_of(radians) : radians;
}

cell_edges edges_of(char system, double a, double b, double c) {
  const system_parameters& p = *parameters_of(system);
  return {edge_of(a), edge_of(p.b == setting::free ? b : a), edge_of(p.c == setting::free ? c : a)};
}

// With x = (h/a, k/b, l/c), 1/d^2 = x' adj(Gamma) x / W: c_ij is
// G / L^2 = D Gamma D / L^2 and G* L^2 = L^2 D^-1 adj(Gamma) D^-1 / W, with
// D = diag(a, b, c): each entry from the mantissas of the edges, their
// powers of two apart, L = m 2^k.
namespace {

// The row and column of each of a metric's six entries, in its order.
constexpr int row_of[6] = {0, 1, 2, 0, 0, 1};
constexpr int column_of[6] = {0, 1, 2, 1, 2, 2};

struct length_units {
  dd L2;
  int e;
};
length_units units_of(double length) {
  int e = 0;
  const double m = std::frexp(length, &e);
  return {two_prod(m, m), e};
}

dd direct_entry(const dd& gamma, double x, double y, const length_units& L) { return gamma * two_prod(x, y) / L.L2; }
dd reciprocal_entry(const cell_shape& s, const dd& adjugate, double x, double y, const length_units& L) {
  return adjugate * L.L2 / (s.W * two_prod(x, y));
}

}  // namespace

scaled_tensors tensors_in_units_of(const cell_shape& s, const cell_edges& edges, double length) {
  const edge e3[3] = {edges.a, edges.b, edges.c};
  const length_units L = units_of(length);
  const metric_dd gamma = gamma_of(s);
  // An entry whose coefficient and edges' mantissas are an earlier entry's,
  // bit for bit, as the equal edges and angles of most systems make them,
  // is that entry: each is formed once. So is one whose coefficient is an
  // earlier one's zero: every step then makes a zero, whose sign the
  // positive factors of the edges leave as it is.
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const auto same = [&](const dd& g, const dd& h, int k, int n) {
    const bool zero = g.hi == 0 && g.lo == 0;
    return bits(g.hi) == bits(h.hi) && bits(g.lo) == bits(h.lo) &&
           (zero ||
            (bits(e3[row_of[k]].m) == bits(e3[row_of[n]].m) && bits(e3[column_of[k]].m) == bits(e3[column_of[n]].m)));
  };
  // The first entry, up to k, of coefficients g whose inputs are k's.
  const auto first_like = [&](const metric_dd& g, int k) {
    int n = 0;
    while (n < k && !same(g.g[n], g.g[k], n, k)) ++n;
    return n;
  };
  dd direct[6]{};
  dd reciprocal[6]{};
  for (int k = 0; k < 6; ++k) {
    const double x = e3[row_of[k]].m;
    const double y = e3[column_of[k]].m;
    const int d = first_like(gamma, k);
    direct[k] = d < k ? direct[d] : direct_entry(gamma.g[k], x, y, L);
    const int r = first_like(s.adjugate, k);
    reciprocal[k] = r < k ? reciprocal[r] : reciprocal_entry(s, s.adjugate.g[k], x, y, L);
  }
  scaled_tensors t{};
  for (int k = 0; k < 6; ++k) {
    const int i = row_of[k];
    const int j = column_of[k];
    const int e = e3[i].e + e3[j].e - 2 * L.e;
    t.direct[i][j] = t.direct[j][i] = {direct[k], e};
    t.reciprocal[i][j] = t.reciprocal[j][i] = {reciprocal[k], -e};
  }
  return t;
}

namespace {

// The entries of a tensor in double times 2^-top, and top, where the largest
// entry is 2^top to 2^(top + 1).
struct scaled_metric {
  metric g;
  int top;
};
scaled_metric scaled_metric_of(const scaled (&t)[3][3]) {
  int top = INT_MIN;
  for (int i = 0; i < 6; ++i) {
    const scaled& x = t[row_of[i]][column_of[i]];
    if (x.m.hi != 0) top = std::max(top, std::ilogb(x.m.hi) + x.e);
  }
  scaled_metric m{};
  m.top = top;
  for (int i = 0; i < 6; ++i) {
    const scaled& x = t[row_of[i]][column_of[i]];
    m.g.g[i] = ldexp(x.m, x.e - top).hi;
  }
  return m;
}

double normal_or_nan(double x) {
  return std::fabs(x) >= std::numeric_limits<double>::min() && std::fabs(x) <= std::numeric_limits<double>::max()
             ? x
             : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

// With G* = 2^r R and G = 2^g D: adj(G*) = G / V^2 and adj(G) = V^2 G*, so
// that adj(R) = 2^(g - 2r) D / V^2 and adj(D) = 2^(r - 2g) V^2 R, where
// V^2 = W (m_a m_b m_c)^2 2^(2(e_a + e_b + e_c)).
void scaled_angle_metrics(const cell_shape& s, const cell_edges& e, angle_metrics (&m)[2]) {
  const scaled_tensors t = tensors_in_units_of(s, e, 1);
  const scaled_metric R = scaled_metric_of(t.reciprocal);
  const scaled_metric D = scaled_metric_of(t.direct);
  const dd mantissas = two_prod(e.a.m, e.b.m) * e.c.m;
  const dd V2 = s.W * (mantissas * mantissas);
  const int E = 2 * (e.a.e + e.b.e + e.c.e);
  // The sine's scale as the square of a root in double: sqrt(x 2^k), k even.
  // Its angles below 2^-1000 degrees, whose quotients may have left the
  // normal range, go to the general form, which keeps their digits there.
  const auto root_of = [](dd x, int k) {
    if (k % 2 != 0) x = x * 2.0, --k;
    return normal_or_nan(ldexp(sqrt(x), k / 2).hi);
  };
  m[0] = {R.g, D.g, 1, true, root_of(dd{1, 0} / V2, D.top - 2 * R.top - E), 0x1p-960, 0x1p-1000};
  m[1] = {D.g, R.g, 1, true, root_of(V2, R.top - 2 * D.top + E), 0x1p-960, 0x1p-1000};
}

// B = adj(A): adj(D^-1 Y D^-1) = det(D)^-2 D adj(Y) D, adj(adj(Gamma)) =
// W Gamma; adj(D Gamma D) = det(D)^2 D^-1 adj(Gamma) D^-1.
void normalized_angle_metrics(const cell_shape& s, const cell_edges& e, const double (&cancellation)[2],
                              normalized_metrics (&m)[2]) {
  const double edge_m[3] = {e.a.m, e.b.m, e.c.m};
  const std::int64_t edge_e[3] = {e.a.e, e.b.e, e.c.e};
  const metric_dd gamma = gamma_of(s);
  const dd det_D = two_prod(e.a.m, e.b.m) * e.c.m;
  const dd det_D2 = det_D * det_D;
  for (int kind = 0; kind < 2; ++kind) {
    normalized_metrics& x = m[kind];
    x.m = {{}, {}, 1, true, 1, 0x1p-190, 0x1p-1000};
    bool usable = !s.rhombohedral && cancellation[kind] < 64;
    for (int i = 0; i < 6; ++i) {
      const dd mm = two_prod(edge_m[row_of[i]], edge_m[column_of[i]]);
      const dd a = kind == 0 ? s.adjugate.g[i] / (s.W * mm) : gamma.g[i] * mm;
      const dd b = kind == 0 ? gamma.g[i] * mm / (s.W * det_D2) : s.adjugate.g[i] * det_D2 / mm;
      x.m.A.g[i] = a.hi;
      x.m.B.g[i] = b.hi;
      for (const double v : {a.hi, b.hi})
        usable = usable && (v == 0 || (std::fabs(v) >= 0x1p-100 && std::fabs(v) <= 0x1p100));
    }
    for (int i = 0; i < 3; ++i) x.powers[i] = kind == 0 ? -edge_e[i] : edge_e[i];
    x.usable = usable;
  }
}

// G*_ij, twice that off the diagonal. Coefficients more
// than 2^1022 below the largest that the pattern reads are lost to it, as in
// `normalized`.
// With Gamma = (1 - v) J + v I (J all ones) for three equal angles of
// versine v, adj(Gamma) = v [(3 - 2v) I - (1 - v) J] and W = v^2 (3 - 2v), so
// that for integer vectors x and y
//   x' adj(Gamma) y = v (Q - v P),  Q = 3 x.y - Sx Sy = sum over i < j of (xi - xj)(yi - yj),
//                                   P = 2 x.y - Sx Sy,
//   x' Gamma y = Sx Sy + v (x.y - Sx Sy),
// with Sx the sum of the indices of x: each an exact integer and a small
// multiple of v, where the forms of the matrices cancel in all but v^2.
struct rhombohedral_integers {
  dd Q, P, dot, sums;  // Q, P, x.y, Sx Sy
};
rhombohedral_integers rhombohedral_integers_of(const double (&x)[3], const double (&y)[3]) {
  const dd xy = two_prod(x[0], y[0]) + two_prod(x[1], y[1]) + two_prod(x[2], y[2]);
  const dd sums = dd{x[0], 0} + x[1] + x[2];
  const dd sums_y = dd{y[0], 0} + y[1] + y[2];
  const dd S = sums * sums_y;
  const dd Q = two_prod(x[0] - x[1], y[0] - y[1]) + two_prod(x[1] - x[2], y[1] - y[2]) +
               two_prod(x[2] - x[0], y[2] - y[0]);  // differences of integers below 2^33: exact
  return {Q, xy * 2.0 - S, xy, S};
}
dd rhombohedral_adjugate_over_v(const dd& v, const rhombohedral_integers& n) { return n.Q - v * n.P; }
dd rhombohedral_gamma(const dd& v, const rhombohedral_integers& n) { return n.sums + v * (n.dot - n.sums); }

namespace {

// The form of one pattern from the coefficients of G* (L = 1), twice
// those off the diagonal, with one power of two for those it reads.
spacing_form form_of_pattern(const scaled (&all)[6], int pattern) {
  scaled c[6];
  int top = INT_MIN;
  for (int i = 0; i < 6; ++i) {
    c[i] = {{0, 0}, 0};
    if ((pattern >> row_of[i] & 1) == 0 || (pattern >> column_of[i] & 1) == 0) continue;
    c[i] = all[i];
    if (c[i].m.hi != 0) top = std::max(top, std::ilogb(c[i].m.hi) + c[i].e);
  }
  spacing_form f{};
  if (top == INT_MIN) return f;
  top += top & 1;
  for (int i = 0; i < 6; ++i) f.c[i] = ldexp(c[i].m, c[i].e - top);
  f.e = top;
  return f;
}

// 1/d^2 = (Q - v P) / (a^2 v (3 - 2v)), with the edge a = m 2^k.
spacing_form rhombohedral_form(const cell_shape& s, const cell_edges& e) {
  const dd k = dd{1, 0} / (two_prod(e.a.m, e.a.m) * s.versine * (dd{3, 0} - s.versine * 2.0));
  const int top = std::ilogb(k.hi) - 2 * e.a.e;
  const int even = top + (top & 1);
  spacing_form f{};
  f.c[0] = ldexp(k, -2 * e.a.e - even);
  f.c[1] = f.c[0] * s.versine;
  f.e = even;
  f.rhombohedral = true;
  return f;
}

}  // namespace

void spacing_forms_of(const cell_shape& s, const cell_edges& e, holohedry of, spacing_form (&forms)[7]) {
  if (s.rhombohedral) {
    std::fill(std::begin(forms), std::end(forms), rhombohedral_form(s, e));
    return;
  }
  const edge edges[3] = {e.a, e.b, e.c};
  const length_units unit = units_of(1);
  scaled all[6];
  for (int i = 0; i < 6; ++i) {
    const edge& x = edges[row_of[i]];
    const edge& y = edges[column_of[i]];
    const dd m = reciprocal_entry(s, s.adjugate.g[i], x.m, y.m, unit);
    all[i] = {m * (i < 3 ? 1.0 : 2.0), -(x.e + y.e - 2 * unit.e)};
  }
  for (int pattern = 1; pattern <= 7; ++pattern) {
    // The invariants of h and k read c11 alone; the cubic one reads it for l too.
    int reads = pattern;
    if (of == holohedry::cubic) reads = 1;
    if (of == holohedry::tetragonal || of == holohedry::hexagonal) reads = ((pattern & 3) != 0 ? 1 : 0) | (pattern & 4);
    forms[pattern - 1] = form_of_pattern(all, reads);
    forms[pattern - 1].of = of;
  }
}

spacing_form spacing_form_of(const cell_shape& s, const cell_edges& e, int pattern) {
  spacing_form forms[7];
  spacing_forms_of(s, e, holohedry::general, forms);
  return forms[pattern - 1];
}

scaled d_star_sq_of(const spacing_form& f, const indices& hkl) {
  if (f.rhombohedral) {
    const double x[3] = {double(hkl.h), double(hkl.k), double(hkl.l)};
    const rhombohedral_integers n = rhombohedral_integers_of(x, x);
    return {f.c[0] * n.Q - f.c[1] * n.P, f.e};
  }
  switch (f.of) {
    case holohedry::cubic: return {unit_d_star_sq<holohedry::cubic>(f, hkl), f.e};
    case holohedry::tetragonal: return {unit_d_star_sq<holohedry::tetragonal>(f, hkl), f.e};
    case holohedry::hexagonal: return {unit_d_star_sq<holohedry::hexagonal>(f, hkl), f.e};
    case holohedry::rhombohedral: return {unit_d_star_sq<holohedry::rhombohedral>(f, hkl), f.e};
    default: return {unit_d_star_sq<holohedry::general>(f, hkl), f.e};
  }
}

namespace {

// 2^(e/2) d: in double, where the bound of the fast forms says that the form
// keeps its digits; in double-double where it may have cancelled, and for
// the rhombohedral forms, which are in double-double alone.
double spacing_in_units_of_the_form(const spacing_form& f, const indices& hkl) {
  if (!f.rhombohedral) {
    if (const bounded_form q = spacing_form_value(leading_metric(f), f.of, hkl); keeps_spacing_digits(q))
      return 1 / std::sqrt(q.value);
  }
  return inverse_root(d_star_sq_of(f, hkl).m);
}

}  // namespace

double general_spacing(const spacing_form& f, const indices& hkl) {
  const double d = spacing_in_units_of_the_form(f, hkl);
  if (scales_by_a_normal_power(f)) return scaled_spacing(d, power_of_two(-f.e / 2));
  return std::min(std::ldexp(d, -f.e / 2), std::numeric_limits<double>::max());
}

double general_spacing(const cell_shape& s, const cell_edges& e, const indices& hkl) {
  return general_spacing(spacing_form_of(s, e, pattern_of(hkl)), hkl);
}

namespace {

// The sine and cosine of an angle, each up to one factor, as atan2 takes
// them: S 2^E and C.
struct sine_and_cosine {
  dd S;
  int E;
  dd C;
};

// All edges equal: the angle of the integer vectors themselves, the forms
// over v where both carry it (planes: S = v sqrt((3 - 2v) n'Gamma n),
// C = v (Q - v P); zone axes: S = sqrt(v (Q - v P) of n), C = p'Gamma q).
sine_and_cosine rhombohedral_sine_cosine(lattice kind, const cell_shape& s, const indices& p, const indices& q,
                                         const indices& n) {
  const double x[3] = {double(p.h), double(p.k), double(p.l)};
  const double y[3] = {double(q.h), double(q.k), double(q.l)};
  const double m[3] = {double(n.h), double(n.k), double(n.l)};
  const rhombohedral_integers pq = rhombohedral_integers_of(x, y);
  const rhombohedral_integers nn = rhombohedral_integers_of(m, m);
  const dd& v = s.versine;
  if (kind == lattice::reciprocal) {
    return {sqrt((dd{3, 0} - v * 2.0) * rhombohedral_gamma(v, nn)), 0, rhombohedral_adjugate_over_v(v, pq)};
  }
  return {sqrt(v * rhombohedral_adjugate_over_v(v, nn)), 0, rhombohedral_gamma(v, pq)};
}

sine_and_cosine sine_cosine_of(lattice kind, const cell_shape& s, const cell_edges& e, const indices& p,
                               const indices& q, const indices& n) {
  const bool planes = kind == lattice::reciprocal;
  const metric_dd direct = gamma_of(s);
  const metric_dd& A = planes ? s.adjugate : direct;
  const metric_dd& adjugate_of_A = planes ? direct : s.adjugate;  // over W for planes
  const scaled_vector x = vector_of(kind, e, p);
  const scaled_vector y = vector_of(kind, e, q);
  const scaled_vector m = cross_vector_of(kind, e, n);
  const dd S = sqrt((planes ? s.W : dd{1, 0}) * form(adjugate_of_A, m, m));
  // A cosine within the rounding of its 106 bits of 0 is 0: the pair is perpendicular.
  dd C = form(A, x, y);
  if (std::fabs(C.hi) <= 0x1p-100 * size_of_form(A, x, y)) C = {0, 0};
  return {S, m.e - x.e - y.e, C};
}

}  // namespace

double general_angle(lattice kind, const cell_shape& s, const cell_edges& e, const indices& p, const indices& q,
                     angle_unit unit) {
  const double half_turn = turns_in(unit).half_turn.hi;
  const indices n = cross(p, q);
  // Parallel triples are multiples of one another: the sign of the multiple is that of p . q.
  if (is_zero(n)) return dot(p, q) > 0 ? 0.0 : half_turn;
  const sine_and_cosine x =
      s.rhombohedral ? rhombohedral_sine_cosine(kind, s, p, q, n) : sine_cosine_of(kind, s, e, p, q, n);
  const double angle = angle_of(x.S, x.E, x.C, unit);
  return not_parallel_angle(angle, half_turn, std::nextafter(half_turn, 0.0));
}

// How much a form x'Mx can cancel: |x|'|M||x| / x'Mx is the same for M and
// for S = D^-1 M D^-1, D = sqrt(diag M), and at most lambda_max(|S|) /
// lambda_min(S) <= rowsum(|S|) rowsum(|S^-1|) (Gershgorin), where
// S^-1 = D M^-1 D = D A D / V^2 with A = adj(M), the other metric.
double cancellation_bound(const metric_dd& M, const metric_dd& A, double V2) {
  const double d[3] = {std::sqrt(M.g[0].hi), std::sqrt(M.g[1].hi), std::sqrt(M.g[2].hi)};
  const int at[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  double S = 0;
  double S_inverse = 0;
  for (int i = 0; i < 3; ++i) {
    double row = 0;
    double inverse_row = 0;
    for (int j = 0; j < 3; ++j) {
      row += std::fabs(M.g[at[i][j]].hi) / (d[i] * d[j]);
      inverse_row += std::fabs(A.g[at[i][j]].hi) * d[i] * d[j] / V2;
    }
    S = std::max(S, row);
    S_inverse = std::max(S_inverse, inverse_row);
  }
  return S * S_inverse;
}

double shape_cancellation(const cell_shape& s) {
  // adj(adj(Gamma)) = W Gamma and det(adj(Gamma)) = W^2.
  const metric_dd gamma = gamma_of(s);
  metric_dd W_gamma{};
  std::transform(std::begin(gamma.g), std::end(gamma.g), std::begin(W_gamma.g), [&](const dd& x) { return s.W * x; });
  return cancellation_bound(s.adjugate, W_gamma, s.W.hi * s.W.hi);
}

void lattice_cancellations(const cell_shape& s, double (&bound)[2]) {
  bound[0] = shape_cancellation(s);
  bound[1] = cancellation_bound(gamma_of(s), s.adjugate, s.W.hi);
}

// The general forms are within 2^-100 of their sizes, and a size within the
// bound of its form's value (of a cosine's, of the root of Q1 Q2): an angle
// moves by at most 2^-100 (k_G + k_R) of itself, and a spacing by half of
// 2^-100 k_R. 5e-13 leaves room for the last roundings.
bool forms_cancel_beyond_double_double(const cell_shape& s) {
  double bound[2];
  lattice_cancellations(s, bound);
  return 0x1p-100 * (bound[0] + bound[1]) > 5e-13;
}

exact_basis exact_basis_of(const cell_shape& s, const cell_edges& e) {
  exact_basis x{};
  const dd b = ldexp(dd{e.b.m, 0} / dd{e.a.m, 0}, e.b.e - e.a.e);
  const dd c = ldexp(dd{e.c.m, 0} / dd{e.a.m, 0}, e.c.e - e.a.e);
  const dd sine = sqrt(s.adjugate.g[0]);
  const dd w = sqrt(s.W);
  const dd entries[6] = {b * c * sine, c * s.adjugate.g[3] / sine,     b * s.adjugate.g[4] / sine,
                         w * c / sine, -(w * b * s.cosines[2] / sine), w * b};
  // 1 - cos x, as sin^2 x / (1 + cos x) below a right angle, of alpha, beta, gamma.
  const auto versine = [&](int i, const dd& cosine) {
    return cosine.hi >= 0 ? s.adjugate.g[i].hi / (1 + cosine.hi) : 1 - cosine.hi;
  };
  const double va = versine(0, s.cosines[2]);
  const double vb = versine(1, s.cosines[1]);
  const double vg = versine(2, s.cosines[0]);
  const dd terms{va + vb + vg + va * vb + vb * vg + vg * va, 0};
  x.in_range = std::min({entries[0].hi, entries[3].hi, entries[5].hi}) >= 0x1p-200;
  for (int i = 0; i < 6; ++i) {
    x.b[i] = entries[i];
    x.terms[i] = i == 1 ? (c * terms / sine).hi : i == 2 ? (b * terms / sine).hi : std::fabs(entries[i].hi);
    const double size = std::max(std::fabs(entries[i].hi), x.terms[i]);
    x.in_range = x.in_range && size <= 0x1p200 && (entries[i].hi == 0 || std::fabs(entries[i].hi) >= 0x1p-200);
  }
  const auto& [b11, b12, b13, b22, b23, b33] = x.b;
  x.cofactors[0] = b22 * b33;
  x.cofactors[1] = -(b12 * b33);
  x.cofactors[2] = b11 * b33;
  x.cofactors[3] = b12 * b23 - b13 * b22;
  x.cofactors[4] = -(b11 * b23);
  x.cofactors[5] = b11 * b22;
  x.root_V2 = w * b * c;
  return x;
}

namespace {

// Bt, B upper triangular, and At, A lower triangular, as the bases hold them.
struct vector_dd {
  dd x[3];
};
vector_dd upper_times(const dd (&B)[6], const indices& t) {
  const double h = t.h;
  const double k = t.k;
  const double l = t.l;
  return {{B[0] * h + B[1] * k + B[2] * l, B[3] * k + B[4] * l, B[5] * l}};
}
vector_dd lower_times(const dd (&A)[6], const indices& t) {
  const double h = t.h;
  const double k = t.k;
  const double l = t.l;
  return {{A[0] * h, A[1] * h + A[2] * k, A[3] * h + A[4] * k + A[5] * l}};
}
dd dot(const vector_dd& x, const vector_dd& y) { return x.x[0] * y.x[0] + x.x[1] * y.x[1] + x.x[2] * y.x[2]; }

}  // namespace

dd basis_form(const dd (&B)[6], const indices& t) {
  const vector_dd v = upper_times(B, t);
  return dot(v, v);
}

double basis_spacing(const exact_basis& x, const cell_edges& e, const indices& t) {
  return std::ldexp((x.root_V2 * e.a.m / sqrt(basis_form(x.b, t))).hi, e.a.e);
}

double basis_angle(const exact_basis& x, lattice kind, const indices& p, const indices& q, angle_unit unit) {
  const dd(&B)[6] = x.b;
  const dd(&A)[6] = x.cofactors;
  const double half_turn = turns_in(unit).half_turn.hi;
  const indices n = cross(p, q);
  if (is_zero(n)) return dot(p, q) > 0 ? 0.0 : half_turn;
  dd S{};
  dd C{};
  if (kind == lattice::reciprocal) {
    C = dot(upper_times(B, p), upper_times(B, q));
    const vector_dd m = lower_times(A, n);
    S = sqrt(dot(m, m));
  } else {
    C = dot(lower_times(A, p), lower_times(A, q));
    const vector_dd m = upper_times(B, n);
    S = sqrt(dot(m, m)) * (B[0] * B[3] * B[5]);
  }
  return not_parallel_angle(angle_of(S, 0, C, unit), half_turn, std::nextafter(half_turn, 0.0));
}

double general_volume(const cell_shape& s, const cell_edges& e) {
  const scaled abc = scaled_of(e.a) * scaled_of(e.b) * scaled_of(e.c);
  return std::ldexp((abc.m * sqrt(s.W)).hi, abc.e);
}

}  // namespace latcalc::detail
