// SPDX-License-Identifier: MIT
// Angle between two lattice planes: cos(phi) = M / sqrt(Q1 Q2), where Q1 and Q2
// are the forms of each plane with itself in the reciprocal metric of the cell
// and M is their mixed form; the interplanar-angle relations of Cullity,
// Elements of X-Ray Diffraction (appendix on lattice geometry). Factors that
// the three forms share (1/V^2, 1/sin^2(beta)) cancel and are left out.
#include <cstdint>

#include "design_angle.h"
#include "fast_metrics.h"
#include "forms.h"
#include "general_forms.h"
#include "geometry.h"
#include "indices.h"
#include "triples.h"

namespace latcalc {
namespace {

using detail::fixed_angle;
using detail::right_angle;
using detail::third_of_turn;

// The diagonal metrics: no form cancels, and M is at most sqrt(Q1 Q2).
double tetragonal_angle(double a, double c, const indices& p, const indices& q) {
  const auto [h1, k1, l1] = detail::widened(p);
  const auto [h2, k2, l2] = detail::widened(q);
  const double Q1 = double(h1 * h1 + k1 * k1) / (a * a) + double(l1 * l1) / (c * c);
  const double Q2 = double(h2 * h2 + k2 * k2) / (a * a) + double(l2 * l2) / (c * c);
  const double M = double(h1 * h2 + k1 * k2) / (a * a) + double(l1 * l2) / (c * c);
  return fixed_angle<true>(M / std::sqrt(Q1 * Q2), 1, a, a, c, right_angle, p, q);
}

double orthorhombic_angle(double a, double b, double c, const indices& p, const indices& q) {
  const auto [h1, k1, l1] = detail::widened(p);
  const auto [h2, k2, l2] = detail::widened(q);
  const double Q1 = double(h1 * h1) / (a * a) + double(k1 * k1) / (b * b) + double(l1 * l1) / (c * c);
  const double Q2 = double(h2 * h2) / (a * a) + double(k2 * k2) / (b * b) + double(l2 * l2) / (c * c);
  const double M = double(h1 * h2) / (a * a) + double(k1 * k2) / (b * b) + double(l1 * l2) / (c * c);
  return fixed_angle<true>(M / std::sqrt(Q1 * Q2), 1, a, b, c, right_angle, p, q);
}

// Three-index Miller indices; the factor 3a^2/(4c^2) is formed once. The
// forms in h and k cancel by at most a factor of 3.
double hexagonal_angle(double a, double c, const indices& p, const indices& q) {
  const auto [h1, k1, l1] = detail::widened(p);
  const auto [h2, k2, l2] = detail::widened(q);
  const double r = 0.75 * (a * a) / (c * c);
  const double M = double(h1 * h2 + k1 * k2) + 0.5 * double(h1 * k2 + k1 * h2) + r * double(l1 * l2);
  const double Q1 = double(h1 * h1 + k1 * k1 + h1 * k1) + r * double(l1 * l1);
  const double Q2 = double(h2 * h2 + k2 * k2 + h2 * k2) + r * double(l2 * l2);
  return fixed_angle<true>(M / std::sqrt(Q1 * Q2), 3, a, a, c, third_of_turn, p, q);
}

double fast_angle(double a, double b, double c, double alpha, double beta, double gamma, const indices& p,
                  const indices& q, char system) {
  switch (system) {
    case tetragonal: return tetragonal_angle(a, c, p, q);
    case orthorhombic: return orthorhombic_angle(a, b, c, p, q);
    case hexagonal: return hexagonal_angle(a, c, p, q);
    case monoclinic: return detail::oblique_angle<true>(detail::monoclinic_cell(a, b, c, beta), p, q);
    case triclinic: return detail::oblique_angle<true>(detail::triclinic_cell(a, b, c, alpha, beta, gamma), p, q);
    default: return detail::no_answer;
  }
}

}  // namespace

double planar_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h1,
                    std::int16_t k1, std::int16_t l1, std::int16_t h2, std::int16_t k2, std::int16_t l2, char system) {
  const indices p{h1, k1, l1};
  const indices q{h2, k2, l2};
  if (!angles_read_cell(system)) return detail::cubic_angle(p, q);
  if (system == rhombohedral) return 999.0;
  return detail::design_angle(detail::lattice::reciprocal, a, b, c, alpha, beta, gamma, p, q, system,
                              [&] { return fast_angle(a, b, c, alpha, beta, gamma, p, q, system); });
}

}  // namespace latcalc
