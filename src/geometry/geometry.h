// SPDX-License-Identifier: MIT
// Lattice geometry of the seven crystal systems: the spacing of lattice planes,
// the angle between two planes and the angle between two zone axes.
#pragma once

#include <cstdint>

namespace latcalc {

// Crystal system codes, as typed at the system menu.
inline constexpr char cubic = '1';
inline constexpr char tetragonal = '2';
inline constexpr char orthorhombic = '3';
inline constexpr char hexagonal = '4';
inline constexpr char rhombohedral = '5';
inline constexpr char monoclinic = '6';
inline constexpr char triclinic = '7';

// Every function takes the cell edges a, b, c in Angstroms and the cell angles
// alpha (b^c), beta (a^c) and gamma (a^b) in radians, then its index triples,
// then the crystal system code; it reads only the parameters that the system
// leaves free. A code outside '1' to '7' has no formula: the result is a quiet
// NaN and no exception flag is raised.
//
// A cell that cannot exist (see cell_defect) has no spacing and no angle: the
// result is a quiet NaN and FE_INVALID is raised, whatever the indices. The
// angles of a cubic cell read no cell parameter and are never refused.
// Other impossible inputs (indices 0 0 0, edges so large or small that a form
// leaves the double range) give a non-finite result and raise the
// floating-point exception flags of <cfenv> that say why.

// What keeps the parameters that a crystal system leaves free from describing
// a cell: an edge that is not positive, a typed angle (rhombohedral alpha,
// monoclinic beta, triclinic alpha, beta, gamma) not strictly between 0 and
// pi, or angles that enclose no volume (a rhombohedral alpha of 120 degrees
// or more; triclinic angles whose sum reaches 360 degrees, or one of which
// reaches the sum of the other two). The angles that a system fixes are never
// in question.
enum class cell_defect { none, edge_a, edge_b, edge_c, angle_alpha, angle_beta, angle_gamma, no_volume };

// The first defect found, in the order of the enumeration; none for a cell
// that exists, and for a code outside '1' to '7'.
cell_defect find_cell_defect(double a, double b, double c, double alpha, double beta, double gamma, char system);

// Interplanar spacing d of the planes (h k l), in Angstroms.
double spacing(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h, std::int16_t k,
               std::int16_t l, char system);

// Angle between the planes (h1 k1 l1) and (h2 k2 l2), in radians from 0 to pi.
// 999.0 for the rhombohedral system, whose planes are to be given in hexagonal axes.
double planar_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t h1,
                    std::int16_t k1, std::int16_t l1, std::int16_t h2, std::int16_t k2, std::int16_t l2, char system);

// Angle between the zone axes [u1 v1 w1] and [u2 v2 w2], in radians from 0 to pi.
// 999.0 for the rhombohedral system, whose axes are to be given in hexagonal axes.
double zonal_angle(double a, double b, double c, double alpha, double beta, double gamma, std::int16_t u1,
                   std::int16_t v1, std::int16_t w1, std::int16_t u2, std::int16_t v2, std::int16_t w2, char system);

}  // namespace latcalc
