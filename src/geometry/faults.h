// SPDX-License-Identifier: MIT
// What the design functions return where a question has no answer. The flags
// are raised by name, not left by the arithmetic, so that the same happens on
// every machine, those without floating-point flags of their own included.
#pragma once

#include <cfenv>
#include <limits>

namespace latcalc::detail {

// A code outside '1' to '7': no formula, and no flag.
inline double no_formula() { return std::numeric_limits<double>::quiet_NaN(); }

// A cell that cannot exist has no spacing and no angle, whatever the indices.
inline double no_cell() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<double>::quiet_NaN();
}

// The spacing of the plane (0 0 0) is 1/0, and a zero triple makes no angle (0/0).
inline double no_plane_spacing() {
  std::feraiseexcept(FE_DIVBYZERO);
  return std::numeric_limits<double>::infinity();
}
inline double no_direction() {
  std::feraiseexcept(FE_INVALID);
  return std::numeric_limits<double>::quiet_NaN();
}

// A spacing below the normal range of a double has lost digits: it is given
// as it comes and flagged.
inline double flagged_if_subnormal(double d) {
  if (!(d >= std::numeric_limits<double>::min())) std::feraiseexcept(FE_UNDERFLOW);
  return d;
}

}  // namespace latcalc::detail
