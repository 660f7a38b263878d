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

#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_rule.h"
#include "geometry.h"
#include "precision.h"

namespace latcalc {
namespace {

using detail::dd;
using detail::two_sum;

dd two_prod(double x, double y) {
  const double p = x * y;
  return {p, std::fma(x, y, -p)};
}

// An index triple, or a cross product of two, as exact doubles.
struct vec {
  double x, y, z;
};

vec of(const indices& t) { return {double(t.h), double(t.k), double(t.l)}; }

vec cross(const indices& p, const indices& q) {
  const auto c = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) { return double(a * b - c * d); };
  return {c(p.k, q.l, p.l, q.k), c(p.l, q.h, p.h, q.l), c(p.h, q.k, p.k, q.h)};
}

// x' g y in double, with the sum of the magnitudes of its terms, which bounds
// its rounding error: a few ulps of that sum.
struct bounded {
  double value, size;
};

bounded form(const cell::metric& m, const vec& x, const vec& y) {
  const double* g = m.g;
  const double t0 = g[0] * (x.x * y.x);
  const double t1 = g[1] * (x.y * y.y);
  const double t2 = g[2] * (x.z * y.z);
  const double t3 = g[3] * (x.x * y.y + x.y * y.x);
  const double t4 = g[4] * (x.x * y.z + x.z * y.x);
  const double t5 = g[5] * (x.y * y.z + x.z * y.y);
  return {t0 + t1 + t2 + t3 + t4 + t5,
          std::fabs(t0) + std::fabs(t1) + std::fabs(t2) + std::fabs(t3) + std::fabs(t4) + std::fabs(t5)};
}

// A form that cancelled by less than a factor of 32 keeps all but the last
// few of its digits in double.
bool keeps_digits(const bounded& f) { return f.value * 32 > f.size && std::isnormal(f.value); }

// x' g y to about 106 bits: every product of two indices is exact.
dd exact_form(const cell::metric& m, const vec& x, const vec& y) {
  const auto coefficient = [&](int i) { return dd{m.hi[i], m.lo[i]}; };
  return coefficient(0) * two_prod(x.x, y.x) + coefficient(1) * two_prod(x.y, y.y) +
         coefficient(2) * two_prod(x.z, y.z) + coefficient(3) * (two_prod(x.x, y.y) + two_prod(x.y, y.x)) +
         coefficient(4) * (two_prod(x.x, y.z) + two_prod(x.z, y.x)) +
         coefficient(5) * (two_prod(x.y, y.z) + two_prod(x.z, y.y));
}

cell::metric metric_of(const dd (&g)[6]) {
  cell::metric m{};
  for (int i = 0; i < 6; ++i) {
    m.g[i] = g[i].hi;
    m.hi[i] = g[i].hi;
    m.lo[i] = g[i].lo;
  }
  return m;
}

bool in_range(const indices& t) {
  const auto fits = [](std::int32_t i) { return i >= index_min && i <= index_max; };
  return fits(t.h) && fits(t.k) && fits(t.l);
}
bool is_zero(const indices& t) { return t.h == 0 && t.k == 0 && t.l == 0; }

index_error check(const indices& t, index_error zero) {
  if (!in_range(t)) return index_error::out_of_range;
  return is_zero(t) ? zero : index_error::none;
}

// sin, cos and 1 - cos of a cell angle in degrees (a fixed one exactly),
// the last as 2 sin^2(x/2), which keeps its digits however small.
struct trigonometry {
  dd sin, cos, versine;
};
trigonometry angle_of(setting s, double degrees) {
  if (s == setting::right_angle) return {{1, 0}, {0, 0}, {1, 0}};
  if (s == setting::third_of_turn) return {{0x1.bb67ae8584caap-1, 0x1.cec95d0b5c1e3p-55}, {-0.5, 0}, {1.5, 0}};
  const auto [sin, cos] = detail::sin_cos_degrees(degrees);
  const dd half_sine = detail::sin_cos_degrees(degrees / 2).sin;  // degrees / 2 is exact
  return {sin, cos, dd{2, 0} * half_sine * half_sine};
}

// cos(x) cos(y) - cos(z), the factor of the off-diagonal reciprocal metric,
// in versines: v_z - v_x - v_y + v_x v_y. Its terms are as small as the
// versines, so that it keeps its digits where the three angles are small.
dd reciprocal_factor(const trigonometry& x, const trigonometry& y, const trigonometry& z) {
  return z.versine - x.versine - y.versine + x.versine * y.versine;
}

// sin(m / 2) of a margin m in degrees, from whichever of m / 2 and
// 180 - m / 2 is the smaller, so that its digits are those of the margin.
// For the sum s = alpha + beta + gamma, sin(s / 2) = sin((360 - s) / 2).
dd sin_of_half(const dd& m) {
  dd half{m.hi / 2, m.lo / 2};
  if (half.hi > 90) half = dd{180, 0} - half;
  return detail::sin_cos_degrees(half.hi).sin +
         detail::sin_cos_degrees(half.hi).cos * (half.lo * detail::radians_per_degree_dd.hi);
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
  x.a_ = a, x.b_ = b, x.c_ = c, x.alpha_ = alpha, x.beta_ = beta, x.gamma_ = gamma;

  const dd B = dd{b, 0} / dd{a, 0};
  const dd C = dd{c, 0} / dd{a, 0};
  const trigonometry ta = angle_of(p.alpha, alpha);
  const trigonometry tb = angle_of(p.beta == setting::as_alpha ? setting::free : p.beta, beta);
  const trigonometry tg = angle_of(p.gamma == setting::as_alpha ? setting::free : p.gamma, gamma);
  const dd sin_a = ta.sin, sin_b = tb.sin, sin_g = tg.sin, cos_a = ta.cos, cos_b = tb.cos, cos_g = tg.cos;
  // V^2 / (a b c)^2. With free angles, the product form of their margins in
  // degrees (cell_angles.h), which keeps its digits in the thinnest cells.
  dd W = sin_b * sin_b * (sin_g * sin_g);
  if (p.alpha == setting::free) {
    const dd margins[] = {dd{alpha, 0} + beta + gamma, dd{beta, 0} + gamma - alpha, dd{gamma, 0} + alpha - beta,
                          dd{alpha, 0} + beta - gamma};
    W = {4, 0};
    for (const dd& m : margins) W = W * sin_of_half(m);
  }
  const dd V2 = B * B * (C * C) * W;
  const dd G[6] = {{1, 0}, B * B, C * C, B * cos_g, C * cos_b, B * C * cos_a};
  const dd R[6] = {B * B * (C * C) * (sin_a * sin_a),
                   C * C * (sin_b * sin_b),
                   B * B * (sin_g * sin_g),
                   B * (C * C) * reciprocal_factor(ta, tb, tg),
                   B * B * C * reciprocal_factor(tg, ta, tb),
                   B * C * reciprocal_factor(tb, tg, ta)};
  dd V2G[6];
  for (int i = 0; i < 6; ++i) V2G[i] = V2 * G[i];
  x.direct_ = metric_of(G);
  x.direct_adjugate_ = metric_of(R);
  x.reciprocal_ = metric_of(R);
  x.reciprocal_adjugate_ = metric_of(V2G);
  x.V2_ = V2.hi;
  x.V2_lo_ = V2.lo;
  x.volume_ = a * a * a * std::sqrt(V2.hi);
  return x;
}

expected<double, index_error> cell::spacing(indices hkl) const {
  if (const index_error e = check(hkl, index_error::zero_plane); e != index_error::none) return e;
  const vec h = of(hkl);
  const bounded q = form(reciprocal_, h, h);  // a^2 V^2 / d^2
  if (keeps_digits(q)) return a_ * std::sqrt(V2_ / q.value);
  const dd exact = exact_form(reciprocal_, h, h);
  return a_ * detail::sqrt(dd{V2_, V2_lo_} / exact).hi;
}

// The angle from its cosine where that is well conditioned, from its sine
// and cosine together elsewhere; in degrees.
double cell::angle(const metric& A, const metric& adjugate, const indices& p, const indices& q) const {
  const vec x = of(p);
  const vec y = of(q);
  const bounded Q1 = form(A, x, x);
  const bounded Q2 = form(A, y, y);
  const bounded M = form(A, x, y);
  const double root = std::sqrt(Q1.value * Q2.value);
  if (keeps_digits(Q1) && keeps_digits(Q2) && std::isnormal(root) && M.size < 4 * root) {
    const double cosine = M.value / root;
    if (std::fabs(cosine) < 0.875) return degrees_from_radians(std::acos(cosine));
  }
  const vec n = cross(p, q);
  if (n.x == 0 && n.y == 0 && n.z == 0) return M.value > 0 ? 0.0 : 180.0;  // parallel
  const bounded S = form(adjugate, n, n);
  const bool M_holds = std::fabs(M.value) * 32 > M.size || M.size < 4 * root;
  if (keeps_digits(S) && M_holds && std::isnormal(root)) {
    return degrees_from_radians(std::atan2(std::sqrt(S.value), M.value));
  }
  const double sine = detail::sqrt(exact_form(adjugate, n, n)).hi;
  return degrees_from_radians(std::atan2(sine, exact_form(A, x, y).hi));
}

expected<double, index_error> cell::plane_angle(indices p, indices q) const {
  if (const index_error e = check(p, index_error::zero_plane); e != index_error::none) return e;
  if (const index_error e = check(q, index_error::zero_plane); e != index_error::none) return e;
  return angle(reciprocal_, reciprocal_adjugate_, p, q);
}

expected<double, index_error> cell::zone_angle(indices u, indices v) const {
  if (const index_error e = check(u, index_error::zero_axis); e != index_error::none) return e;
  if (const index_error e = check(v, index_error::zero_axis); e != index_error::none) return e;
  return angle(direct_, direct_adjugate_, u, v);
}

span_result cell::spacing(std::span<const indices> planes, std::span<double> out) const {
  if (planes.size() != out.size()) return {index_error::size_mismatch, std::min(planes.size(), out.size())};
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const expected<double, index_error> d = spacing(planes[i]);
    if (!d) return {d.error(), i};
    out[i] = *d;
  }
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
  return angles(p, q, out, [this](indices x, indices y) { return plane_angle(x, y); });
}

span_result cell::zone_angle(std::span<const indices> u, std::span<const indices> v, std::span<double> out) const {
  return angles(u, v, out, [this](indices x, indices y) { return zone_angle(x, y); });
}

}  // namespace latcalc
