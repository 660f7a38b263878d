// SPDX-License-Identifier: MIT
#include <latcalc/cell.h>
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
  std::printf("%.4f %.4f %d\n", d, *silicon->spacing({1, 1, 1}), diamond->number());
}
