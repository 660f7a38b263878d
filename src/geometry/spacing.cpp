// SPDX-License-Identifier: MIT
// Interplanar spacing: the plane-spacing relation 1/d^2 = q(h, k, l) of each
// crystal system, as tabulated in Cullity, Elements of X-Ray Diffraction
// (appendix on lattice geometry).
#include <cmath>
#include <limits>

#include "cell_angles.h"
#include "cell_rule.h"
#include "geometry.h"
#include "metric.h"
#include "precision.h"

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

// The rhombohedral metric a^2 [1 c c; c 1 c; c c 1], c = cos(alpha), has the
// eigenvalue a^2 (1 + 2c) along [111] and a^2 (1 - c) = 2 a^2 sin^2(alpha/2)
// across it; its inverse splits 1/d^2 the same way, into two terms that are
// never negative:
//   1/d^2 = (h+k+l)^2 / (3 a^2 (1 + 2c)) + (N - P) / (3 a^2 sin^2(alpha/2)),
// with N = h^2+k^2+l^2 and P = hk+kl+lh, so that N - P is an exact integer.
// It equals the tabulated form [N sin^2(alpha) + 2 P (c^2 - c)] / [a^2 (1 - 3c^2 + 2c^3)],
// which cancels as alpha goes to 0 and to 120 degrees. Near 120 degrees,
// 1 + 2c = 4 sin((2pi/3 + alpha)/2) sin((2pi/3 - alpha)/2), the difference
// formed to 106 bits. d is a / sqrt(a^2 / d^2): no square of an edge.
double rhombohedral_d(double a, double alpha, index h, index k, index l) {
  const index S = h + k + l;
  const index N = h * h + k * k + l * l;
  const index P = h * k + k * l + l * h;
  const double one_plus_2c =
      4 * std::sin((detail::third_of_turn_dd.hi + alpha) / 2) * std::sin((detail::third_of_turn_dd - alpha).hi / 2);
  const double half_sine = std::sin(alpha / 2);
  const double a2_d2 = double(S * S) / (3 * one_plus_2c) + double(N - P) / (3 * half_sine * half_sine);
  return a * std::sqrt(1 / a2_d2);
}

// Unique axis b; beta is the angle between a and c.
double monoclinic_1_d2(double a, double b, double c, double beta, index h, index k, index l) {
  const auto [sin_b, cos_b] = detail::sin_cos(beta);
  const double s = std::pow(sin_b, 2.0);
  return real(h) * h / (real(a) * a * s) + real(k * k) / (real(b) * b) + real(l * l) / (real(c) * c * s) -
         real(2 * h * l) * cos_b / (real(a) * c * s);
}

// Below this the expanded W has lost more than two digits to cancellation.
constexpr double thin_cell = 1.0 / 64;

double triclinic_1_d2(double a, double b, double c, double alpha, double beta, double gamma, index h, index k,
                      index l) {
  const auto [sin2_a, cos_a] = detail::sin2_cos(alpha);
  const auto [sin2_b, cos_b] = detail::sin2_cos(beta);
  const auto [sin2_g, cos_g] = detail::sin2_cos(gamma);
  // Most cells: the forms in double, where they keep twelve digits or more.
  const detail::bounded_form fast = detail::fast_form(
      {b * b * c * c * sin2_a, a * a * c * c * sin2_b, a * a * b * b * sin2_g, a * b * c * c * (cos_a * cos_b - cos_g),
       a * b * b * c * (cos_g * cos_a - cos_b), a * a * b * c * (cos_b * cos_g - cos_a)},
      {h, k, l}, {h, k, l});
  const double fast_W = 1 - cos_a * cos_a - cos_b * cos_b - cos_g * cos_g + 2 * cos_a * cos_b * cos_g;
  const double fast_V2 = fast_W * (a * a) * (b * b) * (c * c);
  if (fast_W >= thin_cell && detail::keeps_digits(fast) && std::isnormal(fast_V2)) {
    const double q = fast.value / fast_V2;
    if (std::isnormal(q) && q <= std::numeric_limits<double>::max()) return q;
  }
  const real ca = cos_a;
  const real cb = cos_b;
  const real cg = cos_g;
  // The reciprocal metric times V^2.
  const detail::metric S{real(b) * b * c * c * sin2_a,         real(a) * a * c * c * sin2_b,
                         real(a) * a * b * b * sin2_g,         real(a) * b * c * c * (ca * cb - cg),
                         real(a) * b * b * c * (cg * ca - cb), real(a) * a * b * c * (cb * cg - ca)};
  const double sum = detail::index_form(S, {h, k, l}, {h, k, l});
  // W a^2 b^2 c^2 is the squared cell volume. The expanded W cancels in thin
  // cells; there the product form of the margins keeps its digits.
  double W = 1 - real(std::pow(cos_a, 2.0)) - std::pow(cos_b, 2.0) - std::pow(cos_g, 2.0) + 2 * ca * cb * cg;
  if (W < thin_cell) W = detail::volume_factor(detail::margins_of(alpha, beta, gamma));
  return sum * (1 / (W * real(a) * a * b * b * c * c));
}

}  // namespace

double spacing(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h, std::int16_t k,
               std::int16_t l, char system) {
  if (detail::defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  switch (system) {
    case cubic: return cubic_d(a, h, k, l);
    case tetragonal: return spacing_from_1_d2(tetragonal_1_d2(a, c, h, k, l));
    case orthorhombic: return spacing_from_1_d2(orthorhombic_1_d2(a, b, c, h, k, l));
    case hexagonal: return spacing_from_1_d2(hexagonal_1_d2(a, c, h, k, l));
    case rhombohedral: return rhombohedral_d(a, alpha, h, k, l);
    case monoclinic: return spacing_from_1_d2(monoclinic_1_d2(a, b, c, beta, h, k, l));
    case triclinic: return spacing_from_1_d2(triclinic_1_d2(a, b, c, alpha, beta, gamma, h, k, l));
    default: return detail::no_formula();
  }
}

}  // namespace latcalc
