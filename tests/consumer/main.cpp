// SPDX-License-Identifier: MIT
#include <latcalc/geometry.h>

#include <cstdio>
#include <numbers>

int main() {
  const double right = std::numbers::pi / 2;
  // Silicon (1 1 1): a / sqrt(3).
  std::printf("%.4f\n", latcalc::spacing(5.4309, 5.4309, 5.4309, right, right, right, 1, 1, 1, latcalc::cubic));
}
