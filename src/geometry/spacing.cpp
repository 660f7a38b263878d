// SPDX-License-Identifier: MIT
// Interplanar spacing: the plane-spacing relation 1/d^2 = q(h, k, l) of each
// crystal system, as tabulated in Cullity, Elements of X-Ray Diffraction
// (appendix on lattice geometry), in double where the edges and the bound on
// its rounding allow; the general form elsewhere.
#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_rule.h"
#include "cell_shape.h"
#include "double_double.h"
#include "fast_metrics.h"
#include "faults.h"
#include "forms.h"
#include "general_forms.h"
#include "geometry.h"
#include "indices.h"
#include "triples.h"

namespace latcalc {
namespace {

using index = std::int64_t;  // no sum or product of two 16-bit indices wraps
constexpr double no_fast_answer = std::numeric_limits<double>::quiet_NaN();

// d = a / sqrt(h^2 + k^2 + l^2), whatever the edge: the sum is exact.
double cubic_d(double a, index h, index k, index l) { return a / std::sqrt(double(h * h + k * k + l * l)); }

double tetragonal_1_d2(double a, double c, index h, index k, index l) {
  return double(h * h + k * k) / (a * a) + double(l * l) / (c * c);
}

double orthorhombic_1_d2(double a, double b, double c, index h, index k, index l) {
  return double(h * h) / (a * a) + double(k * k) / (b * b) + double(l * l) / (c * c);
}

double hexagonal_1_d2(double a, double c, index h, index k, index l) {
  return double(4 * (h * h + h * k + k * k)) / (3 * (a * a)) + double(l * l) / (c * c);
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

// Unique axis b; beta is the angle between a and c. The terms in h l cancel
// those in h^2 and l^2 as beta nears 0 or 180 degrees: beyond the bound, no
// fast answer.
double monoclinic_1_d2(double a, double b, double c, double beta, index h, index k, index l) {
  const auto [sin_b, cos_b] = detail::c_library_sin_cos(beta);
  const double s = sin_b * sin_b;
  const double h2 = double(h * h) / (a * a * s);
  const double l2 = double(l * l) / (c * c * s);
  const double hl = double(2 * h * l) * cos_b / (a * c * s);
  if (std::fabs(hl) > 0.999 * (h2 + l2)) return no_fast_answer;
  return h2 + double(k * k) / (b * b) + l2 - hl;
}

double triclinic_1_d2(double a, double b, double c, double alpha, double beta, double gamma, const indices& hkl) {
  const detail::triclinic_cell x(a, b, c, alpha, beta, gamma);
  if (x.thin()) return no_fast_answer;
  const detail::reciprocal_metrics R = x.reciprocal();
  const detail::bounded_form S = detail::form(R.S, R.magnitude, hkl, hkl);
  if (!detail::keeps_spacing_digits(S)) return no_fast_answer;
  return S.value / R.V2;
}

// 1/d^2 in double, given ordinary edges; NaN where the general form must answer.
double fast_1_d2(double a, double b, double c, double alpha, double beta, double gamma, const indices& t, char system) {
  const auto [h, k, l] = detail::widened(t);
  switch (system) {
    case tetragonal: return tetragonal_1_d2(a, c, h, k, l);
    case orthorhombic: return orthorhombic_1_d2(a, b, c, h, k, l);
    case hexagonal: return hexagonal_1_d2(a, c, h, k, l);
    case monoclinic: return monoclinic_1_d2(a, b, c, beta, h, k, l);
    case triclinic: return triclinic_1_d2(a, b, c, alpha, beta, gamma, t);
    default: return no_fast_answer;
  }
}

}  // namespace

double spacing(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h, std::int16_t k,
               std::int16_t l, char system) {
  if (parameters_of(system) == nullptr) return detail::no_formula();
  if (detail::defect_of(a, b, c, alpha, beta, gamma, system) != cell_defect::none) return detail::no_cell();
  const indices hkl{h, k, l};
  if (detail::is_zero(hkl)) return detail::no_plane_spacing();
  if (system == cubic) return detail::flagged_if_subnormal(cubic_d(a, h, k, l));
  if (system == rhombohedral) return detail::flagged_if_subnormal(rhombohedral_d(a, alpha, h, k, l));
  const double q =
      detail::ordinary_edges(system, a, b, c) ? fast_1_d2(a, b, c, alpha, beta, gamma, hkl, system) : no_fast_answer;
  if (q == q) return std::sqrt(1 / q);  // not NaN: the fast form holds
  const detail::cell_shape shape = detail::shape_of(system, alpha, beta, gamma, detail::angle_unit::radians);
  const detail::cell_edges edges = detail::edges_of(system, a, b, c);
  // Where the general form may cancel beyond its 106 bits, the basis.
  if (detail::forms_cancel_beyond_double_double(shape)) {
    if (const detail::exact_basis x = detail::exact_basis_of(shape, edges); x.in_range)
      return detail::flagged_if_subnormal(detail::basis_spacing(x, edges, hkl));
  }
  return detail::flagged_if_subnormal(detail::general_spacing(shape, edges, hkl));
}

}  // namespace latcalc
