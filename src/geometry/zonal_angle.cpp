// SPDX-License-Identifier: MIT
// Angle between two zone axes: cos(rho) = G12 / sqrt(G11 G22), where G11 and
// G22 are the squared lengths of the lattice vectors u a + v b + w c and G12
// is their scalar product, each written out in the metric of its crystal
// system. Nearly parallel axes take the angle from its sine as well
// (arithmetic.h).
#include <cmath>
#include <cstdint>

#include "arithmetic.h"
#include "geometry.h"

namespace latcalc {
namespace {

using detail::angle_between_zones;
using detail::cosine_from_forms;
using detail::cosine_from_separate_roots;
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

// One form at a time, out of line: the x87 stack then holds all of its terms,
// where the three forms at once spill 80-bit values through memory (a third
// of the time of a call).
[[gnu::noinline]] double orthorhombic_G(double a, double b, double c, const triple& r1, const triple& r2) {
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  return real(a) * a * u1 * u2 + real(b) * b * v1 * v2 + real(c) * c * w1 * w2;
}

double orthorhombic_rho(double a, double b, double c, const triple& r1, const triple& r2) {
  const double G11 = orthorhombic_G(a, b, c, r1, r1);
  const double G22 = orthorhombic_G(a, b, c, r2, r2);
  const double G12 = orthorhombic_G(a, b, c, r1, r2);
  const double cosine = cosine_from_forms(G12, G11, G22);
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
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  const double G11 =
      2.0L * a * c * u1 * w1 * std::cos(beta) + (real(a) * a * u1 * u1 + real(b) * b * v1 * v1 + real(c) * c * w1 * w1);
  const double G22 =
      2.0L * a * c * u2 * w2 * std::cos(beta) + (real(a) * a * u2 * u2 + real(b) * b * v2 * v2 + real(c) * c * w2 * w2);
  const double G12 = real(w1 * u2 + u1 * w2) * (real(a) * c) * std::cos(beta) +
                     (real(a) * a * u1 * u2 + real(b) * b * v1 * v2 + real(c) * c * w1 * w2);
  const double cosine = cosine_from_forms(G12, G11, G22);
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  return angle_between_zones(monoclinic, a, b, c, 0, beta, 0, r1, r2);
}

double triclinic_rho(double a, double b, double c, double alpha, double beta, double gamma, const triple& r1,
                     const triple& r2) {
  const auto [u1, v1, w1] = r1;
  const auto [u2, v2, w2] = r2;
  const real cos_a = std::cos(alpha);
  const real cos_b = std::cos(beta);
  const real cos_g = std::cos(gamma);
  const double G11 = 2.0L * b * c * v1 * w1 * cos_a +
                     (real(a) * a * u1 * u1 + real(b) * b * v1 * v1 + real(c) * c * w1 * w1) +
                     2.0L * c * a * w1 * u1 * cos_b + 2.0L * a * b * u1 * v1 * cos_g;
  const double G22 = 2.0L * b * c * v2 * w2 * cos_a +
                     (real(a) * a * u2 * u2 + real(b) * b * v2 * v2 + real(c) * c * w2 * w2) +
                     2.0L * c * a * w2 * u2 * cos_b + 2.0L * a * b * u2 * v2 * cos_g;
  const double G12 = real(v1 * w2 + w1 * v2) * (real(b) * c) * cos_a +
                     (real(a) * a * u1 * u2 + real(b) * b * v1 * v2 + real(c) * c * w1 * w2) +
                     real(w1 * u2 + u1 * w2) * (real(a) * c) * cos_b + real(u1 * v2 + v1 * u2) * (real(a) * b) * cos_g;
  const double cosine = cosine_from_separate_roots(G12, G11, G22);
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
  if (!detail::is_cell(a, b, c, alpha, beta, gamma, system)) return detail::no_cell();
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
