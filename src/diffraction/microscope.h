// SPDX-License-Identifier: MIT
// What a microscope shows: the spots of a zone-axis pattern, and the
// indexing of two measured spots by the planes whose spacings and angle
// fit them.
//
//   const auto si = latcalc::cell::cubic(5.4309);
//   latcalc::zone_options o;
//   o.camera_length = 1000;  // mm, 200 kV electrons
//   const auto p = latcalc::zone_axis_pattern(*si, {1, 1, 0}, o);  // (1 -1 1), (1 -1 -1), ... in mm
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "cell.h"
#include "errors.h"
#include "indices.h"
#include "space_group.h"
#include "structure.h"

namespace latcalc {

// A zone-axis pattern: the wavelength (Angstroms), the camera length (mm;
// 0 puts the spots in inverse Angstroms), the resolution, the reflection
// that sets x (the shortest allowed one where none is named), and whether
// forbidden reflections that double diffraction reaches are shown.
struct zone_options {
  double wavelength = 0.02507934;  // 200 kV electrons
  double camera_length = 0;
  double d_min = 0.5;
  std::optional<indices> x_along;
  bool double_diffraction = false;
};

// A spot of the zero-order Laue zone: its position, seen down the zone
// axis toward the source (x along the chosen reflection, y along
// [uvw] x x), R = lambda L / d from the centre; its angle from x, degrees
// anticlockwise; its kinematic intensity |F|^2 (electrons) for a
// structure; forbidden where the group forbids it and double diffraction,
// g = g1 + g2 of allowed spots, reaches it.
struct zone_spot {
  indices hkl;
  double x, y;
  double d;
  double angle;
  double intensity;
  bool forbidden;
};
struct zone_pattern {
  std::vector<zone_spot> spots;  // in decreasing d, then by indices
  indices x_along;
  // The radius of the first-order Laue zone's ring, in the spots' unit:
  // sqrt(2 H / lambda - H^2) for the first layer of reflections the group
  // allows, H = n / |[uvw]|.
  double folz_radius;
};

// The spots of the zone [uvw] (h u + k v + l w = 0) with d >= d_min, of a
// crystal of the group (every lattice point where none is given), their
// intensities those of the structure where one is given (whose cell and
// group are then the pattern's). zero_axis for [0 0 0]; misfit where the
// group does not fit the cell; parallel where x_along is not in the zone.
expected<zone_pattern, index_error> zone_axis_pattern(const cell& c_given, const indices& uvw, const zone_options& o,
                                                      const space_group* g_given = nullptr,
                                                      const structure* s = nullptr);

// The radius of the first-order Laue zone's ring of the zone [uvw], in mm
// for a camera length in mm, else in inverse Angstroms; NaN where no layer
// up to the sixth holds a reflection the group allows.
expected<double, index_error> folz_radius(const cell& c, const indices& uvw, double wavelength,
                                          double camera_length = 0, const space_group* g = nullptr);

// Two measured spots, as their spacings d1 and d2 (Angstroms) and the angle
// between them (degrees); tolerances: of d relative, of the angle in
// degrees; the indices searched, |h|, |k|, |l| <= max_index. With a camera
// constant lambda L (Angstrom mm), the spots are measured as their
// distances R1, R2 from the centre in mm, d = lambda L / R; with `ratio`,
// as R1, R2 in any one unit, whose ratio alone is fitted (d2 / d1 = R1 / R2).
struct index_options {
  double tolerance_d = 0.02;
  double tolerance_angle = 1.0;
  int max_index = 10;
  bool ratio = false;
  std::optional<double> camera_constant;
};

// A pair of planes that fits two spots: their indices, the zone axis
// (g1 x g2 over its gcd), their spacings and angle, the third spot g1 + g2
// and its spacing, and the error: the root of the sum of the squares of
// each misfit over its tolerance.
struct spot_match {
  indices g1, g2, zone, g3;
  double d1, d2, angle, d3;
  double error;
};

// Every pair allowed by the group (every lattice point where none is
// given) that fits the spots measured as d1, d2 (or R1, R2, as the options
// say) and their angle, one of each orbit of pairs under the Laue class,
// best first.
expected<std::vector<spot_match>, index_error> index_spots(const cell& c, double d1, double d2, double angle,
                                                           const index_options& o, const space_group* g = nullptr);

// The space group of a cell's lattice holohedry, primitive: Pm-3m, P4/mmm,
// Pmmm, P6/mmm, R-3m in rhombohedral axes, P2/m (unique axis b) or P-1,
// whose Laue class groups the planes into families where no group is given.
space_group holohedry(const cell& c);

// A row of a table of interplanar angles: one member of the first family
// {hkl} (the name of its form), a member of the second, and their angle.
struct family_angle {
  indices family1, family2;  // the names of the two forms
  indices member2;           // the member of the second at that angle from family1
  double angle;
};
// The angles between one member of each family of planes with indices up
// to max_index (their gcd 1), and every member of each family, one row for
// each distinct angle (to 1e-9 degrees) but 0 and 180; families by the
// Laue class of the group, or of the lattice's holohedry.
expected<std::vector<family_angle>, index_error> angle_table(const cell& c, int max_index,
                                                             const space_group* g = nullptr);

// The camera constant lambda L (Angstrom mm) that the radii of measured
// rings of a known crystal fit best: each ring is given the line of the
// crystal nearest R / lambda L, and lambda L = sum (R / d) / sum (1 / d^2)
// over them, least squares; the lines of the first ring tried in turn.
// The constant and the spacing each ring is given.
struct camera_fit {
  double camera_constant;
  std::vector<double> d;
};
expected<camera_fit, index_error> fit_camera_constant(const cell& c, const std::vector<double>& radii,
                                                      const space_group* g = nullptr);

// A stereographic projection: poles of planes (or directions) with
// indices up to max_index, their gcd 1, seen along the direction `view`
// with the direction `up` upward (by default the first of [0 0 1],
// [0 1 0], [1 0 0] not along the view); the upper hemisphere, on the unit
// primitive circle, a pole at an angle theta from the view at radius
// tan(theta / 2).
struct pole {
  indices hkl;
  double x, y;
};
expected<std::vector<pole>, index_error> stereogram(const cell& c, int max_index, const indices& view,
                                                    const std::optional<indices>& up = std::nullopt,
                                                    bool directions = false);

// The trace of a zone [uvw] on the same projection: the great circle of
// the poles of its planes, its upper half (the primitive circle where the
// zone is the view's), as `points` points in order.
expected<std::vector<std::array<double, 2>>, index_error> zone_trace(const cell& c, const indices& zone,
                                                                     const indices& view,
                                                                     const std::optional<indices>& up = std::nullopt,
                                                                     int points = 181);

}  // namespace latcalc
