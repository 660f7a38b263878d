// SPDX-License-Identifier: MIT
// The prepared cell: the metric tensors of a cell formed once, to 106 bits,
// and each question answered from them in double where a bound on the
// rounding error allows, from the 106-bit metric where it does not.
//
// With the edges in units of a, G is the direct metric and R = adj(G) = V^2 G*
// the reciprocal one times V^2 (Giacovazzo et al., Fundamentals of
// Crystallography, ch. 2). Then
//   1/d^2 = h' R h / (a^2 V^2),
// and for two triples x, y in a metric A, with n = x × y (exact in integers),
//   cos = x'Ay / sqrt((x'Ax)(y'Ay)),  sin = sqrt(n' adj(A) n) / sqrt((x'Ax)(y'Ay)),
// where adj(G) = R for zone axes, and adj(R) = V^2 G for planes.
#include "cell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_rule.h"
#include "geometry.h"
#include "metric.h"
#include "precision.h"
#include "scaled_metric.h"

namespace latcalc {
namespace {

using detail::dd;
using detail::two_prod;

// An index triple, or a cross product of two, as exact doubles.
struct vec {
  double x, y, z;
};

vec of(const indices& t) { return {double(t.h), double(t.k), double(t.l)}; }

vec cross(const indices& p, const indices& q) {
  const auto c = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) { return double(a * b - c * d); };
  return {c(p.k, q.l, p.l, q.k), c(p.l, q.h, p.h, q.l), c(p.h, q.k, p.k, q.h)};
}

// x' g y to about 106 bits: every product of two indices is exact.
[[gnu::noinline, gnu::cold]] dd exact_form(const cell::metric& m, const vec& x, const vec& y) {
  const auto coefficient = [&](int i) { return dd{m.hi[i], m.lo[i]}; };
  return coefficient(0) * two_prod(x.x, y.x) + coefficient(1) * two_prod(x.y, y.y) +
         coefficient(2) * two_prod(x.z, y.z) + coefficient(3) * (two_prod(x.x, y.y) + two_prod(x.y, y.x)) +
         coefficient(4) * (two_prod(x.x, y.z) + two_prod(x.z, y.x)) +
         coefficient(5) * (two_prod(x.y, y.z) + two_prod(x.z, y.y));
}

cell::metric metric_of(const dd (&g)[6]) {
  cell::metric m{};
  for (int i = 0; i < 6; ++i) {
    m.hi[i] = g[i].hi;
    m.lo[i] = g[i].lo;
  }
  return m;
}

// sin, cos and 1 - cos of a cell angle in degrees (a fixed one exactly).
detail::trigonometry angle_of(setting s, double degrees) {
  if (s != setting::free) return detail::trigonometry_of(s, 0);
  return detail::trigonometry_from(detail::sin_cos_degrees(degrees / 2));  // degrees / 2 is exact
}

// How much a form x'Mx can cancel: |x|'|M||x| / x'Mx is the same for M and
// for S = D^-1 M D^-1, D = sqrt(diag M), and at most lambda_max(|S|) /
// lambda_min(S) <= rowsum(|S|) rowsum(|S^-1|) (Gershgorin), where
// S^-1 = D M^-1 D = D A D / V^2 with A = adj(M), the other metric.
double cancellation_bound(const dd (&M)[6], const dd (&A)[6], double V2) {
  const double d[3] = {std::sqrt(M[0].hi), std::sqrt(M[1].hi), std::sqrt(M[2].hi)};
  const int at[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  double S = 0;
  double S_inverse = 0;
  for (int i = 0; i < 3; ++i) {
    double row = 0;
    double inverse_row = 0;
    for (int j = 0; j < 3; ++j) {
      row += std::fabs(M[at[i][j]].hi) / (d[i] * d[j]);
      inverse_row += std::fabs(A[at[i][j]].hi) * d[i] * d[j] / V2;
    }
    S = std::max(S, row);
    S_inverse = std::max(S_inverse, inverse_row);
  }
  return S * S_inverse;
}

// How near +-1 a cosine may come in a metric whose forms cancel by at most
// `bound`: each form is within 7.5 bound units of rounding of its value (M of
// the root of Q1 Q2), so the cosine is within (15 bound + 4) of them, which
// moves the angle phi by that over sin(phi); sin(phi) phi >= phi^2 (1 - phi^2 / 6)
// must keep the move below 5e-13 of phi. Taken no nearer than 0.875 where the bound is
// large, and no nearer than 0.999, beyond which the sine does better anyway.
double acos_limit(double bound) {
  const double error = (15 * bound + 4) * 0x1p-53;
  const double phi = std::sqrt(error / 5e-13) * 1.25;  // the 1.25 covers the phi^2 / 6 for phi < 0.8
  if (!(phi < 0.5)) return 0.875;
  return std::min(0.999, std::cos(phi));
}

// sin(m / 2) of a margin m in degrees, from whichever of m / 2 and
// 180 - m / 2 is the smaller, so that its digits are those of the margin.
// For the sum s = alpha + beta + gamma, sin(s / 2) = sin((360 - s) / 2).
dd sin_of_half_degrees(const dd& m) {
  dd half{m.hi / 2, m.lo / 2};
  if (half.hi > 90) half = dd{180, 0} - half;
  const detail::sine_cosine_dd at = detail::sin_cos_degrees(half.hi);
  return at.sin + at.cos * (half.lo * detail::radians_per_degree_dd.hi);
}

}  // namespace

const char* version() { return LATCALC_VERSION; }

const char* describe(index_error error) {
  switch (error) {
    case index_error::out_of_range: return "an index is outside -32768 to 32767";
    case index_error::zero_plane: return "the plane (0 0 0) has no spacing and makes no angle";
    case index_error::zero_axis: return "the zone axis [0 0 0] makes no angle";
    case index_error::size_mismatch: return "the arrays of indices and of results differ in length";
    case index_error::none: break;
  }
  return "no error";
}

const char* describe(cell_defect defect) {
  switch (defect) {
    case cell_defect::edge_a: return "the edge a is not a finite positive length";
    case cell_defect::edge_b: return "the edge b is not a finite positive length";
    case cell_defect::edge_c: return "the edge c is not a finite positive length";
    case cell_defect::angle_alpha: return "the angle alpha is not between 0 and 180 degrees";
    case cell_defect::angle_beta: return "the angle beta is not between 0 and 180 degrees";
    case cell_defect::angle_gamma: return "the angle gamma is not between 0 and 180 degrees";
    case cell_defect::no_volume: return "the angles enclose no volume";
    case cell_defect::none: break;
  }
  return "no defect";
}

expected<cell, cell_defect> cell::cubic(double a) { return make(latcalc::cubic, a, a, a, 90, 90, 90); }
expected<cell, cell_defect> cell::tetragonal(double a, double c) {
  return make(latcalc::tetragonal, a, a, c, 90, 90, 90);
}
expected<cell, cell_defect> cell::orthorhombic(double a, double b, double c) {
  return make(latcalc::orthorhombic, a, b, c, 90, 90, 90);
}
expected<cell, cell_defect> cell::hexagonal(double a, double c) {
  return make(latcalc::hexagonal, a, a, c, 90, 90, 120);
}
expected<cell, cell_defect> cell::rhombohedral(double a, double alpha) {
  return make(latcalc::rhombohedral, a, a, a, alpha, alpha, alpha);
}
expected<cell, cell_defect> cell::monoclinic(double a, double b, double c, double beta) {
  return make(latcalc::monoclinic, a, b, c, 90, beta, 90);
}
expected<cell, cell_defect> cell::triclinic(double a, double b, double c, double alpha, double beta, double gamma) {
  return make(latcalc::triclinic, a, b, c, alpha, beta, gamma);
}

expected<cell, cell_defect> cell::make(char system, double a, double b, double c, double alpha, double beta,
                                       double gamma) {
  const cell_defect defect = detail::defect_of(a, b, c, radians_from_degrees(alpha), radians_from_degrees(beta),
                                               radians_from_degrees(gamma), system);
  if (defect != cell_defect::none) return defect;
  const system_parameters& p = *parameters_of(system);
  cell x;
  x.system_ = system;
  x.a_ = a;
  x.b_ = b;
  x.c_ = c;
  x.alpha_ = alpha;
  x.beta_ = beta;
  x.gamma_ = gamma;

  const dd B = dd{b, 0} / dd{a, 0};
  const dd C = dd{c, 0} / dd{a, 0};
  const detail::trigonometry ta = angle_of(p.alpha, alpha);
  const detail::trigonometry tb = angle_of(p.beta == setting::as_alpha ? setting::free : p.beta, beta);
  const detail::trigonometry tg = angle_of(p.gamma == setting::as_alpha ? setting::free : p.gamma, gamma);
  const dd& sin_a = ta.sin;
  const dd& sin_b = tb.sin;
  const dd& sin_g = tg.sin;
  const dd& cos_a = ta.cos;
  const dd& cos_b = tb.cos;
  const dd& cos_g = tg.cos;
  // V^2 / (a b c)^2. With free angles, the product form of their margins in
  // degrees (cell_angles.h), which keeps its digits in the thinnest cells.
  dd W = sin_b * sin_b * (sin_g * sin_g);
  if (p.alpha == setting::free) {
    const dd margins[] = {dd{alpha, 0} + beta + gamma, dd{beta, 0} + gamma - alpha, dd{gamma, 0} + alpha - beta,
                          dd{alpha, 0} + beta - gamma};
    W = dd{4, 0} * sin_of_half_degrees(margins[0]) * sin_of_half_degrees(margins[1]) * sin_of_half_degrees(margins[2]) *
        sin_of_half_degrees(margins[3]);
  }
  const dd V2 = B * B * (C * C) * W;
  const dd G[6] = {{1, 0}, B * B, C * C, B * cos_g, C * cos_b, B * C * cos_a};
  const dd R[6] = {B * B * (C * C) * (sin_a * sin_a),
                   C * C * (sin_b * sin_b),
                   B * B * (sin_g * sin_g),
                   B * (C * C) * detail::reciprocal_factor(ta, tb, tg),
                   B * B * C * detail::reciprocal_factor(tg, ta, tb),
                   B * C * detail::reciprocal_factor(tb, tg, ta)};
  dd V2G[6];
  for (int i = 0; i < 6; ++i) V2G[i] = V2 * G[i];
  x.direct_ = metric_of(G);
  x.reciprocal_ = metric_of(R);
  x.reciprocal_adjugate_ = metric_of(V2G);
  x.V2_ = V2.hi;
  x.V2_lo_ = V2.lo;
  x.a_V_ = a * std::sqrt(V2.hi);
  for (int i = 0; i < 6; ++i) x.spacing_form_[i] = (i < 3 ? 1 : 2) * R[i].hi;
  const double reciprocal_bound = cancellation_bound(R, G, V2.hi);
  const double direct_bound = cancellation_bound(G, R, V2.hi);
  x.well_conditioned_ = reciprocal_bound < 64;
  x.direct_well_conditioned_ = direct_bound < 64;
  x.acos_limit_ = acos_limit(reciprocal_bound);
  x.direct_acos_limit_ = acos_limit(direct_bound);
  x.volume_ = a * a * a * std::sqrt(V2.hi);
  // In a well conditioned cell every form is at least 1/64 of its largest
  // term, so at least 1/64 of the smallest diagonal entry, and at most six
  // terms of the largest entry times 2^30: within the normal range when the
  // entries allow, for every triple.
  double largest = 0;
  double smallest_diagonal = x.spacing_form_[0];
  for (int i = 0; i < 6; ++i) largest = std::max(largest, std::fabs(x.spacing_form_[i]));
  for (int i = 1; i < 3; ++i) smallest_diagonal = std::min(smallest_diagonal, x.spacing_form_[i]);
  x.spans_in_range_ = x.well_conditioned_ && smallest_diagonal / 64 >= 0x1p-1022 && largest * 0x1p33 <= 0x1p1020;
  // Beyond 2^-96 to 2^96, or edges more than 2^32 apart, the metrics in units
  // of a could leave the double range (their entries go as the fourth and
  // sixth powers of the ratios of the edges).
  const double longest = std::max({a, x.b_, x.c_});
  const double shortest = std::min({a, x.b_, x.c_});
  x.wide_ = !detail::ordinary(shortest) || !detail::ordinary(longest) || longest > 0x1p32 * shortest;
  if (x.wide_) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::fill(std::begin(x.spacing_form_), std::end(x.spacing_form_), nan);
    for (metric* m : {&x.direct_, &x.reciprocal_, &x.reciprocal_adjugate_})
      std::fill(std::begin(m->hi), std::end(m->hi), nan);
    x.well_conditioned_ = x.direct_well_conditioned_ = true;
    x.spans_in_range_ = false;
    x.volume_ = a * x.b_ * x.c_ *
                std::sqrt(detail::shape_of(system, radians_from_degrees(alpha), radians_from_degrees(beta),
                                           radians_from_degrees(gamma))
                              .W.hi);
  }
  return x;
}

index_error cell::refusal(const indices& t, index_error zero) {
  const auto fits = [](std::int32_t i) { return i >= index_min && i <= index_max; };
  if (!fits(t.h) || !fits(t.k) || !fits(t.l)) return index_error::out_of_range;
  return zero;
}

// Where the double form may have cancelled: the spacing from the 106-bit one.
double cell::exact_spacing(const indices& hkl) const {
  if (wide_) {
    return detail::general_spacing(system_, a_, b_, c_, radians_from_degrees(alpha_), radians_from_degrees(beta_),
                                   radians_from_degrees(gamma_), {hkl.h, hkl.k, hkl.l});
  }
  const vec h = of(hkl);
  return a_ * detail::sqrt(dd{V2_, V2_lo_} / exact_form(reciprocal_, h, h)).hi;
}

// Where the cosine is ill conditioned or its forms may have cancelled: from
// the sine and the cosine together, in double where the bounds allow.
double cell::angle_from_sine(const metric& A, const metric& adjugate, const indices& p, const indices& q) const {
  using cell_forms::angle_cancellation;
  using cell_forms::keeps_digits;
  if (wide_) {
    const auto general = &A == &direct_ ? detail::general_zone_angle : detail::general_plane_angle;
    return degrees_from_radians(general(system_, a_, b_, c_, radians_from_degrees(alpha_), radians_from_degrees(beta_),
                                        radians_from_degrees(gamma_), {p.h, p.k, p.l}, {q.h, q.k, q.l}));
  }
  const vec x = of(p);
  const vec y = of(q);
  const cell_forms::bounded Q1 = cell_forms::form(A.hi, x.x, x.y, x.z, x.x, x.y, x.z);
  const cell_forms::bounded Q2 = cell_forms::form(A.hi, y.x, y.y, y.z, y.x, y.y, y.z);
  const cell_forms::bounded M = cell_forms::form(A.hi, x.x, x.y, x.z, y.x, y.y, y.z);
  const double root = std::sqrt(Q1.value * Q2.value);
  const vec n = cross(p, q);
  if (n.x == 0 && n.y == 0 && n.z == 0) return M.value > 0 ? 0.0 : 180.0;  // parallel
  const cell_forms::bounded S = cell_forms::form(adjugate.hi, n.x, n.y, n.z, n.x, n.y, n.z);
  const bool M_holds = std::fabs(M.value) * angle_cancellation > M.size || M.size < angle_cancellation * root;
  if (keeps_digits(S, angle_cancellation) && M_holds && std::isnormal(root)) {
    return degrees_from_radians(std::atan2(std::sqrt(S.value), M.value));
  }
  const double sine = detail::sqrt(exact_form(adjugate, n, n)).hi;
  return degrees_from_radians(std::atan2(sine, exact_form(A, x, y).hi));
}

span_result cell::spacing(std::span<const indices> planes, std::span<double> out) const {
  if (planes.size() != out.size()) return {index_error::size_mismatch, std::min(planes.size(), out.size())};
  // Regression: spans of cells whose forms can leave the normal range were
  // left as the loop gave them; they go one by one, as single calls.
  if (!spans_in_range_) {
    for (std::size_t i = 0; i < planes.size(); ++i) {
      const expected<double, index_error> d = spacing(planes[i]);
      if (!d) return {d.error(), i};
      out[i] = *d;
    }
    return {};
  }
  // The same form as a single call, bit for bit.
  const double* g = spacing_form_;
  const double g11 = g[0];
  const double g22 = g[1];
  const double g33 = g[2];
  const double g12 = g[3];
  const double g13 = g[4];
  const double g23 = g[5];
  const auto form = [&](const indices& t) {
    const double h = t.h;
    const double k = t.k;
    const double l = t.l;
    return g11 * (h * h) + g22 * (k * k) + g33 * (l * l) + g12 * (h * k) + g13 * (h * l) + g23 * (k * l);
  };
  // In blocks: the forms one by one, then the roots and quotients of the
  // whole block, which the compiler takes two at a time.
  constexpr std::size_t block = 64;
  double q[block];
  std::size_t n = 0;
  bool plain = true;
  while (plain && n < planes.size()) {
    const std::size_t start = n;
    const std::size_t end = std::min(planes.size(), start + block);
    for (; n < end; ++n) {
      if (!cell_forms::is_plain(planes[n])) {
        plain = false;
        break;
      }
      q[n - start] = form(planes[n]);
    }
    double* d = out.data() + start;
    for (std::size_t i = 0; i < n - start; ++i) d[i] = a_V_ / std::sqrt(q[i]);
  }
  if (n < planes.size()) return {refusal(planes[n], index_error::zero_plane), n};
  return {};
}

namespace {

// Pairs of triples, one of which may be a single triple for all.
template <typename Angle>
span_result angles(std::span<const indices> p, std::span<const indices> q, std::span<double> out, Angle angle) {
  const bool p_one = p.size() == 1;
  const bool q_one = q.size() == 1;
  if ((p.size() != out.size() && !p_one) || (q.size() != out.size() && !q_one)) return {index_error::size_mismatch, 0};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const expected<double, index_error> r = angle(p[p_one ? 0 : i], q[q_one ? 0 : i]);
    if (!r) return {r.error(), i};
    out[i] = *r;
  }
  return {};
}

}  // namespace

span_result cell::plane_angle(std::span<const indices> p, std::span<const indices> q, std::span<double> out) const {
  return angles(p, q, out, [this](const indices& x, const indices& y) { return plane_angle(x, y); });
}

span_result cell::zone_angle(std::span<const indices> u, std::span<const indices> v, std::span<double> out) const {
  return angles(u, v, out, [this](const indices& x, const indices& y) { return zone_angle(x, y); });
}

}  // namespace latcalc
