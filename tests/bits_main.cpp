// SPDX-License-Identifier: MIT
// Prints, in hexadecimal, every answer of a table of cells and triples, as a
// program that links the library computes them: single calls and spans of
// the prepared cell, and the three calculations. The cross-architecture check
// builds it with each compiler's own defaults and with -ffp-contract=fast,
// and compares what it prints with the native build, byte for byte.
#include <cell.h>
#include <geometry.h>

#include <cstdio>
#include <span>
#include <vector>

namespace {

struct Cell {
  char system;
  double a, b, c, alpha, beta, gamma;  // degrees
};

// Albite and a cell of every other system; cells near their limits; edges far apart.
constexpr Cell cells[] = {
    {'7', 8.16, 12.87, 7.11, 93.5, 116.4, 90.3},
    {'1', 5.4309, 0, 0, 90, 90, 90},
    {'2', 4.59, 0, 2.96, 90, 90, 90},
    {'3', 4.76, 10.2, 5.98, 90, 90, 90},
    {'4', 4.9134, 0, 5.4052, 90, 90, 120},
    {'5', 5.43, 0, 0, 55.3, 0, 0},
    {'6', 5.679, 15.202, 6.522, 90, 118.43, 90},
    {'7', 3, 4, 5, 1e-5, 1.5e-5, 2e-5},
    {'7', 5, 6, 7, 40, 50, 90 - 1e-6},
    {'6', 1, 1e10, 1, 90, 179.999999, 90},
    {'5', 1e29, 0, 0, 119.999999, 0, 0},
    {'7', 1e-300, 1, 1e300, 120, 120, 120 - 1e-6},
};

latcalc::cell make(const Cell& x) {
  switch (x.system) {
    case '1': return *latcalc::cell::cubic(x.a);
    case '2': return *latcalc::cell::tetragonal(x.a, x.c);
    case '3': return *latcalc::cell::orthorhombic(x.a, x.b, x.c);
    case '4': return *latcalc::cell::hexagonal(x.a, x.c);
    case '5': return *latcalc::cell::rhombohedral(x.a, x.alpha);
    case '6': return *latcalc::cell::monoclinic(x.a, x.b, x.c, x.beta);
    default: return *latcalc::cell::triclinic(x.a, x.b, x.c, x.alpha, x.beta, x.gamma);
  }
}

void print(const char* what, double x) { std::printf("%s %a\n", what, x); }

}  // namespace

int main() {
  std::vector<latcalc::indices> planes;
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k)
      for (int l = -4; l <= 4; ++l)
        if (h != 0 || k != 0 || l != 0) planes.push_back({h, k, l});
  const std::vector<latcalc::indices> next(planes.begin() + 1, planes.end());
  const std::span<const latcalc::indices> p = std::span(planes).first(next.size());
  std::vector<double> d(planes.size()), phi(next.size()), rho(next.size());
  for (const Cell& x : cells) {
    const latcalc::cell c = make(x);
    std::printf("== %c %a %a %a %a %a %a\n", x.system, c.a(), c.b(), c.c(), c.alpha(), c.beta(), c.gamma());
    if (!c.spacing(planes, d) || !c.plane_angle(p, next, phi) || !c.zone_angle(p, next, rho)) return 1;
    const double al = latcalc::radians_from_degrees(c.alpha()), be = latcalc::radians_from_degrees(c.beta()),
                 ga = latcalc::radians_from_degrees(c.gamma());
    for (std::size_t i = 0; i < planes.size(); ++i) {
      const latcalc::indices t = planes[i];
      print("d", d[i]);
      print("d1", *c.spacing(t));
      print("spacing", latcalc::spacing(c.a(), c.b(), c.c(), al, be, ga, std::int16_t(t.h), std::int16_t(t.k),
                                        std::int16_t(t.l), x.system));
      if (i >= next.size()) continue;
      const latcalc::indices u = next[i];
      print("phi", phi[i]);
      print("phi1", *c.plane_angle(t, u));
      print("rho", rho[i]);
      print("rho1", *c.zone_angle(t, u));
      const auto i16 = [](std::int32_t v) { return std::int16_t(v); };
      print("planar_angle", latcalc::planar_angle(c.a(), c.b(), c.c(), al, be, ga, i16(t.h), i16(t.k), i16(t.l),
                                                  i16(u.h), i16(u.k), i16(u.l), x.system));
      print("zonal_angle", latcalc::zonal_angle(c.a(), c.b(), c.c(), al, be, ga, i16(t.h), i16(t.k), i16(t.l), i16(u.h),
                                                i16(u.k), i16(u.l), x.system));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
