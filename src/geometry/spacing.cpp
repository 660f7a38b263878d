// SPDX-License-Identifier: MIT
// Interplanar spacing: the plane-spacing relation 1/d^2 = q(h, k, l) of each
// crystal system, as tabulated in Cullity, Elements of X-Ray Diffraction
// (appendix on lattice geometry).
#include <cmath>

#include "arithmetic.h"
#include "geometry.h"

namespace latcalc {
namespace {

using detail::index;
using detail::real;
using detail::spacing_from_1_d2;

// d = a / sqrt(h^2 + k^2 + l^2), taken directly.
double cubic_d(double a, index h, index k, index l) {
  const index N = h * h + k * k + l * l;
  return std::sqrt(static_cast<double>(std::pow(a, 2.0) / static_cast<real>(N)));
}

double tetragonal_1_d2(double a, double c, index h, index k, index l) {
  return real(h * h + k * k) / (real(a) * a) + real(l * l) / (real(c) * c);
}

double orthorhombic_1_d2(double a, double b, double c, index h, index k, index l) {
  return real(h * h) / (real(a) * a) + real(k * k) / (real(b) * b) + real(l * l) / (real(c) * c);
}

double hexagonal_1_d2(double a, double c, index h, index k, index l) {
  return real(4 * (h * h + h * k + k * k)) / (3 * real(a) * a) + real(l * l) / (real(c) * c);
}

// The half-angle form of
// [(h^2+k^2+l^2) sin^2(alpha) + 2 (hk+kl+hl)(cos^2(alpha) - cos(alpha))]
//   / [a^2 (1 - 3 cos^2(alpha) + 2 cos^3(alpha))].
double rhombohedral_1_d2(double a, double alpha, index h, index k, index l) {
  const index N = h * h + k * k + l * l;
  const index P = h * k + k * l + l * h;
  const double t = std::pow(std::tan(0.5 * alpha), 2.0);
  const double numerator = (1 + real(std::cos(alpha))) * (N - (1 - real(t)) * P);
  const double denominator = (1 + real(std::cos(alpha))) - 2.0 * real(std::pow(std::cos(alpha), 2.0));
  return numerator / real(denominator) / (real(a) * a);
}

// Unique axis b; beta is the angle between a and c.
double monoclinic_1_d2(double a, double b, double c, double beta, index h, index k, index l) {
  const auto [sin_b, cos_b] = detail::sin_cos(beta);
  const double s = std::pow(sin_b, 2.0);
  return real(h) * h / (real(a) * a * s) + real(k * k) / (real(b) * b) + real(l * l) / (real(c) * c * s) -
         real(2 * h * l) * cos_b / (real(a) * c * s);
}

double triclinic_1_d2(double a, double b, double c, double alpha, double beta, double gamma, index h, index k,
                      index l) {
  const real cos_a = std::cos(alpha);
  const real cos_b = std::cos(beta);
  const real cos_g = std::cos(gamma);
  const double sum = real(b) * b * c * c * std::pow(std::sin(alpha), 2.0) * h * h +
                     real(a) * a * c * c * std::pow(std::sin(beta), 2.0) * k * k +
                     real(a) * a * b * b * std::pow(std::sin(gamma), 2.0) * l * l +
                     2 * real(a) * b * c * c * (cos_a * cos_b - cos_g) * h * k +
                     2 * real(a) * a * b * c * (cos_b * cos_g - cos_a) * k * l +
                     2 * real(a) * b * b * c * (cos_g * cos_a - cos_b) * l * h;
  // W a^2 b^2 c^2 is the squared cell volume.
  const double W = 1 - real(std::pow(std::cos(alpha), 2.0)) - std::pow(std::cos(beta), 2.0) -
                   std::pow(std::cos(gamma), 2.0) + 2 * cos_a * cos_b * cos_g;
  return sum * (1 / (W * real(a) * a * b * b * c * c));
}

}  // namespace

double spacing(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h, std::int16_t k,
               std::int16_t l, char system) {
  // Called, not inlined: inlined before the switch, the test cost the
  // triclinic formula a third of its time in the benchmark.
  if (find_cell_defect(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  switch (system) {
    case cubic: return cubic_d(a, h, k, l);
    case tetragonal: return spacing_from_1_d2(tetragonal_1_d2(a, c, h, k, l));
    case orthorhombic: return spacing_from_1_d2(orthorhombic_1_d2(a, b, c, h, k, l));
    case hexagonal: return spacing_from_1_d2(hexagonal_1_d2(a, c, h, k, l));
    case rhombohedral: return spacing_from_1_d2(rhombohedral_1_d2(a, alpha, h, k, l));
    case monoclinic: return spacing_from_1_d2(monoclinic_1_d2(a, b, c, beta, h, k, l));
    case triclinic: return spacing_from_1_d2(triclinic_1_d2(a, b, c, alpha, beta, gamma, h, k, l));
    default: return detail::no_formula();
  }
}

}  // namespace latcalc
