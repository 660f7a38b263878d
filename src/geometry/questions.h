// SPDX-License-Identifier: MIT
// The questions the library answers, each declared once: its name on the
// command line and in the Python module, its help line, what it reads and
// what it writes. The faces read their parsers, help texts and headers from
// this table and add each question's computation.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <algorithm>
#include <iterator>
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

// What a question needs beyond a cell and indices; a space group is what
// the question space-group reads in their place.
enum class needs : unsigned char { nothing, wavelength, resolution, space_group };

struct question_entry {
  std::string_view name;    // on the command line
  std::string_view python;  // the module's function (--directions: direction_ for plane_)
  std::string_view help;
  bool of_a_cell = true;
  int triples = 0;  // a row of the question: 0 (the cell alone), 1 or 2 triples
  triple_role reads[2] = {};
  bool turns = false;  // --directions turns what it reads and writes
  // The answer's columns: words, or a triple in the role `writes` named
  // with `suffix`.
  std::string_view columns = {};
  triple_role writes = {};
  std::string_view suffix = {};
  question asked = question::spacing;  // for messages
  needs more = needs::nothing;
  bool four_index = true;       // --four-index applies
  bool of_a_structure = false;  // a crystal structure's (--cif) rather than a cell's alone
  bool measured = false;        // reads measured values after the cell, not triples
  bool zone = false;            // reads one zone axis after the cell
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
    {.name = "spacing",
     .python = "spacing",
     .help = "the spacing d of planes (h k l), Angstroms",
     .triples = 1,
     .reads = {roles::plane},
     .columns = "d",
     .asked = question::spacing},
    {.name = "d-star-sq",
     .python = "d_star_sq",
     .help = "1/d^2 of planes (h k l), inverse square Angstroms",
     .triples = 1,
     .reads = {roles::plane},
     .columns = "d_star_sq",
     .asked = question::d_star_sq},
    {.name = "two-theta",
     .python = "two_theta",
     .help = "the Bragg angle 2 theta of planes (h k l), degrees (needs a wavelength)",
     .triples = 1,
     .reads = {roles::plane},
     .columns = "two_theta",
     .asked = question::two_theta,
     .more = needs::wavelength},
    {.name = "plane-angle",
     .python = "plane_angle",
     .help = "the angle between planes (h1 k1 l1) and (h2 k2 l2), degrees",
     .triples = 2,
     .reads = {roles::plane, roles::plane},
     .columns = "angle",
     .asked = question::plane_angle},
    {.name = "zone-angle",
     .python = "zone_angle",
     .help = "the angle between zone axes [u1 v1 w1] and [u2 v2 w2], degrees",
     .triples = 2,
     .reads = {roles::direction, roles::direction},
     .columns = "angle",
     .asked = question::zone_angle},
    {.name = "reflections",
     .python = "reflections",
     .help = "every (h k l) with d >= --d-min, in decreasing d",
     .asked = question::reflections,
     .more = needs::resolution},
    {.name = "lines",
     .python = "powder_lines",
     .help = "the lines of a powder pattern down to --d-min",
     .asked = question::reflections,
     .more = needs::resolution},
    {.name = "which",
     .python = "which",
     .help = "the lines at measured spacings d (or 2 theta, with a wavelength), within --tolerance",
     .asked = question::reflections,
     .measured = true},
    {.name = "zone-pattern",
     .python = "zone_pattern",
     .help = "the spots of the zone-axis pattern [u v w], in mm for --camera-length (needs a wavelength)",
     .asked = question::zone_angle,
     .more = needs::wavelength,
     .zone = true},
    {.name = "folz-radius",
     .python = "folz_radius",
     .help = "the radius of the first-order Laue zone's ring of the zone [u v w] (needs a wavelength)",
     .asked = question::zone_angle,
     .more = needs::wavelength,
     .zone = true},
    {.name = "index-spots",
     .python = "index_spots",
     .help = "the pairs of planes at two spots: d1 d2 angle (R1 R2 angle with --camera-constant or --ratio)",
     .asked = question::plane_angle,
     .measured = true},
    {.name = "index-rings",
     .python = "index_rings",
     .help = "the lines at measured rings: their d, or radii R with --camera-constant (or --fit-camera-constant)",
     .asked = question::reflections,
     .measured = true},
    {.name = "angle-table",
     .python = "angle_table",
     .help = "the angles between the families of planes {hkl} up to --max-index (2)",
     .asked = question::plane_angle},
    {.name = "stereogram",
     .python = "stereogram",
     .help = "the stereographic projection of poles up to --max-index along --view, --up upward",
     .asked = question::plane_angle},
    {.name = "structure-factors",
     .python = "structure_factors",
     .help = "the structure factor F(hkl) and |F|^2 of a structure (--cif), for --radiation",
     .triples = 1,
     .reads = {roles::plane},
     .columns = "f_real f_imag f_squared",
     .asked = question::spacing,
     .of_a_structure = true},
    {.name = "pattern",
     .python = "powder_pattern",
     .help = "a structure's powder pattern: lines, |F|^2, Lorentz-polarisation, intensities",
     .asked = question::reflections,
     .more = needs::wavelength,
     .of_a_structure = true},
    {.name = "profile",
     .python = "profile",
     .help = "a structure's powder pattern on a grid of 2 theta (--step), pseudo-Voigt lines",
     .asked = question::reflections,
     .more = needs::wavelength,
     .of_a_structure = true},
    {.name = "density",
     .python = "density",
     .help = "a structure's formula, Z, volume and density, g/cm^3",
     .asked = question::volume,
     .of_a_structure = true},
    {.name = "volume",
     .python = "volume",
     .help = "the volume of the cell, cubic Angstroms",
     .asked = question::volume},
    {.name = "space-group",
     .python = "SpaceGroup",
     .help = "a space group's number, symbols, system, Laue class, centring and operations",
     .of_a_cell = false,
     .asked = question::reflections,
     .more = needs::space_group,
     .four_index = false},
    {.name = "reciprocal", .python = "reciprocal", .help = "the reciprocal cell", .asked = question::spacing},
    {.name = "metric",
     .python = "metric_tensor",
     .help = "the direct and reciprocal metric tensors",
     .asked = question::spacing},
    {.name = "to-hexagonal",
     .python = "to_hexagonal",
     .help = "the hexagonal cell of a rhombohedral one (obverse)",
     .asked = question::spacing},
    {.name = "zone-axis",
     .python = "zone_axis",
     .help = "the zone axis of planes (h1 k1 l1) and (h2 k2 l2)",
     .of_a_cell = false,
     .triples = 2,
     .reads = {roles::plane, roles::plane},
     .writes = roles::direction,
     .asked = question::plane_angle},
    {.name = "zone-plane",
     .python = "zone_plane",
     .help = "the plane of zone axes [u1 v1 w1] and [u2 v2 w2]",
     .of_a_cell = false,
     .triples = 2,
     .reads = {roles::direction, roles::direction},
     .writes = roles::plane,
     .asked = question::zone_angle},
    {.name = "in-zone",
     .python = "in_zone",
     .help = "whether the plane (h k l) lies in the zone [u v w]",
     .of_a_cell = false,
     .triples = 2,
     .reads = {roles::plane, roles::direction},
     .columns = "in_zone",
     .asked = question::plane_angle},
    {.name = "to-four",
     .python = "plane_to_four",
     .help = "hexagonal (h k l) to (h k i l); with --directions [U V W] to [u v t w]",
     .of_a_cell = false,
     .triples = 1,
     .reads = {roles::three_only},
     .turns = true,
     .writes = roles::four_only,
     .suffix = "4",
     .asked = question::plane_angle,
     .four_index = false},
    {.name = "from-four",
     .python = "plane_from_four",
     .help = "hexagonal (h k i l) to (h k l); with --directions [u v t w] to [U V W]",
     .of_a_cell = false,
     .triples = 1,
     .reads = {roles::four_only},
     .turns = true,
     .writes = roles::three_only,
     .suffix = "3",
     .asked = question::plane_angle,
     .four_index = false},
    {.name = "to-hexagonal-axes",
     .python = "plane_to_hexagonal",
     .help = "rhombohedral (h k l) to hexagonal axes, obverse (or --directions)",
     .of_a_cell = false,
     .triples = 1,
     .reads = {roles::rhombohedral_axes},
     .turns = true,
     .writes = roles::hexagonal_axes,
     .asked = question::plane_angle},
    {.name = "to-rhombohedral-axes",
     .python = "plane_to_rhombohedral",
     .help = "hexagonal axes, obverse, to rhombohedral (or --directions)",
     .of_a_cell = false,
     .triples = 1,
     .reads = {roles::hexagonal_axes},
     .turns = true,
     .writes = roles::rhombohedral_axes,
     .asked = question::plane_angle},
};

// The entry of a question by its name on the command line, or null.
constexpr const question_entry* question_named(std::string_view name) {
  const auto* q =
      std::find_if(std::begin(questions), std::end(questions), [&](const question_entry& e) { return e.name == name; });
  return q == std::end(questions) ? nullptr : q;
}

}  // namespace latcalc
