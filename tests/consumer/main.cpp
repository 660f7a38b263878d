// SPDX-License-Identifier: MIT
#include <latcalc/cell.h>
#include <latcalc/diffraction.h>
#include <latcalc/geometry.h>
#include <latcalc/space_group.h>

#include <cstdio>
#include <numbers>

int main() {
  const double right = std::numbers::pi / 2;
  // Silicon (1 1 1): a / sqrt(3), from the calculation and from a prepared cell.
  const double d = latcalc::spacing(5.4309, 5.4309, 5.4309, right, right, right, 1, 1, 1, latcalc::cubic);
  const auto silicon = latcalc::cell::cubic(5.4309);
  if (!silicon || !silicon->spacing({1, 1, 1})) return 1;
  // Its space group, from the tables compiled into the library.
  const auto diamond = latcalc::space_group::named("Fd-3m");
  if (!diamond || !diamond->is_absent({2, 0, 0})) return 1;
  // Its structure, read from a CIF, and F(2 2 0) from the scattering factors compiled in.
  const auto crystal = latcalc::structure::from_cif_text(
      "data_si\n_cell_length_a 5.4309\n_cell_length_b 5.4309\n_cell_length_c 5.4309\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_IT_number 227\n"
      "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nSi 0 0 0\n",
      "si.cif");
  if (!crystal) return 1;
  const auto f = latcalc::structure_factor(*crystal, {2, 2, 0});
  if (!f) return 1;
  std::printf("%.4f %.4f %d %.2f\n", d, *silicon->spacing({1, 1, 1}), diamond->number(), f->real());
}
