// SPDX-License-Identifier: MIT
#include <latcalc/cell.h>
#include <latcalc/geometry.h>

#include <cstdio>
#include <numbers>

int main() {
  const double right = std::numbers::pi / 2;
  // Silicon (1 1 1): a / sqrt(3), from the calculation and from a prepared cell.
  const double d = latcalc::spacing(5.4309, 5.4309, 5.4309, right, right, right, 1, 1, 1, latcalc::cubic);
  const auto silicon = latcalc::cell::cubic(5.4309);
  if (!silicon || !silicon->spacing({1, 1, 1})) return 1;
  std::printf("%.4f %.4f\n", d, *silicon->spacing({1, 1, 1}));
}
