// SPDX-License-Identifier: MIT
// The questions the library answers, each declared once: its name on the
// command line and in the Python module, its help line, what it reads and
// what it writes. The faces read their parsers, help texts and headers from
// this table and add each question's computation.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <string_view>

#include "errors.h"

namespace latcalc {

// A triple that a question reads or writes: a plane (h k l) or a direction
// [u v w] (--directions turns one into the other where the question allows),
// named in capitals where it is in the hexagonal axes of a rhombohedral
// lattice, in four indices under --four-index where it is of hexagonal axes.
enum class triple_kind : unsigned char { plane, direction };
struct triple_role {
  triple_kind is = triple_kind::plane;
  bool capitals = false;
  bool hexagonal = false;
  int width = 0;  // 3 or 4 whatever the options; 0: as --four-index says
};

// What a question needs beyond a cell and indices.
enum class needs : unsigned char { nothing, wavelength, resolution };

struct question_entry {
  std::string_view name;    // on the command line
  std::string_view python;  // the module's function (--directions: direction_ for plane_)
  std::string_view help;
  bool of_a_cell;
  int triples;  // a row of the question: 0 (the cell alone), 1 or 2 triples
  triple_role reads[2];
  bool turns;  // --directions turns what it reads and writes
  // The answer's columns: words, or a triple in the role `writes` named
  // with `suffix`.
  std::string_view columns;
  triple_role writes;
  std::string_view suffix;
  question asked;  // for messages
  needs more;
  bool four_index;  // --four-index applies
};

namespace roles {
inline constexpr triple_role plane{triple_kind::plane, false, true};
inline constexpr triple_role direction{triple_kind::direction, false, true};
inline constexpr triple_role rhombohedral_axes{triple_kind::plane, false, false};
inline constexpr triple_role hexagonal_axes{triple_kind::plane, true, true};
inline constexpr triple_role three_only{triple_kind::plane, false, false, 3};
inline constexpr triple_role four_only{triple_kind::plane, false, true, 4};
inline constexpr triple_role none{};
}  // namespace roles

inline constexpr question_entry questions[] = {
    {"spacing",
     "spacing",
     "the spacing d of planes (h k l), Angstroms",
     true,
     1,
     {roles::plane, roles::none},
     false,
     "d",
     roles::none,
     "",
     question::spacing,
     needs::nothing,
     true},
    {"d-star-sq",
     "d_star_sq",
     "1/d^2 of planes (h k l), inverse square Angstroms",
     true,
     1,
     {roles::plane, roles::none},
     false,
     "d_star_sq",
     roles::none,
     "",
     question::d_star_sq,
     needs::nothing,
     true},
    {"two-theta",
     "two_theta",
     "the Bragg angle 2 theta of planes (h k l), degrees (needs a wavelength)",
     true,
     1,
     {roles::plane, roles::none},
     false,
     "two_theta",
     roles::none,
     "",
     question::two_theta,
     needs::wavelength,
     true},
    {"plane-angle",
     "plane_angle",
     "the angle between planes (h1 k1 l1) and (h2 k2 l2), degrees",
     true,
     2,
     {roles::plane, roles::plane},
     false,
     "angle",
     roles::none,
     "",
     question::plane_angle,
     needs::nothing,
     true},
    {"zone-angle",
     "zone_angle",
     "the angle between zone axes [u1 v1 w1] and [u2 v2 w2], degrees",
     true,
     2,
     {roles::direction, roles::direction},
     false,
     "angle",
     roles::none,
     "",
     question::zone_angle,
     needs::nothing,
     true},
    {"reflections",
     "reflections",
     "every (h k l) with d >= --d-min, in decreasing d",
     true,
     0,
     {roles::none, roles::none},
     false,
     "",
     roles::none,
     "",
     question::reflections,
     needs::resolution,
     true},
    {"lines",
     "powder_lines",
     "the lines of a powder pattern down to --d-min",
     true,
     0,
     {roles::none, roles::none},
     false,
     "",
     roles::none,
     "",
     question::reflections,
     needs::resolution,
     true},
    {"reciprocal",
     "reciprocal",
     "the reciprocal cell",
     true,
     0,
     {roles::none, roles::none},
     false,
     "",
     roles::none,
     "",
     question::spacing,
     needs::nothing,
     true},
    {"metric",
     "metric_tensor",
     "the direct and reciprocal metric tensors",
     true,
     0,
     {roles::none, roles::none},
     false,
     "",
     roles::none,
     "",
     question::spacing,
     needs::nothing,
     true},
    {"to-hexagonal",
     "to_hexagonal",
     "the hexagonal cell of a rhombohedral one (obverse)",
     true,
     0,
     {roles::none, roles::none},
     false,
     "",
     roles::none,
     "",
     question::spacing,
     needs::nothing,
     true},
    {"zone-axis",
     "zone_axis",
     "the zone axis of planes (h1 k1 l1) and (h2 k2 l2)",
     false,
     2,
     {roles::plane, roles::plane},
     false,
     "",
     roles::direction,
     "",
     question::plane_angle,
     needs::nothing,
     true},
    {"zone-plane",
     "zone_plane",
     "the plane of zone axes [u1 v1 w1] and [u2 v2 w2]",
     false,
     2,
     {roles::direction, roles::direction},
     false,
     "",
     roles::plane,
     "",
     question::zone_angle,
     needs::nothing,
     true},
    {"in-zone",
     "in_zone",
     "whether the plane (h k l) lies in the zone [u v w]",
     false,
     2,
     {roles::plane, roles::direction},
     false,
     "in_zone",
     roles::none,
     "",
     question::plane_angle,
     needs::nothing,
     true},
    {"to-four",
     "plane_to_four",
     "hexagonal (h k l) to (h k i l); with --directions [U V W] to [u v t w]",
     false,
     1,
     {roles::three_only, roles::none},
     true,
     "",
     roles::four_only,
     "4",
     question::plane_angle,
     needs::nothing,
     false},
    {"from-four",
     "plane_from_four",
     "hexagonal (h k i l) to (h k l); with --directions [u v t w] to [U V W]",
     false,
     1,
     {roles::four_only, roles::none},
     true,
     "",
     roles::three_only,
     "3",
     question::plane_angle,
     needs::nothing,
     false},
    {"to-hexagonal-axes",
     "plane_to_hexagonal",
     "rhombohedral (h k l) to hexagonal axes, obverse (or --directions)",
     false,
     1,
     {roles::rhombohedral_axes, roles::none},
     true,
     "",
     roles::hexagonal_axes,
     "",
     question::plane_angle,
     needs::nothing,
     true},
    {"to-rhombohedral-axes",
     "plane_to_rhombohedral",
     "hexagonal axes, obverse, to rhombohedral (or --directions)",
     false,
     1,
     {roles::hexagonal_axes, roles::none},
     true,
     "",
     roles::rhombohedral_axes,
     "",
     question::plane_angle,
     needs::nothing,
     true},
};

// The entry of a question by its name on the command line, or null.
constexpr const question_entry* question_named(std::string_view name) {
  for (const question_entry& q : questions)
    if (q.name == name) return &q;
  return nullptr;
}

}  // namespace latcalc
