// SPDX-License-Identifier: MIT
// The array reader on any bytes, in any layout: the first bytes choose the
// integer type, the byte order, three or four indices, planes or directions,
// rows or columns and an offset; the rest are the integers. Every triple must
// be what reading each index on its own gives: index_of of its value, and for
// four indices the three of plane_from_four or direction_from_four, or a
// triple out of range where those refuse.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arrays.h"
#include "index_reader.h"
#include "notation.h"

namespace {

void check(bool invariant) {
  if (!invariant) std::abort();
}

constexpr std::size_t sizes[] = {1, 1, 2, 2, 4, 4, 8, 8};

// One index read the plain way: its bytes in the host's order, then widened.
std::int64_t value_at(latcalc::integer_type type, bool swapped, const std::uint8_t* p) {
  const std::size_t n = sizes[std::size_t(type)];
  std::uint8_t b[8] = {};
  for (std::size_t i = 0; i < n; ++i) b[i] = p[swapped ? n - 1 - i : i];
  std::uint64_t u = 0;
  std::memcpy(&u, b, n);  // little-endian hosts (the fuzzers run on x86-64)
  switch (type) {
    case latcalc::integer_type::int8: return std::int8_t(u);
    case latcalc::integer_type::int16: return std::int16_t(u);
    case latcalc::integer_type::int32: return std::int32_t(u);
    case latcalc::integer_type::int64: return std::int64_t(u);
    case latcalc::integer_type::uint64: return u > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(u);
    default: return std::int64_t(u);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  latcalc::triple_layout layout;
  layout.type = latcalc::integer_type(data[0] % 8);
  layout.swapped = (data[0] & 8) != 0;
  layout.width = (data[0] & 16) != 0 ? 4 : 3;
  layout.directions = (data[0] & 32) != 0;
  const bool columns = (data[0] & 64) != 0;
  const std::size_t offset = data[1] % 8;  // any alignment
  const std::size_t item = sizes[std::size_t(layout.type)];
  const std::size_t width = std::size_t(layout.width);
  if (size < 2 + offset) return 0;
  const std::uint8_t* first = data + 2 + offset;
  const std::size_t n = (size - 2 - offset) / (item * width);
  if (n == 0) return 0;
  // Rows: a triple after another. Columns: each index's column after the other.
  const std::ptrdiff_t stride = std::ptrdiff_t(columns ? item : item * width);
  const std::ptrdiff_t step = std::ptrdiff_t(columns ? item * n : item);
  std::vector<latcalc::indices> got(n);
  latcalc::load_triples(layout, first, stride, step, n, got.data());
  for (std::size_t t = 0; t < n; ++t) {
    std::array<std::int32_t, 4> x{};
    for (std::size_t i = 0; i < width; ++i) {
      x[i] = latcalc::index_of(value_at(layout.type, layout.swapped && item > 1,
                                        first + std::ptrdiff_t(t) * stride + std::ptrdiff_t(i) * step));
    }
    latcalc::indices want{x[0], x[1], x[2]};
    if (width == 4) {
      const latcalc::four_indices f{x[0], x[1], x[2], x[3]};
      const auto three = layout.directions ? latcalc::direction_from_four(f) : latcalc::plane_from_four(f);
      want = three ? *three : latcalc::indices{latcalc::index_max + 1, 0, 0};
    }
    // Out of range, any value beyond it will do: the questions refuse them all.
    check(latcalc::in_index_range(got[t]) == latcalc::in_index_range(want));
    if (latcalc::in_index_range(want)) check(got[t].h == want.h && got[t].k == want.k && got[t].l == want.l);
  }
  return 0;
}
