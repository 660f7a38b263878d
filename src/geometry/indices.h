// SPDX-License-Identifier: MIT
// An index triple: the Miller indices (h k l) of a plane, or the indices
// [u v w] of a zone axis.
#pragma once

#include <cstdint>

namespace latcalc {

struct indices {
  std::int32_t h, k, l;
};

// A plane (h k i l) or a direction [u v t w] of a hexagonal crystal, in
// four-index (Miller-Bravais) notation. Made of exactly four, so that three
// in braces are always an index triple.
struct four_indices {
  constexpr four_indices(std::int32_t h_, std::int32_t k_, std::int32_t i_, std::int32_t l_)
      : h(h_), k(k_), i(i_), l(l_) {}
  std::int32_t h, k, i, l;
};

// The indices the library accepts: the range of the calculator's own entries.
inline constexpr std::int32_t index_min = -32768;
inline constexpr std::int32_t index_max = 32767;

}  // namespace latcalc
