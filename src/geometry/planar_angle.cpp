// SPDX-License-Identifier: MIT
// Angle between two lattice planes: cos(phi) = M / sqrt(Q1 Q2), where Q1 and Q2
// are the forms of each plane with itself in the reciprocal metric of the cell
// and M is their mixed form; the interplanar-angle relations of Cullity,
// Elements of X-Ray Diffraction (appendix on lattice geometry). Factors that
// the three forms share (1/V^2, 1/sin^2(beta)) cancel and are left out.
// Nearly parallel planes, and cells beyond the edges or the rounding bounds
// of the double forms, go to the general form (scaled_metric.h).
#include <cmath>
#include <cstdint>

#include "cell_rule.h"
#include "cubic_angle.h"
#include "geometry.h"
#include "metric.h"
#include "precision.h"
#include "scaled_metric.h"

namespace latcalc {
namespace {

using detail::cosine_from_forms;
using detail::no_fast_answer;
using detail::triple;

double tetragonal_cos(double a, double c, const triple& p, const triple& q) {
  const auto [h1, k1, l1] = p;
  const auto [h2, k2, l2] = q;
  const double Q1 = double(h1 * h1 + k1 * k1) / (a * a) + double(l1 * l1) / (c * c);
  const double Q2 = double(h2 * h2 + k2 * k2) / (a * a) + double(l2 * l2) / (c * c);
  const double M = double(h1 * h2 + k1 * k2) / (a * a) + double(l1 * l2) / (c * c);
  return cosine_from_forms(M, Q1, Q2);
}

double orthorhombic_cos(double a, double b, double c, const triple& p, const triple& q) {
  const auto [h1, k1, l1] = p;
  const auto [h2, k2, l2] = q;
  const double Q1 = double(h1 * h1) / (a * a) + double(k1 * k1) / (b * b) + double(l1 * l1) / (c * c);
  const double Q2 = double(h2 * h2) / (a * a) + double(k2 * k2) / (b * b) + double(l2 * l2) / (c * c);
  const double M = double(h1 * h2) / (a * a) + double(k1 * k2) / (b * b) + double(l1 * l2) / (c * c);
  return cosine_from_forms(M, Q1, Q2);
}

// Three-index Miller indices; the factor 3a^2/(4c^2) is formed once.
double hexagonal_cos(double a, double c, const triple& p, const triple& q) {
  const auto [h1, k1, l1] = p;
  const auto [h2, k2, l2] = q;
  const double r = 0.75 * (a * a) / (c * c);
  const double M = double(h1 * h2 + k1 * k2) + 0.5 * double(h1 * k2 + k1 * h2) + r * double(l1 * l2);
  const double Q1 = double(h1 * h1 + k1 * k1 + h1 * k1) + r * double(l1 * l1);
  const double Q2 = double(h2 * h2 + k2 * k2 + h2 * k2) + r * double(l2 * l2);
  return cosine_from_forms(M, Q1, Q2);
}

// Unique axis b; beta is the angle between a and c. The reciprocal metric
// times a^2 b^2 c^2 sin^2(beta), which cancels.
double monoclinic_cos(double a, double b, double c, double beta, const triple& p, const triple& q) {
  const auto [sin2_b, cos_b] = detail::sin2_cos(beta);
  return detail::fast_cosine(
      {b * b * (c * c), sin2_b * (a * a) * (c * c), a * a * (b * b), 0, -cos_b * a * (b * b) * c, 0}, p, q);
}

// The reciprocal metric times V^2: S11 = b^2 c^2 sin^2(alpha), S12 = a b c^2 (cos(alpha) cos(beta) - cos(gamma)), ...
double triclinic_cos(double a, double b, double c, double alpha, double beta, double gamma, const triple& p,
                     const triple& q) {
  const auto [sin2_a, cos_a] = detail::sin2_cos(alpha);
  const auto [sin2_b, cos_b] = detail::sin2_cos(beta);
  const auto [sin2_g, cos_g] = detail::sin2_cos(gamma);
  return detail::fast_cosine(
      {sin2_a * b * b * c * c, sin2_b * a * a * c * c, sin2_g * a * a * b * b, (cos_a * cos_b - cos_g) * a * b * c * c,
       (cos_g * cos_a - cos_b) * a * b * b * c, (cos_b * cos_g - cos_a) * a * a * b * c},
      p, q);
}

// The cosine in double, given ordinary edges; NaN where the general form
// must answer.
double fast_cos(double a, double b, double c, double alpha, double beta, double gamma, const triple& p, const triple& q,
                char system) {
  switch (system) {
    case tetragonal: return tetragonal_cos(a, c, p, q);
    case orthorhombic: return orthorhombic_cos(a, b, c, p, q);
    case hexagonal: return hexagonal_cos(a, c, p, q);
    case monoclinic: return monoclinic_cos(a, b, c, beta, p, q);
    case triclinic: return triclinic_cos(a, b, c, alpha, beta, gamma, p, q);
    default: return no_fast_answer;
  }
}

}  // namespace

double planar_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h1,
                    std::int16_t k1, std::int16_t l1, std::int16_t h2, std::int16_t k2, std::int16_t l2, char system) {
  const triple p{h1, k1, l1};
  const triple q{h2, k2, l2};
  if (system == cubic) return detail::cubic_angle(p, q);
  if (system == rhombohedral) return 999.0;
  if (parameters_of(system) == nullptr) return detail::no_formula();
  if (detail::defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  if (detail::is_zero(p) || detail::is_zero(q)) return detail::no_direction();
  const double cosine =
      detail::ordinary_edges(system, a, b, c) ? fast_cos(a, b, c, alpha, beta, gamma, p, q, system) : no_fast_answer;
  if (cosine == cosine && !detail::nearly_parallel(cosine)) return std::acos(cosine);
  return detail::general_plane_angle(system, a, b, c, alpha, beta, gamma, p, q);
}

}  // namespace latcalc
