// SPDX-License-Identifier: MIT
// The reciprocal lattice of a prepared cell: d*^2 and the Bragg angle of a
// plane, the reciprocal cell and the two metric tensors; and the hexagonal
// cell of a rhombohedral one. All from the shape and the edges taken apart
// from their powers of two, so that no edge size takes them out of range on
// the way.
//
// With G = D Gamma D (D = diag(a, b, c)), G* = G^-1 = D^-1 adj(Gamma) D^-1 / W
// (Giacovazzo et al., Fundamentals of Crystallography, ch. 2): a* =
// sqrt(adj11 / W) / a, and cos alpha* = adj23 / sqrt(adj22 adj33) with sin
// alpha* = sqrt(W) / sqrt(adj22 adj33), since adj22 adj33 - adj23^2 = W.
#include <cmath>
#include <limits>

#include "cell.h"
#include "cell_shape.h"
#include "double_double.h"
#include "general_forms.h"
#include "inverse_trig.h"
#include "parallel.h"
#include "prepared_cell.h"
#include "radiation.h"
#include "triples.h"

namespace latcalc {

using detail::dd;
using detail::scaled;

namespace {

// m 2^e as a double, or why it is none: beyond the range, or a nonzero
// value below its normal part.
expected<double, index_error> ranged(const dd& m, int e) {
  const double x = std::ldexp(m.hi, e);
  if (std::fabs(x) > std::numeric_limits<double>::max()) return index_error::overflow;
  if (m.hi != 0 && !(std::fabs(x) >= std::numeric_limits<double>::min())) return index_error::underflow;
  return x;
}

// d*^2 to 106 bits: from the pattern's form, or where that may cancel
// beyond its bits, |Bh|^2 / (a sqrt(V^2))^2 from the basis.
scaled d_star_sq_to_106_bits(const detail::prepared_cell& f, const indices& hkl) {
  if (f.basis_answers) {
    const dd a_V = f.exact.root_V2 * f.edges.a.m;
    return {detail::basis_form(f.exact.b, hkl) / (a_V * a_V), -2 * f.edges.a.e};
  }
  return detail::d_star_sq_of(detail::spacing_forms(f)[detail::pattern_of(hkl) - 1], hkl);
}

// The angle in degrees at which atan2 puts (y, x), both positive or x of either sign.
double degrees_at(double y, double x) { return detail::degrees_of(detail::arctan2(y, x)); }

}  // namespace

namespace detail {

// d*^2 d_min^2 <= 1 to 106 bits, within a few units of 2^-106 of rounding:
// a plane whose exact spacing is d_min is within the sphere.
bool within_sphere(const prepared_cell& f, const indices& hkl, double d_min) {
  const scaled S = d_star_sq_to_106_bits(f, hkl);
  int e = 0;
  const double m = std::frexp(d_min, &e);
  const dd x = ldexp(S.m * two_prod(m, m), S.e + 2 * e);
  return x.hi < 1 || (x.hi - 1) + x.lo <= 0x1p-100;
}

}  // namespace detail

expected<double, index_error> cell::d_star_sq(const indices& hkl) const {
  if (!detail::is_plain(hkl)) return detail::refusal(hkl, index_error::zero_plane);
  const scaled S = d_star_sq_to_106_bits(forms(), hkl);
  return ranged(S.m, S.e);
}

// sin(theta) = lambda / (2 d): with X = sin^2(theta) = (lambda / 2)^2 d*^2
// to 106 bits, theta = atan2(sqrt(X), sqrt(1 - X)) keeps its digits up to a
// right angle, where lambda nears 2d.
expected<double, index_error> cell::two_theta(const indices& hkl, double wavelength) const {
  if (const auto lambda = checked_wavelength(wavelength); !lambda) return lambda.error();
  if (!detail::is_plain(hkl)) return detail::refusal(hkl, index_error::zero_plane);
  const scaled S = d_star_sq_to_106_bits(forms(), hkl);
  int e_half = 0;
  const double m_half = std::frexp(wavelength / 2, &e_half);  // lambda / 2 is exact
  dd X = S.m * m_half * m_half;
  int e = S.e + 2 * e_half;
  if (e + std::ilogb(X.hi) < -200) {
    // theta = asin(x) is x to the last bit: 2 theta = 2 x in degrees.
    if (e % 2 != 0) X = X * 2.0, e -= 1;
    const dd x = sqrt(X);
    return ranged(detail::degrees_per_radian_dd * x * 2.0, e / 2);
  }
  if (e + std::ilogb(X.hi) > 2) return index_error::unreachable;
  X = detail::ldexp(X, e);
  const dd cos2 = dd{1, 0} - X;
  // X carries a few units of 2^-106: where lambda is 2d, X is 1 within that,
  // and the planes reflect straight back.
  constexpr double rounding_of_X = 0x1p-96;
  if (cos2.hi < 0 && cos2.hi + rounding_of_X >= 0) return 180.0;
  if (cos2.hi < 0 || (cos2.hi == 0 && cos2.lo < 0)) return index_error::unreachable;
  return 2 * degrees_at(sqrt(X).hi, sqrt(cos2).hi);
}

namespace {

// Each triple's single answer, in chunks on the workers.
template <typename Single>
span_result one_by_one(std::span<const indices> planes, std::span<double> out, int workers, Single single) {
  if (planes.size() != out.size()) return {index_error::size_mismatch, std::min(planes.size(), out.size())};
  return detail::in_chunks(planes.size(), workers, [&](std::size_t begin, std::size_t end) -> span_result {
    for (std::size_t i = begin; i < end; ++i) {
      const expected<double, index_error> x = single(planes[i]);
      if (!x) return {x.error(), i};
      out[i] = *x;
    }
    return {};
  });
}

}  // namespace

span_result cell::d_star_sq(std::span<const indices> planes, std::span<double> out, int workers) const {
  return one_by_one(planes, out, workers, [this](const indices& hkl) { return d_star_sq(hkl); });
}

span_result cell::two_theta(std::span<const indices> planes, double wavelength, std::span<double> out,
                            int workers) const {
  return one_by_one(planes, out, workers, [&](const indices& hkl) { return two_theta(hkl, wavelength); });
}

expected<cell, index_error> cell::reciprocal() const {
  const detail::prepared_cell& f = forms();
  const detail::cell_shape& s = f.shape;
  const detail::edge edges[3] = {f.edges.a, f.edges.b, f.edges.c};
  double star[3] = {};
  for (int i = 0; i < 3; ++i) {
    const auto x = ranged(sqrt(s.adjugate.g[i] / s.W) / dd{edges[i].m, 0}, -edges[i].e);
    if (!x) return x.error();
    star[i] = *x;
  }
  const double root_W = sqrt(s.W).hi;
  // alpha* from adj23, beta* from adj13, gamma* from adj12.
  const double alpha_star = degrees_at(root_W, s.adjugate.g[5].hi);
  const double beta_star = degrees_at(root_W, s.adjugate.g[4].hi);
  const double gamma_star = degrees_at(root_W, s.adjugate.g[3].hi);
  expected<cell, cell_defect> r = cell_defect::none;
  switch (system_) {
    case latcalc::cubic: r = cubic(star[0]); break;
    case latcalc::tetragonal: r = tetragonal(star[0], star[2]); break;
    case latcalc::orthorhombic: r = orthorhombic(star[0], star[1], star[2]); break;
    case latcalc::hexagonal: r = triclinic(star[0], star[0], star[2], 90, 90, 60); break;
    case latcalc::rhombohedral: r = rhombohedral(star[0], alpha_star); break;
    case latcalc::monoclinic: r = monoclinic(star[0], star[1], star[2], 180 - beta_); break;
    default: r = triclinic(star[0], star[1], star[2], alpha_star, beta_star, gamma_star); break;
  }
  if (!r) return index_error::overflow;
  return *r;
}

namespace {

expected<tensor, index_error> ranged(const scaled (&entries)[3][3]) {
  tensor T{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const auto x = ranged(entries[i][j].m, entries[i][j].e);
      if (!x) return x.error();
      T[std::size_t(i)][std::size_t(j)] = *x;
    }
  }
  return T;
}

}  // namespace

expected<tensor, index_error> cell::metric_tensor() const {
  return ranged(detail::tensors_in_units_of(forms().shape, forms().edges, 1).direct);
}

expected<tensor, index_error> cell::reciprocal_metric_tensor() const {
  return ranged(detail::tensors_in_units_of(forms().shape, forms().edges, 1).reciprocal);
}

// 1 + 2 cos(alpha) = 3 - 4 sin^2(alpha / 2) = (sqrt 3 - 2 s)(sqrt 3 + 2 s),
// s = sin(alpha / 2): its digits are kept as alpha nears 120 degrees.
expected<cell, index_error> cell::to_hexagonal() const {
  if (system_ != latcalc::rhombohedral) return index_error::not_rhombohedral;
  const detail::prepared_cell& f = forms();
  const dd s = detail::sin_cos({alpha_ / 2, 0}, detail::angle_unit::degrees).sin;  // alpha / 2 is exact
  const dd root_3 = sqrt(dd{3, 0});
  const dd margin = (root_3 - s * 2.0) * (root_3 + s * 2.0);
  const auto a_H = ranged(s * (2.0 * f.edges.a.m), f.edges.a.e);
  const auto c_H = ranged(sqrt(margin * 3.0) * f.edges.a.m, f.edges.a.e);
  if (!a_H) return a_H.error();
  if (!c_H) return c_H.error();
  const auto h = hexagonal(*a_H, *c_H);
  if (!h) return index_error::overflow;
  return *h;
}

}  // namespace latcalc
