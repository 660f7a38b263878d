// SPDX-License-Identifier: MIT
// How integers of any width become the library's indices: the range rule,
// the clamp of what lies beyond int32 and the four-index rule, for every
// face that reads indices (C++ spans, the Python module, the command line).
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <concepts>
#include <cstdint>
#include <utility>

#include "errors.h"
#include "indices.h"

namespace latcalc {

// Whether an integer of any width lies within index_min to index_max.
template <std::integral T>
constexpr bool in_index_range(T x) {
  return std::cmp_greater_equal(x, index_min) && std::cmp_less_equal(x, index_max);
}
namespace detail {
// The offsets of a triple's indices from index_min, together: at most
// offsets_in_range where every index is in range, so that the three take
// one unsigned comparison, and the offsets of many triples one reduction.
constexpr std::uint32_t index_offsets(const indices& t) {
  const auto offset = [](std::int32_t i) { return std::uint32_t(i) - std::uint32_t(index_min); };
  return offset(t.h) | offset(t.k) | offset(t.l);
}
inline constexpr std::uint32_t offsets_in_range = index_max - index_min;
}  // namespace detail
// Every index of a triple in range.
constexpr bool in_index_range(const indices& t) { return detail::index_offsets(t) <= detail::offsets_in_range; }
constexpr bool in_index_range(const four_indices& t) {
  return in_index_range(t.h) && in_index_range(t.k) && in_index_range(t.i) && in_index_range(t.l);
}

// An integer as an index: itself where it fits in int32, else the nearest
// value just beyond the range, which every question refuses as out of range.
template <std::integral T>
constexpr std::int32_t index_of(T x) {
  if (std::cmp_less(x, index_min)) return index_min - 1;
  if (std::cmp_greater(x, index_max)) return index_max + 1;
  return std::int32_t(x);
}

// Four indices (h k i l) or [u v t w]: in range, and the third minus the sum
// of the first two.
constexpr index_error four_index_fault(const four_indices& t) {
  if (!in_index_range(t)) return index_error::out_of_range;
  if (std::int64_t(t.i) != -(std::int64_t(t.h) + t.k)) return index_error::third_index;
  return index_error::none;
}

}  // namespace latcalc
