// SPDX-License-Identifier: MIT
// The three calculations against gemmi, an independent crystallography
// library: d through UnitCell::calculate_d, plane angles through the
// reciprocal metric tensor, zone angles through the metric tensor.
#include <gtest/gtest.h>

#include <cmath>
#include <gemmi/unitcell.hpp>
#include <numbers>
#include <random>

#include "cells.h"
#include "geometry.h"

namespace {

using cells::Cell;
using cells::Triple;

constexpr double deg = std::numbers::pi / 180;

gemmi::UnitCell gemmi_cell(const Cell& x) {
  return gemmi::UnitCell(x.a, x.b, x.c, x.alpha / deg, x.beta / deg, x.gamma / deg);
}

double form(const gemmi::SMat33<double>& g, Triple p, Triple q) {
  return g.u11 * p.h * q.h + g.u22 * p.k * q.k + g.u33 * p.l * q.l + g.u12 * (p.h * q.k + p.k * q.h) +
         g.u13 * (p.h * q.l + p.l * q.h) + g.u23 * (p.k * q.l + p.l * q.k);
}

double angle_in(const gemmi::SMat33<double>& g, Triple p, Triple q) {
  return std::acos(form(g, p, q) / std::sqrt(form(g, p, p) * form(g, q, q)));
}

struct Oracle {
  double d, phi, rho;
};

Oracle gemmi_answers(const Cell& x, Triple p, Triple q) {
  const gemmi::UnitCell cell = gemmi_cell(x);
  return {cell.calculate_d({{p.h, p.k, p.l}}), angle_in(cell.reciprocal_metric_tensor(), p, q),
          angle_in(cell.metric_tensor(), p, q)};
}

Oracle our_answers(const Cell& x, Triple p, Triple q, char s) {
  return {latcalc::spacing(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, s),
          latcalc::planar_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, s),
          latcalc::zonal_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, s)};
}

// Relative agreement, with angles near 0 held to the same in absolute terms.
void expect_agree(const Oracle& ours, const Oracle& theirs, char s, bool angles = true) {
  EXPECT_NEAR(ours.d, theirs.d, 1e-9 * theirs.d) << "system " << s;
  if (!angles) return;
  EXPECT_NEAR(ours.phi, theirs.phi, 1e-9 * std::max(1.0, theirs.phi)) << "system " << s;
  EXPECT_NEAR(ours.rho, theirs.rho, 1e-9 * std::max(1.0, theirs.rho)) << "system " << s;
}

TEST(Oracle, RandomCellsOfEverySystem) {
  std::mt19937_64 rng(314159);
  for (char s : cells::systems) {
    for (int n = 0; n < 2000; ++n) {
      const Cell x = cells::random_cell(s, rng);
      Triple p = cells::random_triple(rng, 8), q = cells::random_triple(rng, 8);
      // The rhombohedral angles are refused; its spacing is checked.
      expect_agree(our_answers(x, p, q, s), gemmi_answers(x, p, q), s, s != '5');
    }
  }
}

// The thinnest real cells of each system with free angles.
TEST(Oracle, CellsCloseToTheLimits) {
  const std::pair<char, Cell> cells_at_limits[] = {
      {'5', {5, 5, 5, 119 * deg, 119 * deg, 119 * deg}},
      {'6', {3, 4, 5, 90 * deg, 1 * deg, 90 * deg}},
      {'6', {3, 4, 5, 90 * deg, 179 * deg, 90 * deg}},
      {'7', {3, 4, 5, 60 * deg, 60 * deg, 119 * deg}},
  };
  for (const auto& [s, x] : cells_at_limits) {
    for (const Triple p : {Triple{1, 0, 0}, Triple{1, 1, 1}, Triple{2, -1, 3}}) {
      const Triple q{0, 1, -1};
      const Oracle ours = our_answers(x, p, q, s), theirs = gemmi_answers(x, p, q);
      EXPECT_NEAR(ours.d, theirs.d, 1e-7 * theirs.d) << s;
      if (s == '5') continue;
      EXPECT_NEAR(ours.phi, theirs.phi, 1e-7) << s;
      EXPECT_NEAR(ours.rho, theirs.rho, 1e-7) << s;
    }
  }
}

struct Material {
  const char* name;
  char system;
  Cell cell;  // edges in Angstroms, angles in degrees here
  Triple p, q;
  double d;  // of p, to 1e-4 Angstrom: 1/sqrt(p G^-1 p) with G the metric tensor, inverted by cofactors
};

// Room-temperature cells from the mineralogical literature. The d values are
// those of the powder lines, where the mineral has a strong one there
// (Si 111 3.1355, quartz 101 3.343, calcite 104 3.035).
TEST(Oracle, RealMaterials) {
  const Material materials[] = {
      {"halite NaCl", '1', {5.6402, 5.6402, 5.6402, 90, 90, 90}, {2, 0, 0}, {2, 2, 0}, 2.8201},
      {"silicon", '1', {5.4309, 5.4309, 5.4309, 90, 90, 90}, {1, 1, 1}, {2, 2, 0}, 3.1355},
      {"rutile TiO2", '2', {4.5937, 4.5937, 2.9587, 90, 90, 90}, {1, 1, 0}, {1, 0, 1}, 3.2482},
      {"aragonite CaCO3", '3', {4.9614, 7.9671, 5.7404, 90, 90, 90}, {1, 1, 1}, {0, 2, 1}, 3.3957},
      {"quartz SiO2", '4', {4.9134, 4.9134, 5.4052, 90, 90, 120}, {1, 0, 1}, {1, 0, 0}, 3.3434},
      {"corundum Al2O3, hexagonal axes", '4', {4.7589, 4.7589, 12.991, 90, 90, 120}, {1, 0, 4}, {1, 1, 3}, 2.5509},
      {"calcite, rhombohedral axes", '5', {6.375, 6.375, 6.375, 46.08, 46.08, 46.08}, {2, 1, 1}, {}, 3.0356},
      {"gypsum", '6', {5.679, 15.202, 6.522, 90, 118.43, 90}, {0, 2, 0}, {0, 2, 1}, 7.6010},
      {"albite", '7', {8.137, 12.785, 7.159, 94.26, 116.60, 87.71}, {0, 0, 2}, {2, 0, 1}, 3.1942},
  };
  for (const auto& m : materials) {
    const Cell x{m.cell.a, m.cell.b, m.cell.c, m.cell.alpha * deg, m.cell.beta * deg, m.cell.gamma * deg};
    const Oracle ours = our_answers(x, m.p, m.q, m.system);
    expect_agree(ours, gemmi_answers(x, m.p, m.q), m.system, m.system != '5');
    EXPECT_NEAR(ours.d, m.d, 1e-4) << m.name;
  }
}

}  // namespace
