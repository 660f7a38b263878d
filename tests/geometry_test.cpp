// SPDX-License-Identifier: MIT
// The three calculations: the known values of each crystal system, their
// faults, and properties that hold in every cell.
#include "geometry.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "cells.h"

namespace {

using cells::Cell;
using cells::Triple;
using std::numbers::pi;

constexpr double deg = pi / 180;
constexpr double right = pi / 2;

double d_of(const Cell& x, Triple p, char system) {
  return latcalc::spacing(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, system);
}
double phi_of(const Cell& x, Triple p, Triple q, char system) {
  return latcalc::planar_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, system);
}
double rho_of(const Cell& x, Triple u, Triple v, char system) {
  return latcalc::zonal_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, u.h, u.k, u.l, v.h, v.k, v.l, system);
}

Triple times(int n, Triple t) { return {std::int16_t(n * t.h), std::int16_t(n * t.k), std::int16_t(n * t.l)}; }

// Cell parameters that a system does not read hold nonsense here.
constexpr double junk = -77;

struct Known {
  const char* name;
  char system;
  Cell cell;
  Triple p, q;  // q unused for the spacing
  double value;
};

TEST(Spacing, KnownValues) {
  const Known cases[] = {
      {"cubic (2 0 0)", '1', {4, junk, junk, junk, junk, junk}, {2, 0, 0}, {}, 2},
      {"cubic (1 0 0)", '1', {4, junk, junk, junk, junk, junk}, {1, 0, 0}, {}, 4},
      {"tetragonal (2 0 0)", '2', {4, junk, 6, junk, junk, junk}, {2, 0, 0}, {}, 2},
      {"tetragonal (0 0 2)", '2', {4, junk, 6, junk, junk, junk}, {0, 0, 2}, {}, 3},
      {"orthorhombic (1 1 0)", '3', {3, 4, 5, junk, junk, junk}, {1, 1, 0}, {}, 2.4},
      {"orthorhombic (0 0 1)", '3', {3, 4, 5, junk, junk, junk}, {0, 0, 1}, {}, 5},
      {"hexagonal (1 1 0)", '4', {4, junk, 6, junk, junk, junk}, {1, 1, 0}, {}, 2},
      {"hexagonal (1 0 0)", '4', {4, junk, 6, junk, junk, junk}, {1, 0, 0}, {}, std::sqrt(12.0)},
      {"hexagonal (1 -1 0)", '4', {4, junk, 6, junk, junk, junk}, {1, -1, 0}, {}, std::sqrt(12.0)},
      {"hexagonal (0 0 2)", '4', {4, junk, 6, junk, junk, junk}, {0, 0, 2}, {}, 3},
      {"rhombohedral 60 (1 0 0)", '5', {3, junk, junk, 60 * deg, junk, junk}, {1, 0, 0}, {}, std::sqrt(6.0)},
      {"rhombohedral 60 (1 1 1)", '5', {3, junk, junk, 60 * deg, junk, junk}, {1, 1, 1}, {}, std::sqrt(6.0)},
      {"rhombohedral 90 is cubic", '5', {4, junk, junk, right, junk, junk}, {2, 0, 0}, {}, 2},
      {"monoclinic 90 (1 0 0)", '6', {2, 3, 4, junk, right, junk}, {1, 0, 0}, {}, 2},
      {"monoclinic 90 (0 1 0)", '6', {2, 3, 4, junk, right, junk}, {0, 1, 0}, {}, 3},
      {"monoclinic 120 (0 0 1)", '6', {2, 3, 4, junk, 120 * deg, junk}, {0, 0, 1}, {}, 2 * std::sqrt(3.0)},
      {"triclinic right angles", '7', {3, 4, 5, right, right, right}, {1, 1, 0}, {}, 2.4},
      // Regression: index sums formed in 16 bits wrapped from 52 on.
      {"cubic, largest indices",
       '1',
       {4, junk, junk, junk, junk, junk},
       {32767, 32767, 32767},
       {},
       4 / (32767 * std::sqrt(3.0))},
      {"hexagonal, large indices",
       '4',
       {4, junk, 6, junk, junk, junk},
       {-32768, 32767, 0},
       {},
       std::sqrt(12.0) / std::sqrt(32767.0 * 32767 - 32767.0 * 32768 + 32768.0 * 32768)},
  };
  for (const auto& c : cases) EXPECT_NEAR(d_of(c.cell, c.p, c.system), c.value, 1e-12 * (1 + c.value)) << c.name;
}

TEST(PlanarAngle, KnownValues) {
  const Cell tet{3, junk, 7, junk, junk, junk};
  const Cell mono{2, 3, 4, junk, 110 * deg, junk};
  const Cell tri{3, 4, 5, 70 * deg, 80 * deg, 100 * deg};
  const double ca = std::cos(tri.alpha), cb = std::cos(tri.beta), cg = std::cos(tri.gamma);
  const Known cases[] = {
      {"cubic 45", '1', {junk, junk, junk, junk, junk, junk}, {1, 0, 0}, {1, 1, 0}, pi / 4},
      {"cubic 90", '1', {}, {1, 0, 0}, {0, 1, 0}, pi / 2},
      {"cubic 180", '1', {}, {1, 0, 0}, {-1, 0, 0}, pi},
      {"cubic (1 1 1) itself", '1', {}, {1, 1, 1}, {1, 1, 1}, 0},
      // Regression: the product of the two sums wrapped in 16 bits and left no root.
      {"cubic (8 8 8) itself", '1', {}, {8, 8, 8}, {8, 8, 8}, 0},
      {"cubic, largest indices", '1', {}, {32767, 32767, 32767}, {32767, 32767, 32767}, 0},
      {"cubic, most negative indices", '1', {}, {-32768, -32768, -32768}, {1, 1, 1}, pi},
      {"tetragonal arctan(a/c)", '2', tet, {1, 0, 1}, {1, 0, 0}, std::atan(3.0 / 7)},
      {"tetragonal 90", '2', tet, {1, 0, 0}, {0, 0, 1}, pi / 2},
      {"orthorhombic a = b = c", '3', {5, 5, 5, junk, junk, junk}, {1, 2, 3}, {3, -1, 2}, pi / 3},
      {"hexagonal 60", '4', {3, junk, 5, junk, junk, junk}, {1, 0, 0}, {0, 1, 0}, pi / 3},
      {"hexagonal 30", '4', {3, junk, 5, junk, junk, junk}, {1, 0, 0}, {1, 1, 0}, pi / 6},
      {"hexagonal 90", '4', {3, junk, 5, junk, junk, junk}, {1, 0, 0}, {0, 0, 1}, pi / 2},
      {"rhombohedral", '5', {}, {1, 0, 0}, {0, 0, 0}, 999},
      {"monoclinic pi - beta", '6', mono, {1, 0, 0}, {0, 0, 1}, pi - 110 * deg},
      {"monoclinic 90", '6', mono, {0, 1, 0}, {1, 0, 0}, pi / 2},
      {"monoclinic (1 0 1) itself", '6', mono, {1, 0, 1}, {1, 0, 1}, 0},
      {"triclinic reciprocal gamma",
       '7',
       tri,
       {1, 0, 0},
       {0, 1, 0},
       std::acos((ca * cb - cg) / (std::sin(tri.alpha) * std::sin(tri.beta)))},
  };
  for (const auto& c : cases) EXPECT_NEAR(phi_of(c.cell, c.p, c.q, c.system), c.value, 1e-12) << c.name;
}

TEST(ZonalAngle, KnownValues) {
  const Cell tri{3, 4, 5, 70 * deg, 80 * deg, 100 * deg};
  const Known cases[] = {
      {"cubic 90", '1', {junk, junk, junk, junk, junk, junk}, {1, 0, 0}, {0, 1, 0}, pi / 2},
      {"cubic 0", '1', {}, {1, 0, 0}, {1, 0, 0}, 0},
      {"cubic 180", '1', {}, {1, 0, 0}, {-1, 0, 0}, pi},
      {"cubic 45", '1', {}, {1, 1, 0}, {1, 0, 0}, pi / 4},
      {"cubic [7 7 7] itself", '1', {}, {7, 7, 7}, {7, 7, 7}, 0},
      {"tetragonal acos 0.8", '2', {3, junk, 4, junk, junk, junk}, {1, 0, 1}, {0, 0, 1}, std::acos(0.8)},
      {"tetragonal 90", '2', {3, junk, 4, junk, junk, junk}, {1, 0, 0}, {0, 0, 1}, pi / 2},
      {"orthorhombic acos 0.6", '3', {3, 4, 5, junk, junk, junk}, {1, 1, 0}, {1, 0, 0}, std::acos(0.6)},
      {"hexagonal 120", '4', {3, junk, 5, junk, junk, junk}, {1, 0, 0}, {0, 1, 0}, 2 * pi / 3},
      {"hexagonal 60", '4', {3, junk, 5, junk, junk, junk}, {1, 0, 0}, {1, 1, 0}, pi / 3},
      {"hexagonal 90", '4', {3, junk, 5, junk, junk, junk}, {0, 0, 1}, {1, 0, 0}, pi / 2},
      {"rhombohedral", '5', {}, {0, 0, 0}, {0, 0, 0}, 999},
      {"monoclinic beta", '6', {2, 3, 4, junk, 110 * deg, junk}, {1, 0, 0}, {0, 0, 1}, 110 * deg},
      {"triclinic alpha", '7', tri, {0, 1, 0}, {0, 0, 1}, tri.alpha},
      {"triclinic beta", '7', tri, {1, 0, 0}, {0, 0, 1}, tri.beta},
      {"triclinic gamma", '7', tri, {1, 0, 0}, {0, 1, 0}, tri.gamma},
  };
  for (const auto& c : cases) EXPECT_NEAR(rho_of(c.cell, c.p, c.q, c.system), c.value, 1e-12) << c.name;
}

// The exception flags that a calculation raised. Some faults still leave a
// finite number (an overflowing form, a rhombohedral alpha of 0 that gives
// d = 0); the flags are what tells them.
template <typename F>
int raised_by(F calculation) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const volatile double result = calculation();
  static_cast<void>(result);
  return std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
}

TEST(Geometry, ImpossibleIndicesRaiseTheirFault) {
  const Cell ok{3, 4, 5, 80 * deg, 95 * deg, 100 * deg};
  const Triple none{0, 0, 0}, x{1, 0, 0};
  for (char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    EXPECT_EQ(raised_by([&] { return d_of(ok, none, s); }), FE_DIVBYZERO) << s;
    if (s == '5') continue;
    EXPECT_EQ(raised_by([&] { return phi_of(ok, none, x, s); }), FE_INVALID) << s;
    EXPECT_EQ(raised_by([&] { return rho_of(ok, x, none, s); }), FE_INVALID) << s;
  }
}

// Regression: with edges past 1e154 or below 1e-154 the forms left the range
// of a double on machines whose long double is a double, and gave no answer
// (hexagonal a = 1e154, or an orthorhombic zone angle at 1e160). Scaling the
// edges of a cell by 2^k scales its spacings by 2^k and keeps its angles.
TEST(Geometry, EdgesOfAnySize) {
  std::mt19937_64 rng(15);
  std::uniform_int_distribution<int> power(-1000, 1000);
  for (char s : cells::systems) {
    for (int n = 0; n < 300; ++n) {
      const Cell x = cells::random_cell(s, rng);
      const int k = power(rng);
      const Cell y{std::ldexp(x.a, k), std::ldexp(x.b, k), std::ldexp(x.c, k), x.alpha, x.beta, x.gamma};
      const Triple p = cells::random_triple(rng, 40), q = cells::random_triple(rng, 40);
      const double d = d_of(x, p, s);
      EXPECT_NEAR(d_of(y, p, s), std::ldexp(d, k), 1e-14 * std::ldexp(d, k)) << s << " 2^" << k;
      if (s == '5') continue;
      EXPECT_NEAR(phi_of(y, p, q, s), phi_of(x, p, q, s), 1e-14) << s << " 2^" << k;
      EXPECT_NEAR(rho_of(y, p, q, s), rho_of(x, p, q, s), 1e-14) << s << " 2^" << k;
    }
  }
  // Edges 1e600 apart: the normals of (1 1 0) and (0 1 0) are (1/a, 1/b) and
  // (0, 1/b), the axes [1 1 0] and [0 1 0] are (a, b) and (0, b).
  const Cell wide{1e-300, 1, 1e300, junk, junk, junk};
  EXPECT_DOUBLE_EQ(d_of(wide, {1, 0, 0}, '3'), 1e-300);
  EXPECT_DOUBLE_EQ(d_of(wide, {0, 0, 1}, '3'), 1e300);
  EXPECT_DOUBLE_EQ(d_of(wide, {1, 1, 1}, '3'), 1e-300);
  EXPECT_DOUBLE_EQ(phi_of(wide, {1, 1, 0}, {0, 1, 0}, '3'), right);
  EXPECT_DOUBLE_EQ(rho_of(wide, {1, 1, 0}, {0, 1, 0}, '3'), 1e-300);
  EXPECT_DOUBLE_EQ(rho_of(wide, {0, 1, 1}, {0, 0, 1}, '3'), 1e-300);
  EXPECT_DOUBLE_EQ(d_of({1e154, junk, 1, junk, junk, junk}, {1, 1, 1}, '4'), 1);
  EXPECT_DOUBLE_EQ(rho_of({1e160, 1e160, 1e160, junk, junk, junk}, {1, 1, 0}, {1, 0, 0}, '3'), pi / 4);
  EXPECT_DOUBLE_EQ(phi_of({1e300, 1e300, 1e300, 80 * deg, 85 * deg, 95 * deg}, {1, 0, 0}, {0, 1, 0}, '7'),
                   phi_of({1, 1, 1, 80 * deg, 85 * deg, 95 * deg}, {1, 0, 0}, {0, 1, 0}, '7'));
  // A spacing below the normal range comes as it is, with the underflow flag.
  std::feclearexcept(FE_ALL_EXCEPT);
  const double d = d_of({1e-310, junk, junk, junk, junk, junk}, {32767, 32767, 32767}, '1');
  EXPECT_NEAR(d, 1e-310 / std::sqrt(3.0) / 32767, 1e-323);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
}

// Each system with one parameter that no cell can have, and the defect named.
struct Spoiled {
  char system;
  Cell cell;
  latcalc::cell_defect defect;
};

std::vector<Spoiled> spoiled_cells() {
  using D = latcalc::cell_defect;
  const Cell good[] = {
      {4, junk, junk, junk, junk, junk},       {4, junk, 6, junk, junk, junk},        {3, 4, 5, junk, junk, junk},
      {4, junk, 6, junk, junk, junk},          {5, junk, junk, 70 * deg, junk, junk}, {3, 4, 5, junk, 100 * deg, junk},
      {3, 4, 5, 80 * deg, 95 * deg, 100 * deg}};
  // An infinite or NaN edge is no length either.
  const double bad_edges[] = {0, -0.0, -2, -1e-300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  // Within 2^-46 rad of 0 or pi counts as reached.
  const double bad_angles[] = {0,        -30 * deg, 180 * deg,    200 * deg,    250 * deg, pi,
                               3.141593, 0x1p-46,   pi - 0x1p-47, std::nan(""), 4e-324,    std::nextafter(pi, 0)};
  std::vector<Spoiled> list;
  for (int i = 0; i < 7; ++i) {
    const char s = cells::systems[i];
    const bool reads_b = s == '3' || s == '6' || s == '7';
    const bool reads_c = s != '1' && s != '5';
    for (double e : bad_edges) {
      Cell x = good[i];
      x.a = e;
      list.push_back({s, x, D::edge_a});
      if (reads_b) list.push_back({s, {good[i].a, e, good[i].c, x.alpha, x.beta, x.gamma}, D::edge_b});
      if (reads_c) list.push_back({s, {good[i].a, good[i].b, e, x.alpha, x.beta, x.gamma}, D::edge_c});
    }
    for (double t : bad_angles) {
      Cell x = good[i];
      if (s == '5' || s == '7') x.alpha = t, list.push_back({s, x, D::angle_alpha});
      x = good[i];
      if (s == '6' || s == '7') x.beta = t, list.push_back({s, x, D::angle_beta});
      x = good[i];
      if (s == '7') x.gamma = t, list.push_back({s, x, D::angle_gamma});
    }
  }
  // Rhombohedral alpha of 120 degrees (as the dialogue converts it) and more.
  for (double t : {120 * 3.141593 / 180, 120 * deg + 1e-15, 150 * deg})
    list.push_back({'5', {5, junk, junk, t, junk, junk}, D::no_volume});
  // Angles summing to 360 degrees or more, or one of them the sum of the other two or more.
  const double flat[][3] = {{130, 130, 130}, {120, 120, 120.00001}, {10, 10, 170}, {100, 30, 60}, {20, 100, 70}};
  for (const auto& f : flat) list.push_back({'7', {1, 1, 1, f[0] * deg, f[1] * deg, f[2] * deg}, D::no_volume});
  return list;
}

TEST(Cells, ThatCannotExistHaveNoSpacingNorAngle) {
  for (const Spoiled& x : spoiled_cells()) {
    const Cell& c = x.cell;
    EXPECT_EQ(latcalc::find_cell_defect(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, x.system), x.defect) << x.system;
    for (const Triple p : {Triple{1, 0, 0}, Triple{1, -1, 2}, Triple{0, 0, 1}}) {
      EXPECT_EQ(raised_by([&] { return d_of(c, p, x.system); }), FE_INVALID) << x.system;
      EXPECT_TRUE(std::isnan(d_of(c, p, x.system)));
      if (x.system == '1' || x.system == '5') continue;
      EXPECT_EQ(raised_by([&] { return phi_of(c, p, {2, 1, 0}, x.system); }), FE_INVALID) << x.system;
      EXPECT_EQ(raised_by([&] { return rho_of(c, p, {2, 1, 0}, x.system); }), FE_INVALID) << x.system;
      EXPECT_TRUE(std::isnan(phi_of(c, p, {2, 1, 0}, x.system)));
      EXPECT_TRUE(std::isnan(rho_of(c, p, times(2, p), x.system)));  // parallel triples too
    }
  }
}

TEST(Cells, CubicAnglesReadNoEdge) {
  for (double a : {0.0, -3.0}) {
    EXPECT_NEAR(phi_of({a, a, a, right, right, right}, {1, 0, 0}, {1, 1, 0}, '1'), pi / 4, 1e-15);
    EXPECT_NEAR(rho_of({a, a, a, right, right, right}, {1, 0, 0}, {0, 1, 0}, '1'), pi / 2, 1e-15);
  }
}

// Real cells close to the limits: the thinnest still have their numbers,
// checked against the triclinic formulas, which lose a few digits in so thin
// a cell (1 - 3 cos^2 + 2 cos^3 of 1 degree is 9e-8).
TEST(Cells, CloseToTheLimitsStillCompute) {
  const std::pair<char, Cell> boundary[] = {
      {'5', {5, 5, 5, 119 * deg, 119 * deg, 119 * deg}}, {'5', {5, 5, 5, 1 * deg, 1 * deg, 1 * deg}},
      {'6', {3, 4, 5, right, 1 * deg, right}},           {'6', {3, 4, 5, right, 179 * deg, right}},
      {'7', {3, 4, 5, 60 * deg, 60 * deg, 119 * deg}},   {'7', {3, 4, 5, 1 * deg, 179 * deg, 179.5 * deg}},
      {'7', {3, 4, 5, 179 * deg, 90 * deg, 90 * deg}},
  };
  for (const auto& [s, x] : boundary) {
    EXPECT_EQ(latcalc::find_cell_defect(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, s), latcalc::cell_defect::none);
    for (const Triple p : {Triple{1, 0, 0}, Triple{1, 1, 1}, Triple{1, -1, 2}, Triple{0, 3, -1}}) {
      const Triple q{2, -1, 1};
      std::feclearexcept(FE_ALL_EXCEPT);
      const double d = d_of(x, p, s);
      EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0) << s;
      EXPECT_NEAR(d, d_of(x, p, '7'), 1e-7 * d) << s;
      if (s == '5') continue;
      EXPECT_NEAR(phi_of(x, p, q, s), phi_of(x, p, q, '7'), 1e-7) << s;
      EXPECT_NEAR(rho_of(x, p, q, s), rho_of(x, p, q, '7'), 1e-7) << s;
    }
  }
}

// Whatever parameter of a random cell is spoiled, every index triple is refused.
TEST(Properties, ASpoiledParameterAlwaysFaults) {
  std::mt19937_64 rng(2027);
  std::uniform_real_distribution<double> negative(-50, 0);
  for (char s : cells::systems) {
    for (int n = 0; n < 2000; ++n) {
      Cell x = cells::random_cell(s, rng);
      switch (n % 4) {
        case 0: x.a = negative(rng); break;
        case 1: (s == '1' || s == '5' ? x.a : s == '2' || s == '4' ? x.c : x.b) = 0; break;
        case 2:
          if (s == '5')
            x.alpha = x.beta = x.gamma = (120 + negative(rng) / -1) * deg;
          else if (s == '6')
            x.beta = pi - negative(rng) * deg;
          else if (s == '7')
            x.gamma = x.alpha + x.beta + n * 1e-9;
          else
            x.a = -x.a;
          break;
        default: x.c = x.a = -std::abs(negative(rng)) - 1e-3; break;
      }
      const Triple p = cells::random_triple(rng, 40), q = cells::random_triple(rng, 40);
      EXPECT_TRUE(std::isnan(d_of(x, p, s))) << s << " " << n;
      if (s == '1' || s == '5') continue;
      EXPECT_TRUE(std::isnan(phi_of(x, p, q, s))) << s << " " << n;
      EXPECT_TRUE(std::isnan(rho_of(x, p, q, s))) << s << " " << n;
    }
  }
}

// Regression: the monoclinic spacing took sin and cos of beta apart; taken
// side by side they make one sincos call, whose results must be bit for bit
// those of the two calls.
TEST(Spacing, MonoclinicAsWithSeparateSinAndCos) {
  double (*volatile sine)(double) = std::sin;
  double (*volatile cosine)(double) = std::cos;
  std::mt19937_64 rng(5);
  for (int n = 0; n < 100000; ++n) {
    const Cell x = cells::random_cell('6', rng);
    const Triple t = cells::random_triple(rng, 50);
    const double h = t.h, k = t.k, l = t.l;
    const double sin_b = sine(x.beta);
    const double s = sin_b * sin_b;
    const double h2 = h * h / (x.a * x.a * s);
    const double l2 = l * l / (x.c * x.c * s);
    const double hl = 2 * h * l * cosine(x.beta) / (x.a * x.c * s);
    if (std::fabs(hl) > 0.999 * (h2 + l2)) continue;  // the general form answers these
    const double expected = std::sqrt(1 / (h2 + k * k / (x.b * x.b) + l2 - hl));
    const double d = d_of(x, t, '6');
    ASSERT_EQ(std::memcmp(&d, &expected, sizeof d), 0) << n;
  }
}

TEST(Geometry, NoFormulaOutsideTheSevenSystems) {
  for (char s : {'\0', '0', '8', 'x', '\xff'}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(std::isnan(d_of({4, 4, 4, right, right, right}, {1, 0, 0}, s)));
    EXPECT_TRUE(std::isnan(phi_of({4, 4, 4, right, right, right}, {1, 0, 0}, {0, 1, 0}, s)));
    EXPECT_TRUE(std::isnan(rho_of({4, 4, 4, right, right, right}, {1, 0, 0}, {0, 1, 0}, s)));
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0);
  }
}

// The triclinic formulas hold in every cell; each system's own must agree with
// them for its cells, given the angles the dialogue gives (1.570796, 2.094395).
Cell as_entered(Cell x, char system) {
  constexpr double entered_right = 1.570796, entered_120 = 2.094395;
  if (system != '5') {
    if (x.alpha == right) x.alpha = entered_right;
    if (x.beta == right) x.beta = entered_right;
    if (x.gamma == right) x.gamma = entered_right;
    if (system == '4') x.gamma = entered_120;
  }
  return x;
}

TEST(Properties, EachSystemAgreesWithTheTriclinicFormulas) {
  std::mt19937_64 rng(20261222);
  for (char s : cells::systems) {
    for (int n = 0; n < 3000; ++n) {
      const Cell x = as_entered(cells::random_cell(s, rng), s);
      const Triple p = cells::random_triple(rng), q = cells::random_triple(rng);
      const double d = d_of(x, p, s);
      EXPECT_NEAR(d, d_of(x, p, '7'), 1e-6 * d) << s;
      if (s == '5') continue;
      const double phi = phi_of(x, p, q, s), rho = rho_of(x, p, q, s);
      EXPECT_NEAR(phi, phi_of(x, p, q, '7'), 1e-6 * std::max(1.0, phi)) << s;
      EXPECT_NEAR(rho, rho_of(x, p, q, '7'), 1e-6 * std::max(1.0, rho)) << s;
    }
  }
}

TEST(Properties, SymmetriesOfEveryCell) {
  std::mt19937_64 rng(7);
  for (char s : cells::systems) {
    for (int n = 0; n < 3000; ++n) {
      const Cell x = cells::random_cell(s, rng);
      const Triple p = cells::random_triple(rng), q = cells::random_triple(rng);
      const double d = d_of(x, p, s);
      EXPECT_NEAR(d_of(x, times(-1, p), s), d, 1e-12 * d);
      EXPECT_NEAR(d_of(x, times(2, p), s), d / 2, 1e-12 * d);
      if (s == '5') continue;
      const double phi = phi_of(x, p, q, s), rho = rho_of(x, p, q, s);
      EXPECT_NEAR(phi_of(x, q, p, s), phi, 1e-9);
      EXPECT_NEAR(phi_of(x, times(-1, p), q, s), pi - phi, 1e-9);
      EXPECT_NEAR(rho_of(x, q, p, s), rho, 1e-9);
      EXPECT_NEAR(rho_of(x, p, times(-1, q), s), pi - rho, 1e-9);
    }
  }
}

// Regression: rounding left the cosine of parallel triples a few units from
// +-1, which printed an angle of about 1e-8 for a plane with itself or raised
// a domain fault.
TEST(Properties, ParallelTriplesAreExactlyZeroOrPi) {
  std::mt19937_64 rng(99);
  for (char s : cells::systems) {
    if (s == '5') continue;
    for (int n = 0; n < 2000; ++n) {
      const Cell x = cells::random_cell(s, rng);
      const Triple p = cells::random_triple(rng, 4);
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(phi_of(x, p, p, s), 0) << s;
      EXPECT_EQ(phi_of(x, p, times(2, p), s), 0) << s;
      EXPECT_EQ(phi_of(x, times(-3, p), p, s), pi) << s;
      EXPECT_EQ(rho_of(x, p, p, s), 0) << s;
      EXPECT_EQ(rho_of(x, times(2, p), p, s), 0) << s;
      EXPECT_EQ(rho_of(x, p, times(-2, p), s), pi) << s;
      EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
    }
  }
}

}  // namespace
