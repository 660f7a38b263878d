// SPDX-License-Identifier: MIT
// The space groups: the 230 types in each of their tabulated settings, found
// by number, Hermann-Mauguin symbol or Hall symbol; what each forbids, how
// it multiplies a reflection, and the lists of reflections and powder lines
// of a crystal of the group.
//
//   const auto silicon = latcalc::space_group::named("Fd-3m");
//   silicon->is_absent({2, 0, 0});  // true: the diamond glide forbids it
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "errors.h"
#include "indices.h"

namespace latcalc {

namespace detail {
struct group_operations;
}

// Why a name finds no space group: the name as given, the nearest names of
// the table, and a sentence that says both.
struct unknown_space_group {
  std::string name;
  std::vector<std::string> nearest;
  std::string message;
  bool operator==(const unknown_space_group&) const = default;
};
inline const char* describe(const unknown_space_group& e) { return e.message.c_str(); }

// A symmetry operation x' = R x + t on fractional coordinates, the
// translation in twenty-fourths of the cell edges.
struct symmetry_operation {
  std::array<std::array<int, 3>, 3> rotation;
  std::array<int, 3> translation;
  std::string triplet() const;  // "x,y,z", "-y,x-y,z+1/3"
};

// A space group in one tabulated setting (International Tables Vol. A and
// B, the 530 Hall settings and a few more), its operations generated from
// its Hall symbol. Reflection questions take (h k l) in the group's axes.
class space_group {
 public:
  // By number ("227", the first tabulated setting; "227:2" for a setting),
  // or by short or full Hermann-Mauguin symbol, spaces and the underscores
  // of screw axes optional, with a setting after a colon ("Fd-3m",
  // "F d -3 m :2", "P 63/m m c", "P6_3/mmc", "P 1 21/c 1", "P21/n",
  // "R-3c:R", "P 4_2/m 2_1/n 2/m"); "R" groups without a setting are in
  // hexagonal axes.
  static expected<space_group, unknown_space_group> named(std::string_view name);
  // By Hall symbol ("-P 2ybc", "P 2"), of a tabulated setting.
  static expected<space_group, unknown_space_group> from_hall(std::string_view hall);
  // By its operations as a CIF lists them ("x,y,z", "-x,-y+1/2,z+1/2"),
  // the centring translations among them: the setting of exactly those.
  static expected<space_group, unknown_space_group> from_operations(const std::vector<std::string>& triplets);
  // Every tabulated setting, in the order of International Tables.
  static std::vector<space_group> every_setting();

  int number() const;                  // 1 to 230
  std::string hm() const;              // the Hermann-Mauguin symbol and setting: "F d -3 m:1"
  std::string short_name() const;      // "Fd-3m", "P21/c"
  std::string hall() const;            // "F 4d 2 3 -1d"
  std::string crystal_system() const;  // "triclinic", ..., "trigonal", "hexagonal", "cubic"
  std::string point_group() const;     // "m-3m"
  std::string laue_class() const;      // "m-3m"
  char centring() const;               // P, A, B, C, I, F; R for hexagonal axes
  bool is_centrosymmetric() const;
  // Every operation, the centring translations included: order() of them.
  std::vector<symmetry_operation> operations() const;
  int order() const;

  // Absent where an operation (R, t) has hR = h and h.t not an integer:
  // the centring, glides and screws alike.
  bool is_absent(const indices& hkl) const;
  // Centric where an operation takes h to -h.
  bool is_centric(const indices& hkl) const;
  // The rotations of the point group that leave h as it is.
  int epsilon(const indices& hkl) const;
  // The reflections equivalent to h by the point group, and by Friedel's
  // law too where asked (the Laue class): h first, each once.
  std::vector<indices> equivalents(const indices& hkl, bool friedel = true) const;
  std::size_t multiplicity(const indices& hkl, bool friedel = true) const;
  // The reciprocal asymmetric unit of the Laue class, that of CCP4 and
  // cctbx for the group's type, carried into its setting: one member of
  // each orbit of the Laue class lies in it.
  bool in_asymmetric_unit(const indices& hkl) const;
  indices to_asymmetric_unit(const indices& hkl) const;
  // The member of the Laue class's orbit of h by which a form {hkl} is
  // named: the most indices not negative, then the largest h, k and l.
  indices form_name(const indices& hkl) const;

  // Whether the group's rotations keep the cell's metric, R'GR = G (to a
  // part in 1e-9): whether a crystal of the group can have the cell.
  bool fits(const cell& c) const;

  // The same operations, whatever the names (space group 68 has three
  // symbols for each setting).
  bool operator==(const space_group& other) const;

 private:
  template <typename T, typename E>
  friend class expected;
  space_group() = default;
  static space_group at(std::size_t entry);
  int entry_ = 0;  // in the table of settings
  std::shared_ptr<const detail::group_operations> ops_;
};

// How a list of reflections is merged: not at all, one of each Friedel
// pair (h k l), (-h -k -l), or one of each orbit of the Laue class, the one
// in its asymmetric unit.
enum class merge : unsigned char { none, friedel, laue };

// The reflections of a crystal of the group down to d_min, in decreasing d
// then by indices, the absent ones left out, as cell::for_each_reflection
// lists them; index_error::misfit where the group does not fit the cell,
// too_many where the list would hold more than max_reflections (the
// sphere's volume over the centring's and the merge's equivalents).
index_error for_each_reflection(
    const cell& c, double d_min, const space_group& g, merge m, const std::function<void(const reflection&)>& visit,
    const std::function<void()>& progress = [] {});
expected<std::vector<reflection>, index_error> reflections(
    const cell& c, double d_min, const space_group& g, merge m = merge::none,
    const std::function<void()>& progress = [] {});

// Why a group has no list for a cell, both named: "the space group F d -3 m:1
// (227, cubic) does not fit the tetragonal cell: ...".
std::string describe_misfit(const space_group& g, const cell& c);

// A form {hkl} of a powder line: its name and how many reflections it holds.
struct powder_form {
  indices hkl;
  std::size_t multiplicity;
};
// A line of the powder pattern of a crystal: its spacing, the reflections
// it holds (Friedel mates apart), its first form's name and every form, in
// decreasing indices.
struct crystal_line {
  double d;
  std::size_t multiplicity;
  indices hkl;
  std::vector<powder_form> forms;
};
expected<std::vector<crystal_line>, index_error> powder_lines(
    const cell& c, double d_min, const space_group& g, const std::function<void()>& progress = [] {});
// The lines of a crystal of the group within `tolerance` of a measured
// spacing d, nearest first, as cell::lines_at finds them.
expected<std::vector<crystal_line>, index_error> lines_at(const cell& c, double d, double tolerance,
                                                          const space_group& g);

// A line at a measured value: the line (its forms where a group is given),
// its Bragg angle (where a wavelength is) and its value less the measured one.
struct measured_line {
  crystal_line line;
  double two_theta;
  double error;
};
// The lines at a measured spacing d (Angstroms) or, where a wavelength is
// given, Bragg angle 2 theta (degrees), within `tolerance` of the same
// unit, nearest first: those of a crystal of the group, or without one
// those that the lattice centring allows.
expected<std::vector<measured_line>, index_error> lines_at_measured(const cell& c, double value, double tolerance,
                                                                    std::optional<double> wavelength,
                                                                    const space_group* g, centring lattice);

}  // namespace latcalc
