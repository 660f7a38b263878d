// SPDX-License-Identifier: MIT
// Angle between two lattice planes: cos(phi) = M / sqrt(Q1 Q2), where Q1 and Q2
// are the forms of each plane with itself in the reciprocal metric of the cell
// and M is their mixed form; the interplanar-angle relations of Cullity,
// Elements of X-Ray Diffraction (appendix on lattice geometry), with the
// metric of each system written out in fast_metrics.h. The factor 1/V^2 that
// the three forms share cancels and is left out.
#include <cstdint>

#include "design_angle.h"
#include "general_forms.h"
#include "geometry.h"
#include "indices.h"

namespace latcalc {

double planar_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h1,
                    std::int16_t k1, std::int16_t l1, std::int16_t h2, std::int16_t k2, std::int16_t l2, char system) {
  const indices p{h1, k1, l1};
  const indices q{h2, k2, l2};
  return detail::design_angle<detail::lattice::reciprocal>(a, b, c, alpha, beta, gamma, p, q, system);
}

}  // namespace latcalc
