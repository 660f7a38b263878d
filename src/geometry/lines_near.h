// SPDX-License-Identifier: MIT
// The lines of a list near a measured spacing, for cell::lines_at and its
// space-group form alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "errors.h"

namespace latcalc::detail {

// The spacing down to which a list must go for lines within `tolerance`
// of d, or an error where there is none.
inline expected<double, index_error> lowest_spacing(double d, double tolerance) {
  if (!(d > 0 && std::isfinite(d)) || !(tolerance >= 0 && std::isfinite(tolerance)) || !(d - tolerance > 0)) {
    return index_error::bad_resolution;
  }
  return (d - tolerance) * (1 - 1e-12);  // a line at the window's edge is not lost to rounding
}

// The lines within `tolerance` of d, nearest first (in the list's order where equally near).
template <typename Line>
std::vector<Line> near_first(std::vector<Line> lines, double d, double tolerance) {
  std::erase_if(lines, [&](const Line& l) { return !(std::abs(l.d - d) <= tolerance); });
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const Line& x, const Line& y) { return std::abs(x.d - d) < std::abs(y.d - d); });
  return lines;
}

}  // namespace latcalc::detail
