// SPDX-License-Identifier: MIT
// The forms x'Gy of a metric in double, the bound on their rounding error, and
// what the bound lets an answer from them keep. Where it does not hold, the
// general forms (general_forms.h) answer.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geometry.h"
#include "indices.h"
#include "inverse_trig.h"
#include "triples.h"

namespace latcalc::detail {

// A symmetric metric: g11, g22, g33 on the diagonal, then g12, g13, g23.
struct metric {
  double g[6];
};

// A form with its size, the sum of the magnitudes of its terms.
struct bounded_form {
  double value, size;
};

// A triple's indices in double, or a vector made of them by powers of two
// (general_forms.h's normalized vectors).
struct real_triple {
  double x[3];
};
inline real_triple real(const indices& t) { return {{double(t.h), double(t.k), double(t.l)}}; }

// The index products of x'gy, exact: x1 y1, x2 y2, x3 y3, x1 y2 + x2 y1,
// x1 y3 + x3 y1, x2 y3 + x3 y2.
struct index_products {
  double p[6];
};
inline index_products products_of(const real_triple& x, const real_triple& y) {
  const auto& [x0, x1, x2] = x.x;
  const auto& [y0, y1, y2] = y.x;
  return {{x0 * y0, x1 * y1, x2 * y2, x0 * y1 + x1 * y0, x0 * y2 + x2 * y0, x1 * y2 + x2 * y1}};
}
inline index_products products_of(const indices& x, const indices& y) { return products_of(real(x), real(y)); }
// x × y, exact for triples of indices in range, whose components it keeps
// below 2^31.
inline real_triple cross(const real_triple& x, const real_triple& y) {
  const auto& [x0, x1, x2] = x.x;
  const auto& [y0, y1, y2] = y.x;
  return {{x1 * y2 - x2 * y1, x2 * y0 - x0 * y2, x0 * y1 - x1 * y0}};
}

// The holohedry of a crystal system, so far as its spacing form is summed
// from the lattice's integer invariants: N = h^2 + k^2 + l^2 (cubic),
// h^2 + k^2 and l^2 (tetragonal), h^2 + hk + k^2 and l^2 (hexagonal), N and
// P = hk + kl + lh (rhombohedral). Planes that the holohedry makes
// equivalent then have products, and so spacings, equal to the bit; the
// other systems' products change only in sign, against coefficients of 0.
enum class holohedry : unsigned char { general, cubic, tetragonal, hexagonal, rhombohedral };
inline holohedry holohedry_of(char system) {
  switch (system) {
    case latcalc::cubic: return holohedry::cubic;
    case latcalc::tetragonal: return holohedry::tetragonal;
    case latcalc::hexagonal: return holohedry::hexagonal;
    case latcalc::rhombohedral: return holohedry::rhombohedral;
    default: return holohedry::general;
  }
}

// The products of h'gh that the holohedry's form reads, each exact, with its
// coefficients where products_of has them: the invariant of h and k in the
// place of h^2, 2P in the place of 2hk.
inline index_products spacing_products(holohedry of, const indices& t) {
  const double h = t.h;
  const double k = t.k;
  const double l = t.l;
  switch (of) {
    case holohedry::cubic: return {{h * h + k * k + l * l, 0, 0, 0, 0, 0}};
    case holohedry::tetragonal: return {{h * h + k * k, 0, l * l, 0, 0, 0}};
    case holohedry::hexagonal: return {{h * h + h * k + k * k, 0, l * l, 0, 0, 0}};
    case holohedry::rhombohedral: return {{h * h + k * k + l * l, 0, 0, 2 * (h * k + k * l + l * h), 0, 0}};
    default: return products_of(t, t);
  }
}

// x'gy in double, alone where a bound of the cell's holds for every form.
inline double form_value(const metric& g, const index_products& x) {
  const auto& [g11, g22, g33, g12, g13, g23] = g.g;
  const auto& [p11, p22, p33, p12, p13, p23] = x.p;
  return g11 * p11 + g22 * p22 + g33 * p33 + g12 * p12 + g13 * p13 + g23 * p23;
}
inline double form_value(const metric& g, const indices& x, const indices& y) {
  return form_value(g, products_of(x, y));
}

// Which coefficients of a metric may be nonzero: all, the diagonal alone
// (axes at right angles), or that and g12 or g13. A form may leave out the
// others' terms: each adds exactly 0, so that a form of a triple with itself
// keeps its bits, and one of two triples at most changes the sign of a 0.
enum class metric_terms : unsigned char { all, diagonal, diagonal_and_12, diagonal_and_13 };
inline metric_terms metric_terms_of(const metric& g) {
  const bool g12 = g.g[3] != 0;
  const bool g13 = g.g[4] != 0;
  if (g.g[5] != 0 || (g12 && g13)) return metric_terms::all;
  if (g12) return metric_terms::diagonal_and_12;
  return g13 ? metric_terms::diagonal_and_13 : metric_terms::diagonal;
}
// x'gy as form_value gives it, less the terms left out.
template <metric_terms terms>
inline double form_value_of(const metric& g, const indices& x, const indices& y) {
  const auto& [g11, g22, g33, g12, g13, g23] = g.g;
  const auto& [p11, p22, p33, p12, p13, p23] = products_of(x, y).p;
  const double diagonal = g11 * p11 + g22 * p22 + g33 * p33;
  if constexpr (terms == metric_terms::diagonal) return diagonal;
  if constexpr (terms == metric_terms::diagonal_and_12) return diagonal + g12 * p12;
  if constexpr (terms == metric_terms::diagonal_and_13) return diagonal + g13 * p13;
  return diagonal + g12 * p12 + g13 * p13 + g23 * p23;
}
inline double form_value(const metric& g, metric_terms terms, const indices& x, const indices& y) {
  switch (terms) {
    case metric_terms::diagonal: return form_value_of<metric_terms::diagonal>(g, x, y);
    case metric_terms::diagonal_and_12: return form_value_of<metric_terms::diagonal_and_12>(g, x, y);
    case metric_terms::diagonal_and_13: return form_value_of<metric_terms::diagonal_and_13>(g, x, y);
    default: return form_value_of<metric_terms::all>(g, x, y);
  }
}

// h'gh as form_value of spacing_products gives it: of a holohedry's
// invariants, the terms whose products may be nonzero; else those of the
// metric's terms. Each term left out adds exactly 0.
inline double spacing_value(const metric& g, holohedry of, metric_terms terms, const indices& t) {
  if (of == holohedry::general) return form_value(g, terms, t, t);
  const index_products x = spacing_products(of, t);
  switch (of) {
    case holohedry::cubic: return g.g[0] * x.p[0];
    case holohedry::rhombohedral: return g.g[0] * x.p[0] + g.g[3] * x.p[3];
    default: return g.g[0] * x.p[0] + g.g[2] * x.p[2];  // tetragonal and hexagonal
  }
}

// x'gy with its size, taken with the coefficients' magnitudes m: |g| where
// each coefficient is rounded once, more where a coefficient is a difference
// that may cancel.
inline bounded_form form(const metric& g, const metric& m, const index_products& t) {
  double size = 0;
  for (int i = 0; i < 6; ++i) size += std::fabs(m.g[i] * t.p[i]);
  return {form_value(g, t), size};
}
inline bounded_form form(const metric& g, const metric& m, const indices& x, const indices& y) {
  return form(g, m, products_of(x, y));
}
inline bounded_form form(const metric& g, const indices& x, const indices& y) { return form(g, g, x, y); }
inline bounded_form form(const metric& g, const real_triple& x, const real_triple& y) {
  return form(g, g, products_of(x, y));
}
// h'gh from the holohedry's products, with its size.
[[gnu::always_inline]] inline bounded_form spacing_form_value(const metric& g, holohedry of, const indices& t) {
  const index_products p = spacing_products(of, t);
  double size = 0;
  for (int i = 0; i < 6; ++i) size += std::fabs(g.g[i] * p.p[i]);
  return {form_value(g, p), size};
}

// A form is within this of its value per unit of its size: each coefficient
// within 10 units of rounding of its magnitude, one for each product and
// five for the sums.
inline constexpr double form_error = 16 * 0x1p-53;

// Positive and in the normal range, where the bound holds; false for NaN.
// The tests here are taken without a branch, so that loops over them stay
// in vector lanes.
inline bool in_range(double value) { return (int(value >= 0x1p-1022) & int(value <= 0x1p1020)) != 0; }

// Edges from 2^-96 to 2^96 (about 1e-29 to 8e28 Angstroms) leave every
// product in the forms in double, up to the sixth power of an edge times a
// product of indices, inside the normal range; other cells go to the general
// forms, which take the edges out as powers of two.
inline bool ordinary(double edge) { return edge >= 0x1p-96 && edge <= 0x1p96; }

// d = 1/sqrt(q) is within 1e-12 of itself where q cancelled by less than this
// (half of 512 form errors, with a few units for the root and the quotient).
inline constexpr double spacing_cancellation = 512;
inline bool keeps_spacing_digits(const bounded_form& q) {
  return (int(in_range(q.value)) & int(q.size < spacing_cancellation * q.value)) != 0;
}

// A triangular matrix T in double by rows, upper (t11 t12 t13 t22 t23 t33)
// or lower (t11 t21 t22 t31 t32 t33), each entry within 2 units of rounding
// of its magnitude m.
struct triangular {
  double e[6];
  double m[6];
  bool upper;
};

// Tx, each component with its size s = m|x|, within 5 s units of rounding.
struct basis_vector {
  double v[3], s[3];
};
template <bool upper>
[[gnu::always_inline]] inline basis_vector times(const triangular& T, const real_triple& x) {
  const auto& [h, k, l] = x.x;
  const auto& e = T.e;
  const auto& m = T.m;
  const double a = std::fabs(h);
  const double b = std::fabs(k);
  const double c = std::fabs(l);
  if constexpr (upper) {
    return {{e[0] * h + e[1] * k + e[2] * l, e[3] * k + e[4] * l, e[5] * l},
            {m[0] * a + m[1] * b + m[2] * c, m[3] * b + m[4] * c, m[5] * c}};
  } else {
    return {{e[0] * h, e[1] * h + e[2] * k, e[3] * h + e[4] * k + e[5] * l},
            {m[0] * a, m[1] * a + m[2] * b, m[3] * a + m[4] * b + m[5] * c}};
  }
}
inline basis_vector times(const triangular& T, const real_triple& x) {
  return T.upper ? times<true>(T, x) : times<false>(T, x);
}

// The basis B of R = B'B (exact_basis, general_forms.h) in double, upper
// triangular: h'Rh = |Bh|^2, whose terms cancel within each component of Bh
// alone, which for a thin or needle cell is far less than in h'Rh.
// |Bh|^2 with its size sum (|v_i| + 2^-44 s_i) s_i, where v = Bh and s = m|h|:
// each v_i is within 5 s_i units of rounding, so the sum of squares within
// 10 units of the size and 3 of itself.
[[gnu::always_inline]] inline bounded_form basis_form_value(const triangular& B, const indices& t) {
  const auto [v, s] = times<true>(B, real(t));
  const double size = (std::fabs(v[0]) + 0x1p-44 * s[0]) * s[0] + (std::fabs(v[1]) + 0x1p-44 * s[1]) * s[1] +
                      (std::fabs(v[2]) + 0x1p-44 * s[2]) * s[2];
  return {v[0] * v[0] + v[1] * v[1] + v[2] * v[2], size};
}

// Below this size per value, |Bh|^2 is within 10 * 512 + 3 units of rounding
// (5.7e-13) of itself and d within 1e-12. The basis is made only where its
// diagonal and entries keep every form of a plain triple in the normal range,
// and that of (0 0 0), 0, fails the test.
inline constexpr double basis_cancellation = 512;
inline bool keeps_basis_digits(const bounded_form& q) { return q.size < basis_cancellation * q.value; }

// The angles of such a cell from its basis, where the metric's forms cancel
// beyond the bounds. Planes take their vectors from B, and their sines from
// the cofactors C = cof(B), lower triangular, as Bp x Bq = C (p x q); zone
// axes from C, whose C'C is adj(R) = V^2 G, and from B, as Cu x Cv = det(B)
// B (u x v), the sine then times root_scale = |det(B)|.
struct angle_basis {
  triangular vectors, sines;
  double root_scale;
};

// u.v with its size (sum (|u_i| t_i + s_i |v_i|) / 2 + 2^-44 s_i t_i, for
// sizes s and t): the components' errors and the sums' rounding keep it
// within 16 units of that, the form_error of a metric's form, whose bounds
// it then takes.
[[gnu::always_inline]] inline bounded_form basis_product(const basis_vector& u, const basis_vector& v) {
  double size = 0;
  for (int i = 0; i < 3; ++i)
    size += (std::fabs(u.v[i]) * v.s[i] + u.s[i] * std::fabs(v.v[i])) * 0.5 + 0x1p-44 * (u.s[i] * v.s[i]);
  return {u.v[0] * v.v[0] + u.v[1] * v.v[1] + u.v[2] * v.v[2], size};
}

// Such a cosine, from forms that cancelled by at most k (size over value,
// and for M size over sqrt(Q1 Q2)), is within 2 k form_error + 2^-52 of
// itself; the angle moves by that over sin(phi), and phi sin(phi) >
// 1.18 (1 - cos(phi)) up to a right angle. So where the error is at most
// 1e-12 (1 - |cos|), acos gives the angle within 1e-12 of itself and of a
// radian: for k up to acos_budget(cos), and |cos| up to acos_limit(k).
inline double acos_budget(double cosine) {
  constexpr double per_error = 1 / (2 * form_error);  // a hair from the quotient, which a bound does not feel
  return (1e-12 * (1 - std::fabs(cosine)) - 0x1p-52) * per_error;
}
constexpr double acos_limit(double k) { return 1 - (2 * k * form_error + 0x1p-52) / 1e-12; }
// From |M| >= acos_reach sqrt(Q1 Q2) on, the cosine is beyond acos_limit(0),
// where the budget is below 0 and acos keeps the digits of no pair.
inline constexpr double acos_reach = 0.9999;
static_assert(acos_reach * (1 - 0x1p-52) > acos_limit(0));

// A cosine M / sqrt(Q1 Q2), whether acos keeps its digits, and the root; NaN
// where a form left the range.
struct bounded_cosine {
  double cosine;
  bool holds;
  double root;
};

inline constexpr double no_answer = std::numeric_limits<double>::quiet_NaN();
inline constexpr bounded_cosine no_cosine{no_answer, false, 0};

// With a bound on cancellation known beforehand, as acos_limit.
inline bounded_cosine cosine_of(const bounded_form& Q1, const bounded_form& Q2, const bounded_form& M, double limit) {
  // The product in range, not its root alone: the root of a subnormal
  // product is normal, without its digits.
  const double product = Q1.value * Q2.value;
  const double root = std::sqrt(product);
  if (!in_range(Q1.value) || !in_range(Q2.value) || !in_range(product)) return no_cosine;
  const double cosine = M.value / root;
  return {cosine, std::fabs(cosine) < limit, root};
}
inline bounded_cosine cosine_of(const bounded_form& Q1, const bounded_form& Q2, const bounded_form& M) {
  const bounded_cosine c = cosine_of(Q1, Q2, M, 0);
  if (c.root == 0) return c;
  const double k = acos_budget(c.cosine);
  return {c.cosine, Q1.size <= k * Q1.value && Q2.size <= k * Q2.value && M.size <= k * c.root, c.root};
}

// The cosine from the values of the forms alone, where a bound on
// cancellation known beforehand (acos_limit) holds for every form in the
// metric A; whether acos keeps its digits there and every form is in range.
struct value_cosine {
  double cosine;
  bool holds;
};
// The forms may leave out the terms that metric_terms does: M's sign of a 0
// leaves the arccos as it is.
template <metric_terms terms = metric_terms::all>
inline value_cosine cosine_of_values(const metric& A, const indices& p, const indices& q, double limit) {
  const double Q1 = form_value_of<terms>(A, p, p);
  const double Q2 = form_value_of<terms>(A, q, q);
  const double root = std::sqrt(Q1 * Q2);
  const double cosine = form_value_of<terms>(A, p, q) / root;
  // Every test taken, with no branch, so that a loop over many pairs stays in vector registers.
  const int holds = int(in_range(Q1)) & int(in_range(Q2)) & int(in_range(root)) & int(std::fabs(cosine) < limit);
  return {cosine, holds != 0};
}
// The same in a wide cell's scaled metric (angle_metrics), where the forms
// are in range from least_form: their product is taken in range too, since
// the forms may be small enough for it to leave the normal range, and a
// root of a subnormal product is normal without its digits.
inline value_cosine cosine_of_scaled_values(const metric& A, double least_form, const indices& p, const indices& q,
                                            double limit) {
  const double Q1 = form_value_of<metric_terms::all>(A, p, p);
  const double Q2 = form_value_of<metric_terms::all>(A, q, q);
  const double product = Q1 * Q2;
  const double cosine = form_value_of<metric_terms::all>(A, p, q) / std::sqrt(product);
  const int holds = int(Q1 >= least_form) & int(Q2 >= least_form) & int(in_range(Q1)) & int(in_range(Q2)) &
                    int(in_range(product)) & int(std::fabs(cosine) < limit);
  return {cosine, holds != 0};
}
// The angle in radians from those; NaN where they do not hold.
template <metric_terms terms = metric_terms::all>
inline double acos_of_values(const metric& A, const indices& p, const indices& q, double limit) {
  const value_cosine c = cosine_of_values<terms>(A, p, q, limit);
  return c.holds ? arccos(c.cosine) : no_answer;
}
// The cosine of the values, of the terms that may be nonzero.
inline value_cosine cosine_of_values(const metric& A, metric_terms terms, const indices& p, const indices& q,
                                     double limit) {
  switch (terms) {
    case metric_terms::diagonal: return cosine_of_values<metric_terms::diagonal>(A, p, q, limit);
    case metric_terms::diagonal_and_12: return cosine_of_values<metric_terms::diagonal_and_12>(A, p, q, limit);
    case metric_terms::diagonal_and_13: return cosine_of_values<metric_terms::diagonal_and_13>(A, p, q, limit);
    default: return cosine_of_values(A, p, q, limit);
  }
}

// Near parallel, the angle from its sine as well: with n = p × q, exact in
// integers, sin^2(phi) Q1 Q2 = n' adj(A) n (A the metric of Q1, Q2 and M), so
// phi = atan2(sqrt(S), M) with S = n' adj(A) n. Its error is at most
// form_error (k_S / 2 + k_M) with k_S the cancellation of S and k_M that of
// M: below 1e-12 of phi where these hold.
inline bool sine_holds(const bounded_form& S, const bounded_form& M, double root) {
  return (int(in_range(S.value)) & int(S.size < 512 * S.value) & int(M.size < 256 * root)) != 0;
}

// What an angle in double reads: its forms in A, the sine's in B, where
// n' adj(A) n = scale root_scale^2 (n' B n), the sine being sqrt(scale n'Bn)
// times root_scale. Where the metrics are scaled (a wide cell's), the forms
// are in range from least_form, and the angles but 0 from least_degrees.
struct angle_metrics {
  metric A, B;
  double scale;
  bool scaled = false;
  double root_scale = 1;
  double least_form = 0x1p-1022;
  double least_degrees = 0;
};

// The angle of a pair that is not parallel, in a unit whose half turn is
// given with the double below it: never 0 nor the half turn, which belong to
// the parallel pairs alone, however near the pair. Without a branch, so that
// a loop over many pairs stays in vector registers.
inline double not_parallel_angle(double angle, double half_turn, double below_half_turn) {
  return angle == half_turn ? below_half_turn : angle == 0 ? std::numeric_limits<double>::denorm_min() : angle;
}
inline double not_parallel_angle(double radians) {
  return not_parallel_angle(radians, std::numbers::pi, 0x1.921fb54442d17p+1);  // the double below pi
}
inline double not_parallel_degrees(double degrees) {
  return not_parallel_angle(degrees, 180, 0x1.67fffffffffffp+7);  // the double below 180
}

// The angle in radians of two triples, neither zero, near parallel, in
// double: exactly 0 or pi for parallel triples, else from the sine where
// that keeps its digits; NaN where the general form must answer.
// adjugate_form(n) is n' adj(A) n. Out of line: few pairs come here. The
// triples come by value, so that the caller's stay in registers: a vector
// load of their stores would wait for the stores.
template <typename AdjugateForm>
[[gnu::noinline]] double angle_from_sine(const bounded_form& M, double root, indices p, indices q,
                                         AdjugateForm adjugate_form, double root_scale) {
  const indices n = cross(p, q);
  // Parallel triples are multiples of one another: the sign of the multiple is that of p . q.
  if (is_zero(n)) return dot(p, q) > 0 ? 0.0 : std::numbers::pi;
  const bounded_form S = adjugate_form(n);
  if (!sine_holds(S, M, root)) return no_answer;
  const double sine = std::sqrt(S.value) * root_scale;
  if (!(sine >= std::numeric_limits<double>::min())) return no_answer;
  return not_parallel_angle(arctan2(sine, M.value));
}

// The same from acos where that keeps its digits.
template <typename AdjugateForm>
double fast_angle(const bounded_cosine& c, const bounded_form& M, const indices& p, const indices& q,
                  AdjugateForm adjugate_form, double root_scale = 1) {
  if (!(c.cosine == c.cosine)) return no_answer;  // no comparison with NaN, which would raise a flag
  if (c.holds) return arccos(c.cosine);
  return angle_from_sine(M, c.root, p, q, adjugate_form, root_scale);
}

// The sine's angle in degrees of triples x and y near parallel, n = x × y,
// from the sine's form S (the sine being sqrt(S) root_scale), M, and the
// root of Q1 Q2: kept, the angle of a pair not parallel, and the angle
// itself, exactly 0 or 180 for parallel triples; whether the sine holds,
// where they are not. Without a branch, so that a loop over many pairs stays
// in vector registers; the indices are taken to be in range.
struct sine_lane {
  double degrees, kept;
  int parallel, holds;
};
[[gnu::always_inline]] inline sine_lane sine_lane_of(const indices& x, const indices& y, const real_triple& n,
                                                     const bounded_form& S, const bounded_form& M, double root,
                                                     double root_scale) {
  // is_zero(n) and the sign of x . y in doubles, exact for indices in range.
  const int parallel = int(std::fabs(n.x[0]) + std::fabs(n.x[1]) + std::fabs(n.x[2]) == 0);
  const double xy = double(x.h) * y.h + double(x.k) * y.k + double(x.l) * y.l;
  const double sine = std::sqrt(S.value) * root_scale;
  // Taken in every lane before the choice, which then stays a select.
  const double kept = not_parallel_degrees(arctan2_in_degrees(sine, M.value));
  const int holds = int(sine_holds(S, M, root)) & int(sine >= std::numeric_limits<double>::min());
  return {parallel != 0 ? (xy > 0 ? 0.0 : 180.0) : kept, kept, parallel, holds};
}

// In degrees, as the bounded kernels take it: from the sine's lane first,
// and from acos where the sine does not keep its digits and acos does:
// where forms may cancel, the sine keeps them for nearly every pair. The
// triples are taken to be plain.
template <typename AdjugateForm>
double bounded_degrees(const bounded_cosine& c, const bounded_form& M, const indices& p, const indices& q,
                       AdjugateForm adjugate_form, double root_scale) {
  if (!(c.cosine == c.cosine)) return no_answer;
  const indices n = cross(p, q);
  const sine_lane s = sine_lane_of(p, q, real(n), adjugate_form(n), M, c.root, root_scale);
  if ((s.parallel | s.holds) != 0) return s.degrees;
  return c.holds ? arccos_in_degrees(c.cosine) : no_answer;
}

// A well conditioned cell's angle in degrees of a pair whose cosine passes
// its acos_limit, from the sine, with A and B its angle_metrics' and scale
// theirs; whether it answers, as an int. Its indices are taken to be in
// range and not zero.
struct sine_degrees {
  double degrees;
  int answers;
};
[[gnu::always_inline]] inline sine_degrees near_parallel_angle(const metric& A, const metric& B, double scale,
                                                               double limit, const indices& p, const indices& q) {
  const real_triple x = real(p);
  const real_triple y = real(q);
  const real_triple c = cross(x, y);
  const double Q1 = form(A, x, x).value;
  const double Q2 = form(A, y, y).value;
  const bounded_form M = form(A, x, y);
  const bounded_form G = form(B, c, c);
  const bounded_form S{scale * G.value, scale * G.size};
  const double product = Q1 * Q2;
  const double root = std::sqrt(product);
  const int ranged = int(in_range(Q1)) & int(in_range(Q2)) & int(in_range(product));
  const int near = int(std::fabs(M.value / root) < limit) ^ 1;
  const sine_lane s = sine_lane_of(p, q, c, S, M, root, 1);
  return {s.degrees, ranged & near & (s.parallel | s.holds)};
}

}  // namespace latcalc::detail
