// SPDX-License-Identifier: MIT
// Indices in four-index and in hexagonal notation, zones, and the prepared
// cell's questions in four indices.
#include "notation.h"

#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "cell.h"
#include "index_reader.h"
#include "indices.h"
#include "triples.h"

namespace latcalc {
namespace {

// The triple of a 64-bit one over the greatest common divisor of its indices.
struct wide_triple {
  std::int64_t x[3];
};

indices reduced(const wide_triple& t) {
  const std::int64_t g = std::gcd(std::gcd(std::llabs(t.x[0]), std::llabs(t.x[1])), std::llabs(t.x[2]));
  if (g == 0) return {0, 0, 0};
  return {std::int32_t(t.x[0] / g), std::int32_t(t.x[1] / g), std::int32_t(t.x[2] / g)};
}

}  // namespace

expected<indices, index_error> plane_from_four(const four_indices& hkil) {
  if (const index_error e = four_index_fault(hkil); e != index_error::none) return e;
  return indices{hkil.h, hkil.k, hkil.l};
}

four_indices plane_to_four(const indices& hkl) { return {hkl.h, hkl.k, -(hkl.h + hkl.k), hkl.l}; }

expected<indices, index_error> direction_from_four(const four_indices& uvtw) {
  if (const index_error e = four_index_fault(uvtw); e != index_error::none) return e;
  return indices{uvtw.h - uvtw.i, uvtw.k - uvtw.i, uvtw.l};
}

// 3 [u v t w] = [2U - V, 2V - U, -(U + V), 3W], then over the common divisor.
four_indices direction_to_four(const indices& uvw) {
  const std::int64_t U = uvw.h;
  const std::int64_t V = uvw.k;
  const std::int64_t W = uvw.l;
  const std::int64_t t[4] = {2 * U - V, 2 * V - U, -(U + V), 3 * W};
  std::int64_t g = 0;
  for (const std::int64_t x : t) g = std::gcd(g, std::llabs(x));
  if (g == 0) return {0, 0, 0, 0};
  return {std::int32_t(t[0] / g), std::int32_t(t[1] / g), std::int32_t(t[2] / g), std::int32_t(t[3] / g)};
}

indices plane_to_hexagonal(const indices& hkl) { return {hkl.h - hkl.k, hkl.k - hkl.l, hkl.h + hkl.k + hkl.l}; }

// h = (2H + K + L) / 3, k = (-H + K + L) / 3, l = (-H - 2K + L) / 3.
expected<indices, index_error> plane_to_rhombohedral(const indices& HKL) {
  const std::int64_t H = HKL.h;
  const std::int64_t K = HKL.k;
  const std::int64_t L = HKL.l;
  if ((-H + K + L) % 3 != 0) return index_error::not_obverse;
  return indices{std::int32_t((2 * H + K + L) / 3), std::int32_t((-H + K + L) / 3), std::int32_t((-H - 2 * K + L) / 3)};
}

indices direction_to_hexagonal(const indices& uvw) {
  const std::int64_t u = uvw.h;
  const std::int64_t v = uvw.k;
  const std::int64_t w = uvw.l;
  return reduced({{2 * u - v - w, u + v - 2 * w, u + v + w}});
}

indices direction_to_rhombohedral(const indices& UVW) { return {UVW.h + UVW.l, UVW.k - UVW.h + UVW.l, UVW.l - UVW.k}; }

namespace {

// p x q over its common divisor: the zone axis of two planes is the cross
// product of their normals, and the plane of two zone axes that of the axes.
expected<indices, index_error> reduced_cross(const indices& p, const indices& q, index_error zero) {
  if (!detail::is_plain(p) || !detail::is_plain(q)) {
    return detail::is_zero(p) || detail::is_zero(q) ? zero : index_error::out_of_range;
  }
  const indices n = detail::cross(p, q);
  if (detail::is_zero(n)) return index_error::parallel;
  return reduced({{n.h, n.k, n.l}});
}

}  // namespace

expected<indices, index_error> zone_axis(const indices& p, const indices& q) {
  return reduced_cross(p, q, index_error::zero_plane);
}

expected<indices, index_error> zone_plane(const indices& u, const indices& v) {
  return reduced_cross(u, v, index_error::zero_axis);
}

bool in_zone(const indices& hkl, const indices& uvw) {
  return std::int64_t(hkl.h) * uvw.h + std::int64_t(hkl.k) * uvw.k + std::int64_t(hkl.l) * uvw.l == 0;
}

expected<double, index_error> cell::spacing(const four_indices& hkil) const {
  if (system_ != latcalc::hexagonal) return index_error::not_hexagonal;
  const auto hkl = plane_from_four(hkil);
  if (!hkl) return hkl.error();
  return spacing(*hkl);
}

namespace {

// An angle of two four-index triples: each read as three, then asked.
template <typename Three, typename Angle>
expected<double, index_error> four_index_angle(const four_indices& p, const four_indices& q, Three three, Angle angle) {
  const auto x = three(p);
  if (!x) return x.error();
  const auto y = three(q);
  if (!y) return y.error();
  return angle(*x, *y);
}

}  // namespace

expected<double, index_error> cell::plane_angle(const four_indices& p, const four_indices& q) const {
  if (system_ != latcalc::hexagonal) return index_error::not_hexagonal;
  return four_index_angle(p, q, plane_from_four,
                          [this](const indices& x, const indices& y) { return plane_angle(x, y); });
}

expected<double, index_error> cell::zone_angle(const four_indices& u, const four_indices& v) const {
  if (system_ != latcalc::hexagonal) return index_error::not_hexagonal;
  return four_index_angle(u, v, direction_from_four,
                          [this](const indices& x, const indices& y) { return zone_angle(x, y); });
}

}  // namespace latcalc
