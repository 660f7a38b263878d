// SPDX-License-Identifier: MIT
// A structure from a small-molecule CIF: gemmi's CIF reader parses the
// text (cif_items.h), and each item read is checked here, so that a
// refusal names the file, the line and the item.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cif_items.h"
#include "structure.h"

namespace latcalc {
namespace {

using detail::cif_block;
using detail::cif_column;
using detail::cif_null;
using detail::cif_number;
using detail::cif_text;

// Turns CIF text into a checked structure, or into an error whose message says where reading
// stopped. Control runs from the file, through the choice of one data block, to the reading of its
// cell, group, atoms and displacements. That order matters: the cell's numbers decide the axes of
// a rhombohedral symbol, and the group's system then decides which form of cell is built. A
// refused item is thrown as a finished message from any depth and caught at the one public entry
// for text, so no refusal leaves as an exception.
struct refusal {
  std::string message;
};

// The values of a tag, in a loop or as a pair, and where they are.
class reader {
 public:
  // The block is held by reference and must outlive the reader, as must the column pointers taken
  // from it.
  reader(const cif_block& block, std::string file) : block_(block), file_(std::move(file)) {}

  [[noreturn]] void refuse(const cif_column* c, const std::string& why) const {
    const int line = c != nullptr ? c->line : 0;
    std::string where = file_;
    if (line > 0) where.append(":").append(std::to_string(line));
    throw refusal{where.append(": ").append(why)};
  }
  [[noreturn]] void refuse(const std::string& why) const {
    throw refusal{file_ + ": data_" + block_.name + ": " + why};
  }

  const cif_column* column(const std::string& tag) const { return block_.find(tag); }
  // The first of the tags that the block has.
  const cif_column* first_of(std::initializer_list<const char*> tags) const {
    // The order of the tags is their priority. Presence alone decides, so a caller that needs a
    // value must still test for an empty or null one.
    const auto* found = std::find_if(tags.begin(), tags.end(), [&](const char* t) { return column(t) != nullptr; });
    return found != tags.end() ? column(*found) : nullptr;
  }

  // A number of a column's row: "5.4309(2)", its uncertainty dropped.
  double number(const cif_column* c, std::size_t row, const std::string& of = {}) const {
    // The row is not checked here: callers pass one below the column's length.
    const std::string& v = c->values[row];
    const double x = cif_number(v);
    // A null value ('?' or '.') has no number either and is refused here, so optional items are
    // tested for null before this is called.
    if (!std::isfinite(x)) {
      refuse(c, c->tag + (of.empty() ? "" : " of " + of) + ": '" + cif_text(v) + "' is not a number");
    }
    return x;
  }
  double required(const char* tag) const {
    const cif_column* c = column(tag);
    if (c == nullptr) refuse(std::string("no ") + tag);
    if (c->values.empty() || cif_null(c->values[0])) refuse(c, std::string(tag) + " has no value");
    return number(c, 0);
  }

 private:
  const cif_block& block_;
  std::string file_;
};

// The group: its operations where the file lists them, else its Hall
// symbol, its Hermann-Mauguin symbol or its number. A rhombohedral symbol
// without a setting is in the axes that the cell has.
space_group group_of(const reader& r, bool rhombohedral_axes) {
  // refuse() does not return, so the group is dereferenced only where there is one. The column is
  // passed along to give the message its line and tag.
  const auto found = [&](const cif_column* c, const expected<space_group, unknown_space_group>& g) {
    if (!g) r.refuse(c, c->tag + ": " + describe(g.error()));
    return *g;
  };
  // A tag that is present but null counts as not given, which lets the next kind of description be
  // tried.
  const auto given = [](const cif_column* c) { return c != nullptr && !c->values.empty() && !cif_null(c->values[0]); };
  if (const cif_column* ops = r.first_of({"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"})) {
    std::vector<std::string> triplets;
    std::transform(ops->values.begin(), ops->values.end(), std::back_inserter(triplets), cif_text);
    return found(ops, space_group::from_operations(triplets));
  }
  if (const cif_column* hall = r.first_of({"_space_group_name_Hall", "_symmetry_space_group_name_Hall"}); given(hall)) {
    return found(hall, space_group::from_hall(cif_text(hall->values[0])));
  }
  if (const cif_column* hm = r.first_of({"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}); given(hm)) {
    std::string name = cif_text(hm->values[0]);
    // Only an R lattice symbol without a ':' is completed: "R -3 m" becomes "R -3 m:R" for a cell
    // with a = b = c and alpha = beta = 60, and "R -3 m:H" for one in hexagonal axes. A setting
    // that the file states is kept.
    const bool r_lattice = !name.empty() && (name[0] == 'R' || name[0] == 'r');
    if (r_lattice && name.find(':') == std::string::npos) name += rhombohedral_axes ? ":R" : ":H";
    return found(hm, space_group::named(name));
  }
  if (const cif_column* n = r.first_of({"_space_group_IT_number", "_symmetry_Int_Tables_number"}); given(n)) {
    return found(n, space_group::named(cif_text(n->values[0])));
  }
  r.refuse(
      "no space group: neither its operations (_space_group_symop_operation_xyz), its Hall or "
      "Hermann-Mauguin symbol nor its number");
}

// Relative, so that it suits edges of any length: 5.4309 and 5.4312 differ by 0.0003, within the
// 0.00054 allowed.
bool near(double x, double y) { return std::abs(x - y) <= 1e-4 * std::max(std::abs(x), std::abs(y)); }
// Absolute, in degrees: 90.0005 counts as right, 90.01 does not.
bool right(double angle) { return std::abs(angle - 90) <= 1e-3; }

// The cell in the group's system where its parameters have that system's
// form (to the digits of a file), else as triclinic: a group that does not
// fit it is then refused by name.
expected<cell, cell_defect> cell_of(const std::array<double, 6>& p, const space_group& g) {
  const auto [a, b, c, alpha, beta, gamma] = p;
  const std::string system = g.crystal_system();
  const bool right_angles = right(alpha) && right(beta) && right(gamma);
  // The makers take only the free parameters, so edges or angles that agree within the tolerance
  // become exactly equal: b and c are dropped here in favour of a.
  if (system == "cubic" && near(a, b) && near(a, c) && right_angles) return cell::cubic(a);
  if (system == "tetragonal" && near(a, b) && right_angles) return cell::tetragonal(a, c);
  if (system == "orthorhombic" && right_angles) return cell::orthorhombic(a, b, c);
  // The group's own symbol tells the axes, whether the setting came from the file or was added in
  // group_of. It also keeps such a group out of the hexagonal case below.
  const bool in_rhombohedral_axes = g.hm().find(":R") != std::string::npos;
  if (in_rhombohedral_axes && near(a, b) && near(a, c) && std::abs(alpha - beta) <= 1e-3 &&
      std::abs(alpha - gamma) <= 1e-3) {
    return cell::rhombohedral(a, alpha);
  }
  if ((system == "hexagonal" || system == "trigonal") && !in_rhombohedral_axes && near(a, b) && right(alpha) &&
      right(beta) && std::abs(gamma - 120) <= 1e-3) {
    return cell::hexagonal(a, c);
  }
  // Only beta may be oblique here, the setting with b as unique axis; other monoclinic cells go on
  // to the tests below.
  if (system == "monoclinic" && right(alpha) && right(gamma)) return cell::monoclinic(a, b, c, beta);
  // Not of the group's system: of the most symmetric one it has, for the refusal.
  if (near(a, b) && near(a, c) && right_angles) return cell::cubic(a);
  // The tests run from the most symmetric shape to the least, since a cell that passes one would
  // often pass a later one too. A tetragonal group with edges 5, 6, 7 and right angles arrives
  // here and leaves as orthorhombic.
  if (near(a, b) && right_angles) return cell::tetragonal(a, c);
  if (right_angles) return cell::orthorhombic(a, b, c);
  if (near(a, b) && right(alpha) && right(beta) && std::abs(gamma - 120) <= 1e-3) return cell::hexagonal(a, c);
  if (right(alpha) && right(gamma)) return cell::monoclinic(a, b, c, beta);
  return cell::triclinic(a, b, c, alpha, beta, gamma);
}

// U_eq = (1/3) sum_ij U^ij a*_i a*_j a_i.a_j (Fischer & Tillmanns, Acta
// Cryst. C44 (1988) 775), for the site that has anisotropic displacements
// alone.
double u_equivalent(const std::array<double, 6>& u, const cell& c) {
  const auto direct = c.metric_tensor();
  const auto reciprocal = c.reciprocal();
  if (!direct || !reciprocal) return NAN;
  const double star[3] = {reciprocal->a(), reciprocal->b(), reciprocal->c()};
  // The six values come in the order 11, 22, 33, 12, 13, 23 and are spread over a symmetric
  // matrix, so that the double sum counts each off-diagonal term twice. Where all angles are
  // right, those terms vanish with a_i.a_j, and 0.01, 0.02, 0.03 on the diagonal give their mean,
  // 0.02.
  const double m[3][3] = {{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}};
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) sum += m[i][j] * star[i] * star[j] * (*direct)[std::size_t(i)][std::size_t(j)];
  }
  return sum / 3;
}

// Throws a refusal at the first item that fails; the notes gather what was assumed or converted on
// the way to a structure that is accepted.
structure read_block(const cif_block& block, const std::string& file, std::vector<std::string>& notes) {
  const reader r(block, file);
  const std::array<double, 6> p = {r.required("_cell_length_a"),   r.required("_cell_length_b"),
                                   r.required("_cell_length_c"),   r.required("_cell_angle_alpha"),
                                   r.required("_cell_angle_beta"), r.required("_cell_angle_gamma")};
  const bool equal_edges = near(p[0], p[1]) && near(p[0], p[2]);
  // Equal edges alone are not enough: a hexagonal cell may have c equal to a by chance, but its
  // alpha is 90 and fails the second test.
  const bool rhombohedral_axes = equal_edges && !right(p[3]) && std::abs(p[3] - p[4]) <= 1e-3;
  const space_group g = group_of(r, rhombohedral_axes);
  const auto made = cell_of(p, g);
  // A defect belongs to the cell as a whole; the line of its first edge stands for it.
  if (!made) r.refuse(r.column("_cell_length_a"), std::string("no such cell: ") + describe(made.error()));
  const cell& c = *made;

  // Checked first, so that the three pointers below can be used without a null test.
  for (const char* tag : {"_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z"}) {
    if (r.column(tag) == nullptr) r.refuse(std::string("no ") + tag);
  }
  const cif_column* x[3] = {r.column("_atom_site_fract_x"), r.column("_atom_site_fract_y"),
                            r.column("_atom_site_fract_z")};
  const std::size_t n = x[0]->values.size();
  const cif_column* label = r.column("_atom_site_label");
  const cif_column* type = r.column("_atom_site_type_symbol");
  const cif_column* occupancy = r.column("_atom_site_occupancy");
  const cif_column* b_iso = r.column("_atom_site_B_iso_or_equiv");
  const cif_column* u_iso = r.column("_atom_site_U_iso_or_equiv");
  // A value of the atoms' loop, where it is given.
  const auto value_of = [&](const cif_column* col, std::size_t i) -> const std::string* {
    // Equal loop numbers make row i the same atom in both columns. A single atom written as pairs
    // passes as well, since every pair has the number -1. A column from elsewhere is treated as
    // absent.
    if (col == nullptr || col->loop != x[0]->loop || i >= col->values.size() || cif_null(col->values[i])) {
      return nullptr;
    }
    return &col->values[i];
  };
  for (int k = 1; k < 3; ++k) {
    // Unlike the optional columns, y and z have no default, so one from another loop is refused.
    // Equal lengths also make every row index below n valid for all three.
    if (x[k]->loop != x[0]->loop || x[k]->values.size() != n)
      r.refuse(x[k], x[k]->tag + ": not in the loop of _atom_site_fract_x");
  }
  std::vector<atom_site> sites;
  std::vector<std::size_t> without_displacement;
  for (std::size_t i = 0; i < n; ++i) {
    atom_site s;
    const std::string* l = value_of(label, i);
    // A site without a label is named by its place, counted from 1, so that messages can still
    // point to it.
    s.label = l != nullptr ? cif_text(*l) : std::string("atom ").append(std::to_string(i + 1));
    if (const std::string* t = value_of(type, i)) {
      s.type = cif_text(*t);
      if (element_of(s.type) == 0) {
        r.refuse(type, "_atom_site_type_symbol of " + s.label + ": '" + s.type + "' names no element");
      }
    } else {
      // The whole label stands in for the type and must itself name an element; element_of gives 0
      // where there is none.
      s.type = s.label;
      if (element_of(s.type) == 0) {
        r.refuse(x[0], "the site " + s.label + " has no _atom_site_type_symbol, and its label names no element");
      }
    }
    // Read without value_of, so that an unknown coordinate is refused rather than replaced.
    for (std::size_t k = 0; k < 3; ++k) s.xyz[k] = r.number(x[k], i, s.label);
    // Where no occupancy is given, the site keeps the default of atom_site.
    if (value_of(occupancy, i) != nullptr) {
      s.occupancy = r.number(occupancy, i, s.label);
      if (!(s.occupancy > 0 && s.occupancy <= 1)) {
        r.refuse(occupancy, "_atom_site_occupancy of " + s.label + ": not in (0, 1]");
      }
    }
    // B is taken before U where a row has both. U is converted by B = 8 pi^2 U, so U = 0.01 gives
    // B of about 0.79.
    if (value_of(b_iso, i) != nullptr) {
      s.b_iso = r.number(b_iso, i, s.label);
    } else if (value_of(u_iso, i) != nullptr) {
      s.b_iso = 8 * std::numbers::pi * std::numbers::pi * r.number(u_iso, i, s.label);
    } else {
      s.b_iso = NAN;
      // The size before the push is the index that this site is about to get. NaN marks its
      // displacement as missing until the passes below.
      without_displacement.push_back(sites.size());
    }
    if (!std::isnan(s.b_iso) && !(s.b_iso >= 0)) {
      // The same preference as above picks the column that supplied the value, so the message
      // gives the right line.
      r.refuse(value_of(b_iso, i) != nullptr ? b_iso : u_iso, "the displacement of " + s.label + " is negative");
    }
    sites.push_back(s);
  }
  if (n == 0) r.refuse("no atoms (_atom_site_fract_x)");

  // Anisotropic displacements for the sites that lack an isotropic one.
  const cif_column* aniso_label = r.column("_atom_site_aniso_label");
  constexpr const char* u_tags[6] = {"_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                                     "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23"};
  std::size_t from_aniso = 0;
  for (const std::size_t i : without_displacement) {
    if (aniso_label == nullptr) break;
    // The anisotropic loop has rows of its own, so it is joined to the sites by unquoted label,
    // case and all; the first match counts. A site without a row keeps its NaN.
    const auto row = std::find_if(aniso_label->values.begin(), aniso_label->values.end(),
                                  [&](const std::string& v) { return cif_text(v) == sites[i].label; });
    if (row == aniso_label->values.end()) continue;
    std::array<double, 6> u{};
    for (std::size_t k = 0; k < 6; ++k) {
      const cif_column* col = r.column(u_tags[k]);
      // All six components must share the label's loop, since the row found there is used to index
      // them. Once a site has a row, a missing or null component is refused, not taken as zero.
      if (col == nullptr || col->loop != aniso_label->loop) {
        r.refuse(aniso_label, std::string("no ") + u_tags[k] + " for " + sites[i].label);
      }
      u[k] = r.number(col, std::size_t(row - aniso_label->values.begin()), sites[i].label);
    }
    sites[i].b_iso = 8 * std::numbers::pi * std::numbers::pi * u_equivalent(u, c);
    ++from_aniso;
  }
  std::size_t zero = 0;
  for (atom_site& s : sites) {
    // The last use of the NaN mark: no site passes it on to the structure.
    if (std::isnan(s.b_iso)) s.b_iso = 0, ++zero;
  }
  if (from_aniso != 0) {
    notes.push_back(std::to_string(from_aniso) +
                    (from_aniso == 1 ? " site takes the isotropic equivalent of its"
                                     : " sites take the isotropic equivalent of their") +
                    " anisotropic displacements");
  }
  if (zero != 0) {
    notes.push_back(std::to_string(zero) + (zero == 1 ? " site has" : " sites have") + " no displacement: B = 0");
  }
  const auto st = structure::make(c, g, std::move(sites));
  // This error concerns the structure as a whole, so it is reported with the data block's name and
  // no line.
  if (!st) r.refuse(describe(st.error()));
  return *st;
}

}  // namespace

expected<structure, structure_error> structure::from_cif_text(std::string_view text, const std::string& name) {
  try {
    for (const cif_block& block : detail::read_cif(text.data(), text.size(), name)) {
      // Blocks with neither item, such as one of bibliography alone, are passed over. One with
      // either is read, so that a missing counterpart is refused by name; the first such block
      // settles the result and later ones are not read.
      if (block.find("_atom_site_fract_x") == nullptr && block.find("_cell_length_a") == nullptr) continue;
      std::vector<std::string> said;
      structure st = read_block(block, name, said);
      st.notes_ = std::move(said);
      return st;
    }
    return structure_error{name + ": no data block has a cell and atoms (_cell_length_a, _atom_site_fract_x)"};
  } catch (const refusal& r) {
    // refusal does not derive from std::exception, so it needs this handler of its own.
    return structure_error{r.message};
  } catch (const std::exception& e) {
    return structure_error{e.what()};  // gemmi's, with the file and line
  }
}

expected<structure, structure_error> structure::from_cif(const std::string& path) {
  std::error_code error;
  // Tested before opening, because on some systems a directory opens as a stream and fails only
  // when read. If the test itself fails, the open below reports the reason.
  if (std::filesystem::is_directory(path, error)) return structure_error{path + ": " + std::strerror(EISDIR)};
  std::ifstream in(path, std::ios::binary);
  if (!in) return structure_error{path + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  // bad() tells a read error from a normal end of file. An empty file is no read error and goes on
  // to the parser as empty text.
  if (in.bad()) return structure_error{path + ": " + std::strerror(errno)};
  return from_cif_text(text.str(), path);
}

}  // namespace latcalc
