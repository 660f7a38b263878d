// SPDX-License-Identifier: MIT
// The angle between two planes or two zone axes of a cubic cell (internal to
// the library).
#pragma once

#include <cmath>
#include <cstdint>

#include "metric.h"
#include "precision.h"
#include "scaled_metric.h"

namespace latcalc::detail {

// In a cubic cell the metric is a^2 times the identity, for planes and for
// directions alike, so cos = (p . q) / (|p| |q|) needs no cell parameter
// (Cullity, Elements of X-Ray Diffraction, the interplanar angles); the sine
// part of a near-parallel pair is then the integer |p × q|. Every sum of
// products below 2^53 is exact in a double; |p × q|^2, up to 3 2^62, is
// rounded once.
inline double cubic_angle(const triple& p, const triple& q) {
  const index Q1 = p.h * p.h + p.k * p.k + p.l * p.l;
  const index Q2 = q.h * q.h + q.k * q.k + q.l * q.l;
  const index M = p.h * q.h + p.k * q.k + p.l * q.l;
  if (Q1 == 0 || Q2 == 0) return no_direction();
  const double cosine = double(M) / (std::sqrt(double(Q1)) * std::sqrt(double(Q2)));
  if (!nearly_parallel(cosine)) return std::acos(cosine);
  const triple n = cross(p, q);
  const std::uint64_t n2 = std::uint64_t(n.h * n.h) + std::uint64_t(n.k * n.k) + std::uint64_t(n.l * n.l);
  return std::atan2(std::sqrt(double(n2)), double(M));
}

}  // namespace latcalc::detail
