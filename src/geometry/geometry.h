// SPDX-License-Identifier: MIT
// Lattice geometry of the seven crystal systems: the spacing of lattice planes,
// the angle between two planes and the angle between two zone axes.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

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

// How a crystal system sets each of the six cell parameters: left free (given
// by the user), a copy of `a` or of `alpha`, or fixed by the symmetry at a
// right angle or at 120 degrees. Free parameters are asked for in the order
// a, b, c, alpha, beta, gamma.
enum class setting : unsigned char { free, as_a, as_alpha, right_angle, third_of_turn };

struct system_parameters {
  setting a, b, c, alpha, beta, gamma;
};

// clang-format off
inline constexpr system_parameters system_table[] = {
  // a              b              c              alpha                 beta                  gamma
  {setting::free, setting::as_a, setting::as_a, setting::right_angle, setting::right_angle, setting::right_angle},    // cubic
  {setting::free, setting::as_a, setting::free, setting::right_angle, setting::right_angle, setting::right_angle},    // tetragonal
  {setting::free, setting::free, setting::free, setting::right_angle, setting::right_angle, setting::right_angle},    // orthorhombic
  {setting::free, setting::as_a, setting::free, setting::right_angle, setting::right_angle, setting::third_of_turn},  // hexagonal
  {setting::free, setting::as_a, setting::as_a, setting::free,        setting::as_alpha,    setting::as_alpha},       // rhombohedral
  {setting::free, setting::free, setting::free, setting::right_angle, setting::free,        setting::right_angle},    // monoclinic
  {setting::free, setting::free, setting::free, setting::free,        setting::free,        setting::free},           // triclinic
};
// clang-format on

// The settings of a crystal system; nullptr for a code outside '1' to '7'.
constexpr const system_parameters* parameters_of(char system) {
  return system >= cubic && system <= triclinic ? &system_table[system - cubic] : nullptr;
}

// The angles of a cubic cell read no cell parameter: the metric is a^2 times
// the identity, for planes and for directions alike.
constexpr bool angles_read_cell(char system) { return system != cubic; }

// Degrees to radians and back: the double nearest the product with pi / 180
// or 180 / pi (within a unit in the last place), the same bits on every
// machine.
double radians_from_degrees(double degrees);
double degrees_from_radians(double radians);

// A cell counts as having reached a limit when a margin is at most this:
// 16 ulp(2 pi) = 2^-46 rad, about 1.4e-14 rad or 8e-13 degrees, finer than
// any typed angle resolves.
inline constexpr double angle_tolerance = 0x1p-46;

// What keeps the free parameters of a crystal system from describing a cell:
// an edge that is not finite and positive; a free angle (rhombohedral alpha,
// monoclinic beta, triclinic alpha, beta, gamma) not strictly between the
// tolerance and pi less the tolerance; or angles that enclose no volume: a
// rhombohedral 3 alpha that is not below 2 pi by more than the tolerance,
// triclinic angles whose sum is not, or one of which is not below the sum of
// the other two by more than the tolerance. The margins are formed to 106
// bits, so that rounding decides none of them. The angles that a system fixes
// are never in question.
enum class cell_defect { none, edge_a, edge_b, edge_c, angle_alpha, angle_beta, angle_gamma, no_volume };

// The first defect found, in the order of the enumeration; none for a cell
// that exists, and for a code outside '1' to '7'.
cell_defect find_cell_defect(double a, double b, double c, double alpha, double beta, double gamma, char system);

// A sentence that says what is wrong with such a cell, for messages.
const char* describe(cell_defect defect);

// Every calculation takes the cell edges a, b, c in Angstroms and the cell
// angles alpha (b^c), beta (a^c) and gamma (a^b) in radians, then its index
// triples, then the crystal system code; it reads only the parameters that
// the system leaves free, and takes the angles that it fixes as exact right
// angles and 120 degrees. A code outside '1' to '7' has no formula: the
// result is a quiet NaN and no exception flag is raised.
//
// A cell that cannot exist has no spacing and no angle: the result is a quiet
// NaN and FE_INVALID is raised, whatever the indices. The angles of a cubic
// cell read no cell parameter and are never refused.
// Indices 0 0 0 have no spacing (+inf, FE_DIVBYZERO) and make no angle (a
// quiet NaN, FE_INVALID). Edges of any finite positive size are taken; a
// spacing below the normal range of a double comes with FE_UNDERFLOW. The
// flags are raised by name, not left by the arithmetic, and the results are
// the same bits on every machine with IEEE double arithmetic and a C library
// whose sqrt, sin and cos agree (the inverse cosine and the arctangent are
// the library's own).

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
