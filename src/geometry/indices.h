// SPDX-License-Identifier: MIT
// An index triple: the Miller indices (h k l) of a plane, or the indices
// [u v w] of a zone axis.
#pragma once

#include <cstdint>

namespace latcalc {

struct indices {
  std::int32_t h, k, l;
};

// The indices the library accepts: the range of the calculator's own entries.
inline constexpr std::int32_t index_min = -32768;
inline constexpr std::int32_t index_max = 32767;

}  // namespace latcalc
