// SPDX-License-Identifier: MIT
// Exact integer arithmetic on index triples.
#pragma once

#include <array>
#include <cstdint>

#include "index_reader.h"
#include "indices.h"

namespace latcalc::detail {

// The indices in 64 bits, where no sum or product of two of them wraps.
inline std::array<std::int64_t, 3> widened(const indices& t) { return {t.h, t.k, t.l}; }

inline bool is_zero(const indices& t) { return (t.h | t.k | t.l) == 0; }

// Every index in range and not all zero.
inline bool is_plain(const indices& t) { return in_index_range(t) && !is_zero(t); }

// p . q, as if the metric were the identity.
inline std::int64_t dot(const indices& p, const indices& q) {
  return std::int64_t(p.h) * q.h + std::int64_t(p.k) * q.k + std::int64_t(p.l) * q.l;
}

// p × q; for indices in range every component is below 2^31 in magnitude.
inline indices cross(const indices& p, const indices& q) {
  const auto minor = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return std::int32_t(a * b - c * d);
  };
  return {minor(p.k, q.l, p.l, q.k), minor(p.l, q.h, p.h, q.l), minor(p.h, q.k, p.k, q.h)};
}

}  // namespace latcalc::detail
