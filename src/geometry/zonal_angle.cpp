// SPDX-License-Identifier: MIT
// Angle between two zone axes: cos(rho) = G12 / sqrt(G11 G22), where G11 and
// G22 are the squared lengths of the lattice vectors u a + v b + w c and G12
// is their scalar product, each written out in the metric of its crystal
// system (International Tables for Crystallography, Vol. B, sect. 1.1.2: the
// direct metric tensor; Cullity, Elements of X-Ray Diffraction).
#include <cmath>
#include <cstdint>

#include "design_angle.h"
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
using index = std::int64_t;

// The diagonal metrics: no form cancels, and G12 is at most sqrt(G11 G22).
double tetragonal_angle(double a, double c, const indices& r1, const indices& r2) {
  const auto [u1, v1, w1] = detail::widened(r1);
  const auto [u2, v2, w2] = detail::widened(r2);
  const double G11 = double(u1 * u1 + v1 * v1) * (a * a) + (c * c) * double(w1 * w1);
  const double G22 = double(u2 * u2 + v2 * v2) * (a * a) + (c * c) * double(w2 * w2);
  const double G12 = double(u1 * u2 + v1 * v2) * (a * a) + (c * c) * double(w1 * w2);
  return fixed_angle<false>(G12 / std::sqrt(G11 * G22), 1, a, a, c, right_angle, r1, r2);
}

double orthorhombic_angle(double a, double b, double c, const indices& r1, const indices& r2) {
  const double g11 = a * a;
  const double g22 = b * b;
  const double g33 = c * c;
  const auto G = [&](const indices& x, const indices& y) {
    return g11 * double(index(x.h) * y.h) + g22 * double(index(x.k) * y.k) + g33 * double(index(x.l) * y.l);
  };
  return fixed_angle<false>(G(r1, r2) / std::sqrt(G(r1, r1) * G(r2, r2)), 1, a, b, c, right_angle, r1, r2);
}

// Three-index axes (a = b, gamma = 120 degrees), every form divided through
// by a^2; the forms in u and v cancel by at most a factor of 3.
double hexagonal_angle(double a, double c, const indices& r1, const indices& r2) {
  const auto [u1, v1, w1] = detail::widened(r1);
  const auto [u2, v2, w2] = detail::widened(r2);
  const double r = (c * c) / (a * a);
  const double G12 = double(u1 * u2 + v1 * v2) - double(u1 * v2 + v1 * u2) * 0.5 + r * double(w1 * w2);
  const double G11 = double(u1 * u1 + v1 * v1 - u1 * v1) + r * double(w1 * w1);
  const double G22 = double(u2 * u2 + v2 * v2 - u2 * v2) + r * double(w2 * w2);
  return fixed_angle<false>(G12 / std::sqrt(G11 * G22), 3, a, a, c, third_of_turn, r1, r2);
}

double fast_angle(double a, double b, double c, double alpha, double beta, double gamma, const indices& r1,
                  const indices& r2, char system) {
  switch (system) {
    case tetragonal: return tetragonal_angle(a, c, r1, r2);
    case orthorhombic: return orthorhombic_angle(a, b, c, r1, r2);
    case hexagonal: return hexagonal_angle(a, c, r1, r2);
    case monoclinic: return detail::oblique_angle<false>(detail::monoclinic_cell(a, b, c, beta), r1, r2);
    case triclinic: return detail::oblique_angle<false>(detail::triclinic_cell(a, b, c, alpha, beta, gamma), r1, r2);
    default: return detail::no_answer;
  }
}

}  // namespace

double zonal_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t u1,
                   std::int16_t v1, std::int16_t w1, std::int16_t u2, std::int16_t v2, std::int16_t w2, char system) {
  const indices r1{u1, v1, w1};
  const indices r2{u2, v2, w2};
  if (!angles_read_cell(system)) return detail::cubic_angle(r1, r2);
  if (system == rhombohedral) return 999.0;
  return detail::design_angle(detail::lattice::direct, a, b, c, alpha, beta, gamma, r1, r2, system,
                              [&] { return fast_angle(a, b, c, alpha, beta, gamma, r1, r2, system); });
}

}  // namespace latcalc
