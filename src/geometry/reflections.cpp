// SPDX-License-Identifier: MIT
// Lists of reflections down to a resolution, and the lines of a powder
// pattern, enumerated over the reciprocal-space sphere alone.
//
// With Q(h k l) = h' G* h <= r^2, r = 1 / d_min: |h| <= r a; for each h, k
// spans the ellipse that the sphere cuts at that h, found by minimising Q
// over l (the Schur complement); for each (h, k), l spans the roots of the
// quadratic in l. The intervals are widened a little and each triple is then
// tested with its spacing, so that rounding in the bounds loses nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "cell.h"
#include "cell_shape.h"
#include "double_double.h"
#include "general_forms.h"
#include "lines_near.h"
#include "prepared_cell.h"

namespace latcalc {

expected<double, index_error> checked_resolution(double d_min) {
  if (!(d_min > 0 && d_min <= std::numeric_limits<double>::max())) return index_error::bad_resolution;
  return d_min;
}

bool allowed(centring lattice, const indices& hkl) {
  const auto even = [](std::int64_t x) { return x % 2 == 0; };
  const std::int64_t h = hkl.h;
  const std::int64_t k = hkl.k;
  const std::int64_t l = hkl.l;
  switch (lattice) {
    case centring::A: return even(k + l);
    case centring::B: return even(h + l);
    case centring::C: return even(h + k);
    case centring::I: return even(h + k + l);
    case centring::F: return even(h + k) && even(h + l) && even(k + l);
    case centring::R: return (-h + k + l) % 3 == 0;
    default: return true;
  }
}

bool first_of_friedel_pair(const indices& hkl) {
  return hkl.h > 0 || (hkl.h == 0 && (hkl.k > 0 || (hkl.k == 0 && hkl.l > 0)));
}

namespace {

// The integers within [centre - reach, centre + reach], widened by a part in
// 1e-9 of the reach and one, and clamped to the index range.
struct span_of_integers {
  std::int64_t low, high;
};
span_of_integers integers_within(double centre, double reach) {
  if (!(reach >= 0)) return {1, 0};
  const double slack = reach * 1e-9 + 1;
  const double low = std::max(std::floor(centre - reach - slack), double(index_min));
  const double high = std::min(std::ceil(centre + reach + slack), double(index_max));
  return {std::int64_t(low), std::int64_t(high)};
}

bool larger(const indices& x, const indices& y) {
  if (x.h != y.h) return x.h > y.h;
  if (x.k != y.k) return x.k > y.k;
  return x.l > y.l;
}

// Decreasing d, equal spacings kept in the order given. The bits of a
// positive double order it as its value: a radix sort, least significant
// byte first (so stable), on the top 32 bits of ~d, bytes that every key
// shares skipped; then the runs that share those bits, short but for equal
// spacings, put in order by the rest of the bits, by insertion (so stable).
void sort_by_decreasing_d(std::vector<reflection>& list, std::vector<reflection>& scratch) {
  const std::size_t n = list.size();
  const auto key = [](const reflection& r) { return ~std::bit_cast<std::uint64_t>(r.d); };
  constexpr int bits = 8;
  constexpr std::size_t radix = std::size_t(1) << bits;
  const auto digit = [](std::uint64_t k, std::size_t place) {
    return std::size_t(k >> (32 + bits * place)) & (radix - 1);
  };
  std::array<std::array<std::size_t, radix>, 4> counts{};
  for (const reflection& r : list) {
    const std::uint64_t k = key(r);
    for (std::size_t place = 0; place < 4; ++place) ++counts[place][digit(k, place)];
  }
  scratch.resize(n);
  for (std::size_t place = 0; place < 4; ++place) {
    std::array<std::size_t, radix>& at = counts[place];
    if (std::find(at.begin(), at.end(), n) != at.end()) continue;
    std::size_t sum = 0;
    for (std::size_t& x : at) sum += std::exchange(x, sum);
    for (const reflection& r : list) scratch[at[digit(key(r), place)]++] = r;
    list.swap(scratch);
  }
  for (std::size_t i = 1; i < n; ++i) {
    const reflection x = list[i];
    const std::uint64_t k = key(x);
    std::size_t j = i;
    for (; j > 0 && key(list[j - 1]) > k && (key(list[j - 1]) >> 32) == (k >> 32); --j) list[j] = list[j - 1];
    list[j] = x;
  }
}

// The sphere holds about 4 pi V / (3 d_min^3) lattice points.
double expected_count(const cell& c, double d_min) {
  const auto V = c.volume();
  return V ? 4 * std::numbers::pi / 3 * (*V / d_min) / d_min / d_min : 0;
}

}  // namespace

// The list goes out in shells of equal volume in reciprocal space, each of
// some 2^18 reflections, sorted on its own: the shells are in decreasing d,
// so the whole list is. A reflection belongs to the shell whose bounds its
// spacing lies between, so that each is in exactly one.
index_error cell::for_each_reflection(double d_min, centring lattice, bool merge_friedel,
                                      const std::function<void(const reflection&)>& visit) const {
  return for_each_reflection(d_min, lattice, merge_friedel, visit, [] {});
}

index_error cell::for_each_reflection(double d_min, centring lattice, bool merge_friedel,
                                      const std::function<void(const reflection&)>& visit,
                                      const std::function<void()>& progress) const {
  if (const auto d = checked_resolution(d_min); !d) return d.error();
  if (lattice == centring::R && system_ != latcalc::hexagonal) return index_error::not_hexagonal;
  const reflection_filter filter{
      [&](const indices& t) { return allowed(lattice, t) && (!merge_friedel || first_of_friedel_pair(t)); },
      {merge_friedel, false, false}};
  return for_each_reflection(d_min, filter, visit, progress);
}

index_error cell::for_each_reflection(double d_min, const reflection_filter& filter,
                                      const std::function<void(const reflection&)>& visit,
                                      const std::function<void()>& progress) const {
  if (const auto d = checked_resolution(d_min); !d) return d.error();
  // No plane is further apart than the longest edge: beyond it the list is empty.
  if (d_min > std::max({a_, b_, c_})) return index_error::none;
  const double count = expected_count(*this, d_min) * filter.share;
  if (!(count <= double(max_reflections))) return index_error::too_many;
  // The metric tensors in units of d_min, so that cells of any edge size
  // keep them in range where their list is short.
  const detail::scaled_tensors in_d_min = detail::tensors_in_units_of(forms().shape, forms().edges, d_min);
  tensor R{};
  tensor G{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      R[i][j] = std::ldexp(in_d_min.reciprocal[i][j].m.hi, in_d_min.reciprocal[i][j].e);
      G[i][j] = std::ldexp(in_d_min.direct[i][j].m.hi, in_d_min.direct[i][j].e);
      if (!std::isfinite(R[i][j]) || !std::isfinite(G[i][j])) return index_error::overflow;
    }
  }
  // The sphere reaches |h| = a / d_min along a, and so on: the list is
  // refused whole where that passes the index range, never cut.
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::sqrt(G[i][i]) >= double(index_max) + 1) return index_error::out_of_range;
  }
  // Q minimised over l at each (h, k): A k^2 + 2 B k + C, with B and C linear
  // and quadratic in h.
  const double A = R[1][1] - R[1][2] * R[1][2] / R[2][2];
  const double B1 = R[0][1] - R[0][2] * R[1][2] / R[2][2];
  const double C1 = R[0][0] - R[0][2] * R[0][2] / R[2][2];
  const int shells = int(std::ceil(count / double(1 << 18))) + 1;
  double outer_d = std::numeric_limits<double>::infinity();
  std::vector<reflection> shell;
  std::vector<reflection> scratch;
  for (int j = 1; j <= shells; ++j) {
    // Q up to r^2 (j / shells)^(2/3): equal volumes; the last ends at d_min itself.
    const double inner_d = outer_d;
    outer_d = j == shells ? d_min : d_min / std::cbrt(double(j) / shells);
    const double r2 = (d_min / outer_d) * (d_min / outer_d);
    const double inner_r2 = std::isinf(inner_d) ? 0 : (d_min / inner_d) * (d_min / inner_d);
    shell.clear();
    span_of_integers hs = integers_within(0, std::sqrt(r2 * G[0][0]));
    if (filter.non_negative[0]) hs.low = std::max<std::int64_t>(hs.low, 0);
    // In decreasing indices, so that a stable sort by d leaves equal spacings so.
    for (std::int64_t h = hs.high; h >= hs.low; --h) {
      progress();
      const double B = B1 * double(h);
      const double C = C1 * double(h) * double(h);
      span_of_integers ks = integers_within(-B / A, std::sqrt(std::max(0.0, B * B - A * (C - r2))) / A);
      if (filter.non_negative[1]) ks.low = std::max<std::int64_t>(ks.low, 0);
      for (std::int64_t k = ks.high; k >= ks.low; --k) {
        const double dh = double(h);
        const double dk = double(k);
        const double linear = R[0][2] * dh + R[1][2] * dk;
        const double constant = R[0][0] * dh * dh + 2 * R[0][1] * dh * dk + R[1][1] * dk * dk;
        const double centre = -linear / R[2][2];
        span_of_integers ls =
            integers_within(centre, std::sqrt(std::max(0.0, linear * linear - R[2][2] * (constant - r2))) / R[2][2]);
        if (filter.non_negative[2]) ls.low = std::max<std::int64_t>(ls.low, 0);
        // The inner sphere's part of the column, narrowed as the outer one is widened.
        const double inner_reach =
            std::sqrt(std::max(0.0, linear * linear - R[2][2] * (constant - inner_r2))) / R[2][2];
        const double skip_low = std::ceil(centre - inner_reach * (1 - 1e-9) + 1);
        const double skip_high = std::floor(centre + inner_reach * (1 - 1e-9) - 1);
        for (std::int64_t l = ls.high; l >= ls.low; --l) {
          if (double(l) >= skip_low && double(l) <= skip_high) {
            l = std::int64_t(skip_low);  // the loop steps below the inner part
            continue;
          }
          const indices t{std::int32_t(h), std::int32_t(k), std::int32_t(l)};
          if ((h == 0 && k == 0 && l == 0) || !filter.keep(t)) continue;
          const auto d = spacing(t);
          if (!d || *d >= inner_d) continue;
          // At d_min itself the plane's exact d*^2 decides.
          const bool at_d_min = j == shells && std::fabs(*d - d_min) <= 0x1p-40 * d_min;
          if (at_d_min ? !detail::within_sphere(forms(), t, d_min) : *d < outer_d) continue;
          shell.push_back({t, *d});
        }
      }
    }
    sort_by_decreasing_d(shell, scratch);
    for (const reflection& r : shell) visit(r);
  }
  return index_error::none;
}

expected<std::vector<reflection>, index_error> cell::reflections(double d_min, centring lattice,
                                                                 bool merge_friedel) const {
  return reflections(d_min, lattice, merge_friedel, [] {});
}

expected<std::vector<reflection>, index_error> cell::reflections(double d_min, centring lattice, bool merge_friedel,
                                                                 const std::function<void()>& progress) const {
  std::vector<reflection> list;
  const double count = expected_count(*this, d_min);
  if (count > 0 && count <= double(max_reflections)) list.reserve(std::size_t(count * 1.05 + 64));
  const index_error e = for_each_reflection(
      d_min, lattice, merge_friedel, [&](const reflection& r) { list.push_back(r); }, progress);
  if (e != index_error::none) return e;
  return list;
}

expected<std::vector<powder_line>, index_error> cell::powder_lines(double d_min, centring lattice) const {
  return powder_lines(d_min, lattice, [] {});
}

expected<std::vector<powder_line>, index_error> cell::powder_lines(double d_min, centring lattice,
                                                                   const std::function<void()>& progress) const {
  std::vector<powder_line> lines;
  const index_error e = for_each_reflection(
      d_min, lattice, false,
      [&](const reflection& r) {
        // In decreasing d, the reflections of one line come together.
        if (!lines.empty() && lines.back().d - r.d <= 1e-9 * lines.back().d) {
          powder_line& line = lines.back();
          ++line.multiplicity;
          if (larger(r.hkl, line.hkl)) line.hkl = r.hkl;
          return;
        }
        lines.push_back({r.d, 1, r.hkl});
      },
      progress);
  if (e != index_error::none) return e;
  return lines;
}

expected<std::vector<powder_line>, index_error> cell::lines_at(double d, double tolerance, centring lattice) const {
  const auto lowest = detail::lowest_spacing(d, tolerance);
  if (!lowest) return lowest.error();
  const auto lines = powder_lines(*lowest, lattice);
  if (!lines) return lines.error();
  return detail::near_first(*lines, d, tolerance);
}

}  // namespace latcalc
