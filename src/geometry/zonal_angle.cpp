// SPDX-License-Identifier: MIT
// Angle between two zone axes: cos(rho) = G12 / sqrt(G11 G22), where G11 and
// G22 are the squared lengths of the lattice vectors u a + v b + w c and G12
// is their scalar product, each written out in the metric of its crystal
// system (International Tables for Crystallography, Vol. B, sect. 1.1.2: the
// direct metric tensor; Cullity, Elements of X-Ray Diffraction). Nearly
// parallel axes take the angle from its sine as well
// (metric.h).
#include <cmath>
#include <cstdint>

#include "cell_rule.h"
#include "cubic_angle.h"
#include "geometry.h"
#include "metric.h"
#include "precision.h"

namespace latcalc {
namespace {

using detail::angle_between_zones;
using detail::cosine_from_forms;
using detail::cosine_from_separate_roots;
using detail::index_form;
using detail::nearly_parallel;
using detail::real;
using detail::triple;

double tetragonal_rho(double a, double c, const triple& r1, const triple& r2) {
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  const double G11 = real(u1 * u1 + v1 * v1) * (real(a) * a) + real(c) * c * w1 * w1;
  const double G22 = real(u2 * u2 + v2 * v2) * (real(a) * a) + real(c) * c * w2 * w2;
  const double G12 = real(u1 * u2 + v1 * v2) * (real(a) * a) + real(c) * c * w1 * w2;
  const double cosine = cosine_from_forms(G12, G11, G22);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_zones(tetragonal, a, a, c, 0, 0, 0, r1, r2);
}

double orthorhombic_rho(double a, double b, double c, const triple& r1, const triple& r2) {
  const real g11 = real(a) * a;
  const real g22 = real(b) * b;
  const real g33 = real(c) * c;
  const auto G = [&](const triple& x, const triple& y) -> double {
    return g11 * real(x.h * y.h) + g22 * real(x.k * y.k) + g33 * real(x.l * y.l);
  };
  const double cosine = cosine_from_forms(G(r1, r2), G(r1, r1), G(r2, r2));
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_zones(orthorhombic, a, b, c, 0, 0, 0, r1, r2);
}

// Three-index axes (a = b, gamma = 120 degrees), every form divided through by a^2.
double hexagonal_rho(double a, double c, const triple& r1, const triple& r2) {
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  const double G12 = real(u1 * u2 + v1 * v2) - real(u1 * v2 + v1 * u2) * 0.5L + real(c) * c / (real(a) * a) * w1 * w2;
  const double G11 = real(u1 * u1 + v1 * v1 - u1 * v1) + real(c) * c / (real(a) * a) * w1 * w1;
  const double G22 = real(u2 * u2 + v2 * v2 - u2 * v2) + real(c) * c / (real(a) * a) * w2 * w2;
  const double cosine = cosine_from_forms(G12, G11, G22);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_zones(hexagonal, a, a, c, 0, 0, 0, r1, r2);
}

// Unique axis b; beta is the angle between a and c.
double monoclinic_rho(double a, double b, double c, double beta, const triple& r1, const triple& r2) {
  // The direct metric: a^2, b^2, c^2 on the diagonal, a c cos(beta) off it.
  const real g11 = real(a) * a;
  const real g22 = real(b) * b;
  const real g33 = real(c) * c;
  const real g13 = real(a) * c * std::cos(beta);
  const auto G = [&](const triple& x, const triple& y) -> double {
    return g13 * real(x.h * y.l + x.l * y.h) + (g11 * real(x.h * y.h) + g22 * real(x.k * y.k) + g33 * real(x.l * y.l));
  };
  const double cosine = cosine_from_forms(G(r1, r2), G(r1, r1), G(r2, r2));
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_zones(monoclinic, a, b, c, 0, beta, 0, r1, r2);
}

double triclinic_rho(double a, double b, double c, double alpha, double beta, double gamma, const triple& r1,
                     const triple& r2) {
  const detail::metric G{real(a) * a,
                         real(b) * b,
                         real(c) * c,
                         real(a) * b * std::cos(gamma),
                         real(a) * c * std::cos(beta),
                         real(b) * c * std::cos(alpha)};
  const double cosine = cosine_from_separate_roots(index_form(G, r1, r2), index_form(G, r1, r1), index_form(G, r2, r2));
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_zones(triclinic, a, b, c, alpha, beta, gamma, r1, r2);
}

}  // namespace

double zonal_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t u1,
                   std::int16_t v1, std::int16_t w1, std::int16_t u2, std::int16_t v2, std::int16_t w2, char system) {
  const triple r1{u1, v1, w1};
  const triple r2{u2, v2, w2};
  if (system == cubic) return detail::cubic_angle(r1, r2);
  if (system == rhombohedral) return 999.0;
  if (detail::defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  switch (system) {
    case tetragonal: return tetragonal_rho(a, c, r1, r2);
    case orthorhombic: return orthorhombic_rho(a, b, c, r1, r2);
    case hexagonal: return hexagonal_rho(a, c, r1, r2);
    case monoclinic: return monoclinic_rho(a, b, c, beta, r1, r2);
    case triclinic: return triclinic_rho(a, b, c, alpha, beta, gamma, r1, r2);
    default: return detail::no_formula();
  }
}

}  // namespace latcalc
