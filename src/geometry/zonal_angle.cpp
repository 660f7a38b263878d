// SPDX-License-Identifier: MIT
// Angle between two zone axes: cos(rho) = G12 / sqrt(G11 G22), where G11 and
// G22 are the squared lengths of the lattice vectors u a + v b + w c and G12
// is their scalar product in the direct metric tensor (International Tables
// for Crystallography, Vol. B, sect. 1.1.2), written out in fast_metrics.h.
#include <cstdint>

#include "design_angle.h"
#include "general_forms.h"
#include "geometry.h"
#include "indices.h"

namespace latcalc {

double zonal_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t u1,
                   std::int16_t v1, std::int16_t w1, std::int16_t u2, std::int16_t v2, std::int16_t w2, char system) {
  const indices r1{u1, v1, w1};
  const indices r2{u2, v2, w2};
  return detail::design_angle<detail::lattice::direct>(a, b, c, alpha, beta, gamma, r1, r2, system);
}

}  // namespace latcalc
