// SPDX-License-Identifier: MIT
// Angle between two zone axes: cos(rho) = G12 / sqrt(G11 G22), where G11 and
// G22 are the squared lengths of the lattice vectors u a + v b + w c and G12
// is their scalar product, each written out in the metric of its crystal
// system (International Tables for Crystallography, Vol. B, sect. 1.1.2: the
// direct metric tensor; Cullity, Elements of X-Ray Diffraction). Nearly
// parallel axes, and cells beyond the edges or the rounding bounds of the
// double forms, go to the general form (scaled_metric.h).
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

double tetragonal_cos(double a, double c, const triple& r1, const triple& r2) {
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  const double G11 = double(u1 * u1 + v1 * v1) * (a * a) + (c * c) * double(w1 * w1);
  const double G22 = double(u2 * u2 + v2 * v2) * (a * a) + (c * c) * double(w2 * w2);
  const double G12 = double(u1 * u2 + v1 * v2) * (a * a) + (c * c) * double(w1 * w2);
  return cosine_from_forms(G12, G11, G22);
}

double orthorhombic_cos(double a, double b, double c, const triple& r1, const triple& r2) {
  const double g11 = a * a;
  const double g22 = b * b;
  const double g33 = c * c;
  const auto G = [&](const triple& x, const triple& y) {
    return g11 * double(x.h * y.h) + g22 * double(x.k * y.k) + g33 * double(x.l * y.l);
  };
  return cosine_from_forms(G(r1, r2), G(r1, r1), G(r2, r2));
}

// Three-index axes (a = b, gamma = 120 degrees), every form divided through by a^2.
double hexagonal_cos(double a, double c, const triple& r1, const triple& r2) {
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  const double r = (c * c) / (a * a);
  const double G12 = double(u1 * u2 + v1 * v2) - double(u1 * v2 + v1 * u2) * 0.5 + r * double(w1 * w2);
  const double G11 = double(u1 * u1 + v1 * v1 - u1 * v1) + r * double(w1 * w1);
  const double G22 = double(u2 * u2 + v2 * v2 - u2 * v2) + r * double(w2 * w2);
  return cosine_from_forms(G12, G11, G22);
}

// Unique axis b; beta is the angle between a and c. The direct metric: a^2,
// b^2, c^2 on the diagonal, a c cos(beta) off it.
double monoclinic_cos(double a, double b, double c, double beta, const triple& r1, const triple& r2) {
  return detail::fast_cosine({a * a, b * b, c * c, 0, a * c * std::cos(beta), 0}, r1, r2);
}

double triclinic_cos(double a, double b, double c, double alpha, double beta, double gamma, const triple& r1,
                     const triple& r2) {
  return detail::fast_cosine(
      {a * a, b * b, c * c, a * b * std::cos(gamma), a * c * std::cos(beta), b * c * std::cos(alpha)}, r1, r2);
}

// The cosine in double, given ordinary edges; NaN where the general form
// must answer.
double fast_cos(double a, double b, double c, double alpha, double beta, double gamma, const triple& r1,
                const triple& r2, char system) {
  switch (system) {
    case tetragonal: return tetragonal_cos(a, c, r1, r2);
    case orthorhombic: return orthorhombic_cos(a, b, c, r1, r2);
    case hexagonal: return hexagonal_cos(a, c, r1, r2);
    case monoclinic: return monoclinic_cos(a, b, c, beta, r1, r2);
    case triclinic: return triclinic_cos(a, b, c, alpha, beta, gamma, r1, r2);
    default: return no_fast_answer;
  }
}

}  // namespace

double zonal_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t u1,
                   std::int16_t v1, std::int16_t w1, std::int16_t u2, std::int16_t v2, std::int16_t w2, char system) {
  const triple r1{u1, v1, w1};
  const triple r2{u2, v2, w2};
  if (system == cubic) return detail::cubic_angle(r1, r2);
  if (system == rhombohedral) return 999.0;
  if (parameters_of(system) == nullptr) return detail::no_formula();
  if (detail::defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  if (detail::is_zero(r1) || detail::is_zero(r2)) return detail::no_direction();
  const double cosine =
      detail::ordinary_edges(system, a, b, c) ? fast_cos(a, b, c, alpha, beta, gamma, r1, r2, system) : no_fast_answer;
  if (cosine == cosine && !detail::nearly_parallel(cosine)) return std::acos(cosine);
  return detail::general_zone_angle(system, a, b, c, alpha, beta, gamma, r1, r2);
}

}  // namespace latcalc
