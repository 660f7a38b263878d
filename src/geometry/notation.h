// SPDX-License-Identifier: MIT
// Indices in other notations and zones: four-index (Miller-Bravais) planes
// and directions of hexagonal crystals, rhombohedral indices in the
// hexagonal axes of the obverse setting, and the zone of two planes.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include "errors.h"
#include "indices.h"

namespace latcalc {

// Planes: (h k i l) with i = -(h + k) is (h k l), and back.
expected<indices, index_error> plane_from_four(const four_indices& hkil);
four_indices plane_to_four(const indices& hkl);
// Directions: [u v t w] with t = -(u + v) is [u - t, v - t, w]; [U V W] is
// [(2U - V)/3, (2V - U)/3, -(U + V)/3, W], scaled to the smallest integers.
expected<indices, index_error> direction_from_four(const four_indices& uvtw);
four_indices direction_to_four(const indices& uvw);

// Rhombohedral indices in the hexagonal axes of the obverse setting
// (International Tables for Crystallography Vol. A, the R obverse setting):
// planes (H K L) = (h - k, k - l, h + k + l), and back where -H + K + L is a
// multiple of 3; directions [U V W] = [2u - v - w, u + v - 2w, u + v + w] / 3,
// scaled to the smallest integers, and back as [U + W, V - U + W, W - V].
indices plane_to_hexagonal(const indices& hkl);
expected<indices, index_error> plane_to_rhombohedral(const indices& HKL);
indices direction_to_hexagonal(const indices& uvw);
indices direction_to_rhombohedral(const indices& UVW);

// The zone axis of two planes, and the plane of two zone axes: the cross
// product over the greatest common divisor of its indices, which may lie
// beyond the index range; an error for parallel or zero triples.
expected<indices, index_error> zone_axis(const indices& p, const indices& q);
expected<indices, index_error> zone_plane(const indices& u, const indices& v);
// The Weiss zone law: the plane (h k l) lies in the zone [u v w] when
// h u + k v + l w = 0.
bool in_zone(const indices& hkl, const indices& uvw);

}  // namespace latcalc
