// SPDX-License-Identifier: MIT
// Crystal structures: a cell, a space group and the atoms of the asymmetric
// unit, read from a small-molecule CIF or given; the atoms of the whole
// cell, the formula, Z and the density.
//
//   const auto quartz = latcalc::structure::from_cif("quartz.cif");
//   quartz->formula();  // "O2 Si", Z = 3
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "errors.h"
#include "space_group.h"

namespace latcalc {

// An atom of the asymmetric unit: its label, its type (an element, or an
// ion as "O2-", "Fe3+"), fractional coordinates, occupancy and isotropic
// displacement B = 8 pi^2 U, in square Angstroms.
struct atom_site {
  std::string label;
  std::string type;
  std::array<double, 3> xyz{};
  double occupancy = 1;
  double b_iso = 0;
};

// An atom of the cell: an image of a site by an operation of the group,
// its coordinates in [0, 1).
struct cell_atom {
  std::size_t site;  // in sites()
  std::array<double, 3> xyz;
};

// Why a structure cannot be made or read: a sentence that names the place,
// "quartz.cif:14: _atom_site_fract_x of Si1: '0.47x' is not a number".
struct structure_error {
  std::string message;
  bool operator==(const structure_error&) const = default;
};
inline const char* describe(const structure_error& e) { return e.message.c_str(); }

class structure {
 public:
  // Images of a site closer than this (Angstroms) are one atom, on a
  // special position: a site on a mirror, say, has one image, not two. A
  // site that near a special position is moved onto it, to the mean of its
  // images that coincide.
  static constexpr double special_position_tolerance = 0.05;

  // An error where the group does not fit the cell, a type names no
  // element, or a number is not finite (occupancy in (0, 1], B >= 0).
  static expected<structure, structure_error> make(const cell& c, const space_group& g, std::vector<atom_site> sites);
  // From the first data block of a CIF that has a cell and atoms: the cell
  // (_cell_length_*, _cell_angle_*), the group (from
  // _space_group_symop_operation_xyz or _symmetry_equiv_pos_as_xyz where
  // given, else the Hall symbol, the Hermann-Mauguin symbol or the number)
  // and _atom_site_* (label, type_symbol, fract_x/y/z, occupancy,
  // B_iso_or_equiv or U_iso_or_equiv). A site with anisotropic
  // displacements alone takes their isotropic equivalent, U_eq = tr(U*)/3
  // in the cell's axes, and notes() says so.
  static expected<structure, structure_error> from_cif(const std::string& path);
  // The same from the text of a CIF, `name` standing for the file in messages.
  static expected<structure, structure_error> from_cif_text(std::string_view text, const std::string& name);

  const latcalc::cell& unit_cell() const { return cell_; }
  const space_group& group() const { return group_; }
  const std::vector<atom_site>& sites() const { return sites_; }
  // Every atom of the cell, site by site.
  const std::vector<cell_atom>& atoms() const { return atoms_; }
  // The number of each site's images in the cell.
  std::size_t images(std::size_t site) const;

  // The cell's contents in Hill's order over Z, "C Ca O3"; occupancies
  // counted, so a part-occupied site gives a fraction.
  std::string formula() const;
  // Formula units in the cell: the largest whole number that divides
  // every element's count.
  int z() const;
  // Grams per cubic centimetre, from the atomic weights of the elements.
  double density() const;
  // What was read in place of what was asked, one sentence each.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  template <typename T, typename E>
  friend class expected;
  structure() = default;

  latcalc::cell cell_ = *latcalc::cell::cubic(1);
  space_group group_ = *space_group::named("P1");
  std::vector<atom_site> sites_;
  std::vector<cell_atom> atoms_;
  std::vector<std::string> notes_;
};

// The element of an atom type ("Si", "O2-", "Fe3+", "D"), its atomic
// number; 0 where the type names none.
int element_of(std::string_view type);

}  // namespace latcalc
