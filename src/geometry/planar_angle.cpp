// SPDX-License-Identifier: MIT
// Angle between two lattice planes: cos(phi) = M / sqrt(Q1 Q2), where Q1 and Q2
// are the forms of each plane with itself in the reciprocal metric of the cell
// and M is their mixed form; the interplanar-angle relations of Cullity,
// Elements of X-Ray Diffraction (appendix on lattice geometry). Factors that
// the three forms share (1/V^2, 1/sin^2(beta)) cancel and are left out.
// Nearly parallel planes take the angle from its sine as well (metric.h).
#include <cmath>
#include <cstdint>

#include "cell_rule.h"
#include "cubic_angle.h"
#include "geometry.h"
#include "metric.h"
#include "precision.h"

namespace latcalc {
namespace {

using detail::angle_between_planes;
using detail::cosine_from_forms;
using detail::cosine_from_separate_roots;
using detail::index_form;
using detail::nearly_parallel;
using detail::real;
using detail::triple;

double tetragonal_phi(double a, double c, const triple& p, const triple& q) {
  const auto [h1, k1, l1] = p;
  const auto [h2, k2, l2] = q;
  const double Q1 = real(h1 * h1 + k1 * k1) / (real(a) * a) + real(l1 * l1) / (real(c) * c);
  const double Q2 = real(h2 * h2 + k2 * k2) / (real(a) * a) + real(l2 * l2) / (real(c) * c);
  const double M = real(h1 * h2 + k1 * k2) / (real(a) * a) + real(l1 * l2) / (real(c) * c);
  const double cosine = cosine_from_forms(M, Q1, Q2);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_planes(tetragonal, a, a, c, 0, 0, 0, p, q);
}

double orthorhombic_phi(double a, double b, double c, const triple& p, const triple& q) {
  const auto [h1, k1, l1] = p;
  const auto [h2, k2, l2] = q;
  const double Q1 = real(h1 * h1) / (real(a) * a) + real(k1 * k1) / (real(b) * b) + real(l1 * l1) / (real(c) * c);
  const double Q2 = real(h2 * h2) / (real(a) * a) + real(k2 * k2) / (real(b) * b) + real(l2 * l2) / (real(c) * c);
  const double M = real(h1 * h2) / (real(a) * a) + real(k1 * k2) / (real(b) * b) + real(l1 * l2) / (real(c) * c);
  const double cosine = cosine_from_forms(M, Q1, Q2);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_planes(orthorhombic, a, b, c, 0, 0, 0, p, q);
}

// Three-index Miller indices; the factor 3a^2/(4c^2) is formed as 0.75 a a / (c c).
double hexagonal_phi(double a, double c, const triple& p, const triple& q) {
  const auto [h1, k1, l1] = p;
  const auto [h2, k2, l2] = q;
  const double M = real(h1 * h2 + k1 * k2) + 0.5L * (h1 * k2 + k1 * h2) + 0.75L * a * a * l1 * l2 / (real(c) * c);
  const double Q1 = real(h1 * h1 + k1 * k1 + h1 * k1) + 0.75L * a * a * l1 * l1 / (real(c) * c);
  const double Q2 = real(h2 * h2 + k2 * k2 + h2 * k2) + 0.75L * a * a * l2 * l2 / (real(c) * c);
  const double cosine = cosine_from_forms(M, Q1, Q2);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_planes(hexagonal, a, a, c, 0, 0, 0, p, q);
}

// Unique axis b; beta is the angle between a and c.
double monoclinic_phi(double a, double b, double c, double beta, const triple& p, const triple& q) {
  const auto [sin2_b, cos_b] = detail::sin2_cos(beta);
  // The reciprocal metric times a^2 b^2 c^2 sin^2(beta), which cancels.
  const real s11 = real(b) * b * c * c;
  const real s22 = real(sin2_b) * a * a * c * c;
  const real s33 = real(a) * a * b * b;
  const real s13 = real(cos_b) * a * b * b * c;
  const double fast = detail::fast_cosine({double(s11), double(s22), double(s33), 0, double(-s13), 0}, p, q);
  if (!std::isnan(fast) && !nearly_parallel(fast)) return std::acos(fast);
  const detail::metric S{s11, s22, s33, 0, -s13, 0};
  const double Q1 = index_form(S, p, p);
  const double Q2 = index_form(S, q, q);
  const double M = index_form(S, p, q);
  const double cosine = cosine_from_forms(M, Q1, Q2);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_planes(monoclinic, a, b, c, 0, beta, 0, p, q);
}

// The reciprocal metric times V^2: S11 = b^2 c^2 sin^2(alpha), S12 = a b c^2 (cos(alpha) cos(beta) - cos(gamma)), ...
double triclinic_phi(double a, double b, double c, double alpha, double beta, double gamma, const triple& p,
                     const triple& q) {
  const auto [sin2_a, cos_a] = detail::sin2_cos(alpha);
  const auto [sin2_b, cos_b] = detail::sin2_cos(beta);
  const auto [sin2_g, cos_g] = detail::sin2_cos(gamma);
  const real ca = cos_a;
  const real cb = cos_b;
  const real cg = cos_g;
  const detail::metric S{real(sin2_a) * b * b * c * c,   real(sin2_b) * a * a * c * c,
                         real(sin2_g) * a * a * b * b,   (ca * cb - cg) * a * b * c * c,
                         (cg * ca - cb) * a * b * b * c, (cb * cg - ca) * a * a * b * c};
  const double fast = detail::fast_cosine(
      {double(S.g11), double(S.g22), double(S.g33), double(S.g12), double(S.g13), double(S.g23)}, p, q);
  if (!std::isnan(fast) && !nearly_parallel(fast)) return std::acos(fast);
  const double cosine = cosine_from_separate_roots(index_form(S, p, q), index_form(S, p, p), index_form(S, q, q));
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_planes(triclinic, a, b, c, alpha, beta, gamma, p, q);
}

}  // namespace

double planar_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h1,
                    std::int16_t k1, std::int16_t l1, std::int16_t h2, std::int16_t k2, std::int16_t l2, char system) {
  const triple p{h1, k1, l1};
  const triple q{h2, k2, l2};
  if (system == cubic) return detail::cubic_angle(p, q);
  if (system == rhombohedral) return 999.0;
  if (detail::defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  switch (system) {
    case tetragonal: return tetragonal_phi(a, c, p, q);
    case orthorhombic: return orthorhombic_phi(a, b, c, p, q);
    case hexagonal: return hexagonal_phi(a, c, p, q);
    case monoclinic: return monoclinic_phi(a, b, c, beta, p, q);
    case triclinic: return triclinic_phi(a, b, c, alpha, beta, gamma, p, q);
    default: return detail::no_formula();
  }
}

}  // namespace latcalc
