// SPDX-License-Identifier: MIT
// The prepared cell: values against gemmi (spacings) and against the
// double-double reference of reference.h (spacings and angles, thin cells
// and nearly parallel pairs at large indices included), its refusals, and
// its agreement with the three calculations and with itself over spans.
#include "cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <gemmi/unitcell.hpp>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cell_shape.h"
#include "general_forms.h"
#include "geometry.h"
#include "radiation.h"
#include "reference.h"

namespace {

using latcalc::cell;
using latcalc::cell_defect;
using latcalc::index_error;
using latcalc::indices;

struct Parameters {
  char system;
  double a, b, c, alpha, beta, gamma;  // degrees
};

std::string text(const Parameters& x) {
  std::ostringstream out;
  out.precision(17);
  out << x.system << " " << x.a << " " << x.b << " " << x.c << " " << x.alpha << " " << x.beta << " " << x.gamma;
  return out.str();
}

latcalc::expected<cell, cell_defect> make(const Parameters& x) {
  switch (x.system) {
    case '1': return cell::cubic(x.a);
    case '2': return cell::tetragonal(x.a, x.c);
    case '3': return cell::orthorhombic(x.a, x.b, x.c);
    case '4': return cell::hexagonal(x.a, x.c);
    case '5': return cell::rhombohedral(x.a, x.alpha);
    case '6': return cell::monoclinic(x.a, x.b, x.c, x.beta);
    default: return cell::triclinic(x.a, x.b, x.c, x.alpha, x.beta, x.gamma);
  }
}

// A random cell of a system, with the symmetry the system gives it.
Parameters random_parameters(char s, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> edge(2, 20), angle(50, 130), rh(20, 110);
  Parameters x{s, edge(rng), edge(rng), edge(rng), 90, 90, 90};
  if (s == '1' || s == '2' || s == '4' || s == '5') x.b = x.a;
  if (s == '1' || s == '5') x.c = x.a;
  if (s == '4') x.gamma = 120;
  if (s == '5') x.alpha = x.beta = x.gamma = rh(rng);
  if (s == '6') x.beta = angle(rng);
  if (s == '7') {
    do {
      x.alpha = angle(rng), x.beta = angle(rng), x.gamma = angle(rng);
    } while (x.alpha + x.beta + x.gamma > 350 || x.alpha > x.beta + x.gamma - 10 || x.beta > x.gamma + x.alpha - 10 ||
             x.gamma > x.alpha + x.beta - 10);
  }
  return x;
}

indices random_indices(std::mt19937_64& rng, int limit) {
  std::uniform_int_distribution<int> index(-limit, limit);
  for (;;) {
    const indices t{index(rng), index(rng), index(rng)};
    if (t.h != 0 || t.k != 0 || t.l != 0) return t;
  }
}

reference::lattice lattice_of(const Parameters& x) {
  return reference::lattice_of(x.a, x.b, x.c, reference::radians(x.alpha), reference::radians(x.beta),
                               reference::radians(x.gamma));
}

double reference_spacing(const reference::lattice& L, indices t) { return reference::spacing(L, t.h, t.k, t.l).hi; }

bool parallel(indices p, indices q) {
  const auto m = [](std::int64_t a, std::int64_t b) { return a * b; };
  return m(p.k, q.l) == m(p.l, q.k) && m(p.l, q.h) == m(p.h, q.l) && m(p.h, q.k) == m(p.k, q.h);
}

// In degrees; parallel triples are exactly 0 or 180, where the reference
// leaves a noise of 1e-30.
double reference_angle(reference::vec x, reference::vec y, indices p, indices q) {
  if (parallel(p, q)) return reference::dot(x, y).hi > 0 ? 0.0 : 180.0;
  return reference::degrees(reference::angle(x, y)).hi;
}
double reference_plane_angle(const reference::lattice& L, indices p, indices q) {
  return reference_angle(reference::plane(L, p.h, p.k, p.l), reference::plane(L, q.h, q.k, q.l), p, q);
}
double reference_zone_angle(const reference::lattice& L, indices u, indices v) {
  return reference_angle(reference::direction(L, u.h, u.k, u.l), reference::direction(L, v.h, v.k, v.l), u, v);
}

constexpr double tolerance = 1e-12;

void expect_close(double ours, double truth, const std::string& what) {
  EXPECT_NEAR(ours, truth, tolerance * std::fabs(truth)) << what;
}

std::string show(indices t) {
  std::ostringstream out;
  out << " (" << t.h << " " << t.k << " " << t.l << ")";
  return out.str();
}

// Spacings of random cells of every system against gemmi's (its UnitCell
// takes degrees too), and against the reference.
TEST(PreparedCell, SpacingsAgainstGemmiAndTheReference) {
  std::mt19937_64 rng(14);
  for (const char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    for (int n = 0; n < 1000; ++n) {
      const Parameters x = random_parameters(s, rng);
      const auto c = make(x);
      ASSERT_TRUE(c) << text(x);
      const gemmi::UnitCell g(x.a, x.b, x.c, x.alpha, x.beta, x.gamma);
      const auto L = lattice_of(x);
      const indices t = random_indices(rng, n % 2 ? 8 : 300);
      const double d = *c->spacing(t);
      EXPECT_NEAR(d, g.calculate_d({{t.h, t.k, t.l}}), 1e-11 * d) << text(x) << show(t);
      expect_close(d, reference_spacing(L, t), text(x) + show(t));
    }
  }
}

// Angles of random pairs, and of pairs a hair from parallel anywhere in the
// index range, against the reference.
// The n-th pair of a draw: small indices, or every third a nearly parallel
// pair of large ones, either of which may be zero.
std::pair<indices, indices> drawn_pair(std::mt19937_64& rng, int n) {
  std::uniform_int_distribution<int> step(-2, 2), big(-32768, 32767);
  indices p = random_indices(rng, 8), q = random_indices(rng, 8);
  if (n % 3 == 1) {
    const auto clamp = [](int v) { return std::clamp(v, latcalc::index_min, latcalc::index_max); };
    p = {big(rng), big(rng), big(rng)};
    const int sign = n % 2 ? 1 : -1;
    q = {clamp(sign * (p.h + step(rng))), clamp(sign * (p.k + step(rng))), clamp(sign * (p.l + step(rng)))};
  }
  return {p, q};
}
bool is_zero(indices t) { return t.h == 0 && t.k == 0 && t.l == 0; }

TEST(PreparedCell, AnglesAgainstTheReference) {
  std::mt19937_64 rng(15);
  for (const char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    for (int n = 0; n < 1500; ++n) {
      const Parameters x = random_parameters(s, rng);
      const cell c = *make(x);
      const auto L = lattice_of(x);
      const auto [p, q] = drawn_pair(rng, n);
      if (is_zero(p) || is_zero(q)) continue;
      expect_close(*c.plane_angle(p, q), reference_plane_angle(L, p, q), "planes " + text(x) + show(p) + show(q));
      expect_close(*c.zone_angle(p, q), reference_zone_angle(L, p, q), "zones " + text(x) + show(p) + show(q));
    }
  }
}

// Cells too wide for metrics in units of a, whose edges lie up to 1e140
// apart and anywhere in the range, against the reference of the same cell
// scaled by a power of two (which moves no angle) into the range where its
// fourth powers of the edges stay finite.
TEST(PreparedCell, WideCellAnglesAgainstTheReference) {
  std::mt19937_64 rng(25);
  std::uniform_int_distribution<int> apart(-70, 70), at(-300, 300);
  for (const char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    for (int n = 0; n < 1500; ++n) {
      Parameters x = random_parameters(s, rng);
      const double where = std::pow(10.0, at(rng));
      x.a *= where, x.b *= where * std::pow(10.0, apart(rng)), x.c *= where * std::pow(10.0, apart(rng));
      if (s == '1' || s == '2' || s == '4' || s == '5') x.b = x.a;
      if (s == '1' || s == '5') x.c = x.a;
      if (!std::isfinite(std::max({x.a, x.b, x.c})) || std::min({x.a, x.b, x.c}) < 1e-307) continue;
      const cell c = *make(x);
      Parameters scaled = x;
      const int e = std::ilogb(x.a) / 3 + std::ilogb(x.b) / 3 + std::ilogb(x.c) / 3;
      scaled.a = std::ldexp(x.a, -e), scaled.b = std::ldexp(x.b, -e), scaled.c = std::ldexp(x.c, -e);
      const auto L = lattice_of(scaled);
      const auto [p, q] = drawn_pair(rng, n);
      if (is_zero(p) || is_zero(q)) continue;
      // The reference's vectors hold 106 bits: its angles keep 1e-12 from 1e-18 degrees up.
      const double planes = reference_plane_angle(L, p, q), zones = reference_zone_angle(L, p, q);
      if (planes > 1e-18) expect_close(*c.plane_angle(p, q), planes, "planes " + text(x) + show(p) + show(q));
      if (zones > 1e-18) expect_close(*c.zone_angle(p, q), zones, "zones " + text(x) + show(p) + show(q));
    }
  }
}

// Edges more than 2^500 apart leave entries of the scaled metrics below the
// normal range, where they have lost digits: the angles of the planes that
// read them against the general form's, whose vectors keep their powers of
// two apart.
TEST(PreparedCell, WideCellAnglesWhoseEntriesLeaveTheRange) {
  for (const int eb : {500, 507, 510, 515})
    for (const int ec : {525, 530, 540}) {
      const double a = 1, b = std::ldexp(1.3, eb), c = std::ldexp(1.7, ec);
      const cell x = *cell::triclinic(a, b, c, 80, 85, 95);
      const auto shape = latcalc::detail::shape_of('7', 80, 85, 95, latcalc::detail::angle_unit::degrees);
      const auto edges = latcalc::detail::edges_of('7', a, b, c);
      for (const int h : {1, 7})
        for (const int k : {1, -3})
          for (const int l : {1, 10000, 32767, -32768}) {
            const indices p{h, 0, 0}, q{0, k, l};
            const double truth = latcalc::detail::general_angle(latcalc::detail::lattice::reciprocal, shape, edges, p,
                                                                q, latcalc::detail::angle_unit::degrees);
            expect_close(*x.plane_angle(p, q), truth,
                         "planes " + std::to_string(eb) + " " + std::to_string(ec) + show(p) + show(q));
          }
    }
}

// The metric tensors in units of a length, whose entries the equal edges and
// angles of a system repeat and which are then formed once: each entry as
// its own formula gives it, bit for bit, in every system, with edges equal
// and unequal, and free angles of 90 degrees or equal among others.
TEST(PreparedCell, TensorEntriesAsTheirOwnFormulas) {
  using latcalc::detail::dd;
  std::mt19937_64 rng(302);
  const int at[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
  const auto same = [](const dd& x, const dd& y) {
    return std::memcmp(&x.hi, &y.hi, sizeof x.hi) == 0 && std::memcmp(&x.lo, &y.lo, sizeof x.lo) == 0;
  };
  for (const char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    for (int n = 0; n < 200; ++n) {
      Parameters x = random_parameters(s, rng);
      if (n % 3 == 0) x.b = x.a;
      if (n % 5 == 0) x.c = x.b;
      if (n % 7 == 0) x.beta = 90;
      // Two equal coefficients on a's row, or on c's column, their other edges apart.
      if (n % 4 == 0 && s == '7') x.gamma = x.beta;
      if (n % 4 == 2 && s == '7') x.alpha = x.beta;
      const auto shape = latcalc::detail::shape_of(s, x.alpha, x.beta, x.gamma, latcalc::detail::angle_unit::degrees);
      const auto edges = latcalc::detail::edges_of(s, x.a, x.b, x.c);
      const latcalc::detail::edge e[3] = {edges.a, edges.b, edges.c};
      for (const double length : {1.0, x.a, 0.37}) {
        const auto t = latcalc::detail::tensors_in_units_of(shape, edges, length);
        int power = 0;
        const double m = std::frexp(length, &power);
        const dd L2 = latcalc::detail::two_prod(m, m);
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            const dd edges_ij = latcalc::detail::two_prod(e[i].m, e[j].m);
            const dd direct = latcalc::detail::gamma_of(shape).g[at[i][j]] * edges_ij / L2;
            const dd reciprocal = shape.adjugate.g[at[i][j]] * L2 / (shape.W * edges_ij);
            const int power_ij = e[i].e + e[j].e - 2 * power;
            EXPECT_TRUE(same(t.direct[i][j].m, direct) && t.direct[i][j].e == power_ij) << text(x) << " " << i << j;
            EXPECT_TRUE(same(t.reciprocal[i][j].m, reciprocal) && t.reciprocal[i][j].e == -power_ij)
                << text(x) << " " << i << j;
          }
      }
    }
  }
}

// Pairs of a wide cell whose angles lie below the subnormals, from 0 or 180:
// h and l in one ratio in both triples, here, against edges 10^300 apart. The
// cell answers them without the general form, and must give its bits; the
// narrower cells' tiny angles, down into the subnormals, stay the general
// form's.
TEST(PreparedCell, WideCellAnglesBelowTheRange) {
  std::mt19937_64 rng(301);
  std::uniform_int_distribution<int> index(-9, 9);
  const double after_half_turn = std::nextafter(180.0, 0.0);
  int tiny = 0, near_half_turn = 0;
  for (const double e : {1e300, 1e160, 1e155}) {
    for (const double c : {1.0, 1e30}) {
      const cell x = *cell::triclinic(1 / e, e, c, 80, 85, 95);
      const auto shape = latcalc::detail::shape_of('7', 80, 85, 95, latcalc::detail::angle_unit::degrees);
      const auto edges = latcalc::detail::edges_of('7', 1 / e, e, c);
      for (int n = 0; n < 400; ++n) {
        const int h = index(rng), l = index(rng), m = n % 2 == 0 ? 1 : -2;
        const indices p{h, index(rng), l}, q{m * h, index(rng), m * l};
        if (is_zero(p) || is_zero(q)) continue;
        for (const auto kind : {latcalc::detail::lattice::reciprocal, latcalc::detail::lattice::direct}) {
          const double truth =
              latcalc::detail::general_angle(kind, shape, edges, p, q, latcalc::detail::angle_unit::degrees);
          const bool planes = kind == latcalc::detail::lattice::reciprocal;
          const double ours = planes ? *x.plane_angle(p, q) : *x.zone_angle(p, q);
          if (truth < 1e-300) {
            EXPECT_EQ(ours, truth) << e << " " << c << (planes ? " planes" : " zones") << show(p) << show(q);
            ++tiny;
          }
          if (truth == after_half_turn) {
            EXPECT_EQ(ours, truth) << e << " " << c << (planes ? " planes" : " zones") << show(p) << show(q);
            ++near_half_turn;
          }
        }
      }
    }
  }
  EXPECT_GT(tiny, 100);
  EXPECT_GT(near_half_turn, 100);
}

// The spacing of p and the angles between p and q (degrees) from the three
// calculations, for the same cell.
struct Answers {
  double d, phi, rho;
};
Answers of_the_calculations(const Parameters& x, indices p, indices q) {
  const double al = latcalc::radians_from_degrees(x.alpha), be = latcalc::radians_from_degrees(x.beta),
               ga = latcalc::radians_from_degrees(x.gamma);
  const auto i16 = [](std::int32_t v) { return std::int16_t(v); };
  const double d = latcalc::spacing(x.a, x.b, x.c, al, be, ga, i16(p.h), i16(p.k), i16(p.l), x.system);
  if (x.system == '5') return {d, 0, 0};
  const double phi = latcalc::degrees_from_radians(latcalc::planar_angle(
      x.a, x.b, x.c, al, be, ga, i16(p.h), i16(p.k), i16(p.l), i16(q.h), i16(q.k), i16(q.l), x.system));
  const double rho = latcalc::degrees_from_radians(latcalc::zonal_angle(
      x.a, x.b, x.c, al, be, ga, i16(p.h), i16(p.k), i16(p.l), i16(q.h), i16(q.k), i16(q.l), x.system));
  return {d, phi, rho};
}

// The angles of the design functions, in radians.
std::array<double, 2> design_radians(const Parameters& x, indices p, indices q) {
  const double al = latcalc::radians_from_degrees(x.alpha), be = latcalc::radians_from_degrees(x.beta),
               ga = latcalc::radians_from_degrees(x.gamma);
  const auto i16 = [](std::int32_t v) { return std::int16_t(v); };
  return {latcalc::planar_angle(x.a, x.b, x.c, al, be, ga, i16(p.h), i16(p.k), i16(p.l), i16(q.h), i16(q.k), i16(q.l),
                                x.system),
          latcalc::zonal_angle(x.a, x.b, x.c, al, be, ga, i16(p.h), i16(p.k), i16(p.l), i16(q.h), i16(q.k), i16(q.l),
                               x.system)};
}

// A cell whose angles keep 1e-6 to 1e-3 degrees from a limit: thin
// triclinic cells each way, triclinic angles summing to a hair below 360,
// rhombohedral alpha near 0 and 120, monoclinic beta near 0 and 180, by turns;
// edges of 4 to 7. Its system is 0 where the draw makes no cell.
Parameters near_limit_parameters(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> angle(20, 80), exponent(-6, -3), wide(100, 140);
  const double m = std::pow(10.0, exponent(rng));
  switch (n % 4) {
    case 3: {
      const double u = wide(rng), v = wide(rng);
      const Parameters x{'7', 5, 6, 7, u, v, 360 - u - v - m};
      return x.gamma >= 180 || x.gamma > u + v ? Parameters{} : x;
    }
    case 0: {
      const double u = angle(rng), v = angle(rng);
      double deg[3] = {u, v, u + v - m};
      std::swap(deg[2], deg[n % 9 / 3]);
      return {'7', 5, 6, 7, deg[0], deg[1], deg[2]};
    }
    case 1: {
      const double alpha = n % 2 ? 120 - m : m;
      return {'5', 4, 4, 4, alpha, alpha, alpha};
    }
    default: return {'6', 4, 5, 6, 90, n % 2 ? 180 - m : m, 90};
  }
}

// Small indices, and nearly parallel pairs of large ones.
TEST(PreparedCell, CellsNearTheirLimits) {
  std::mt19937_64 rng(16);
  std::uniform_int_distribution<int> big(-30000, 30000), step(-1, 1);
  for (int n = 0; n < 4000; ++n) {
    const Parameters x = near_limit_parameters(n, rng);
    if (x.system == 0) continue;
    const auto c = make(x);
    ASSERT_TRUE(c) << text(x);
    const auto L = lattice_of(x);
    indices p = random_indices(rng, 7), q = random_indices(rng, 7);
    if (n % 8 >= 4) {
      p = {big(rng), big(rng), big(rng) | 1};
      q = {p.h + step(rng), p.k + step(rng), p.l + step(rng)};
      if (q.h == 0 && q.k == 0 && q.l == 0) continue;
    }
    expect_close(*c->spacing(p), reference_spacing(L, p), text(x) + show(p));
    expect_close(*c->plane_angle(p, q), reference_plane_angle(L, p, q), "planes " + text(x) + show(p) + show(q));
    expect_close(*c->zone_angle(p, q), reference_zone_angle(L, p, q), "zones " + text(x) + show(p) + show(q));
  }
}

// Thin and needle cells, triclinic and monoclinic, at margins from 1e-2 to
// 1e-12 degrees: every spacing and angle, single or in a span, within 1e-12
// of the reference, over small indices, the whole index range and pairs a
// hair from parallel, and so for the design functions. Regression: in the cells a degree in 1e9 from flat,
// with a and c all but antiparallel, the planes (5n k -7n) cancel in h'G*h
// by 1e21, beyond what double-double keeps: d of (5 0 -7) came out 1 + 7e-12
// (monoclinic) and 1 - 1.6e-10 (triclinic) for a true 1 - 4e-23, and the
// angle of (5 0 -7) and (5 1 -7), 6.34019174584 for 6.34019174591 degrees,
// in the design functions too, and d*^2 of (5 0 -7), 1 - 1.5e-11.
TEST(PreparedCell, ThinAndNeedleCells) {
  const Parameters cells[] = {
      {'7', 5, 6, 7, 60, 60, 119.99},     {'7', 5, 6, 7, 60, 60, 120 - 1e-7}, {'7', 5, 6, 7, 60, 60, 120 - 1e-12},
      {'7', 5, 6, 7, 40, 50, 90 - 1e-5},  {'7', 3, 4, 5, 1e-5, 1.5e-5, 2e-5}, {'7', 3, 4, 5, 1e-9, 1.5e-9, 2e-9},
      {'6', 5, 9, 7, 90, 179.9999, 90},   {'6', 5, 9, 7, 90, 1e-4, 90},       {'6', 5, 9, 7, 90, 180 - 1e-9, 90},
      {'7', 5, 9, 7, 90, 180 - 1e-9, 90},
  };
  std::mt19937_64 rng(40);
  for (const Parameters& x : cells) {
    const cell c = *make(x);
    const auto L = lattice_of(x);
    std::vector<indices> planes;
    for (int n = 1; n <= 4000; n *= 3) planes.push_back({5 * n, 0, -7 * n});
    while (planes.size() < 4000) {
      const indices t = random_indices(rng, planes.size() % 2 ? 8 : 30000);
      if (!is_zero(t)) planes.push_back(t);
    }
    std::vector<double> d(planes.size());
    ASSERT_TRUE(c.spacing(planes, d)) << text(x);
    for (std::size_t i = 0; i < planes.size(); ++i) {
      const double truth = reference_spacing(L, planes[i]);
      expect_close(d[i], truth, text(x) + show(planes[i]));
      EXPECT_EQ(*c.spacing(planes[i]), d[i]) << text(x) + show(planes[i]);
      expect_close(*c.d_star_sq(planes[i]), 1 / (truth * truth), "d*^2 " + text(x) + show(planes[i]));
    }
    std::vector<indices> p{{5, 0, -7}}, q{{5, 1, -7}};
    for (int n = 0; p.size() < 1500; ++n) {
      const auto [s, t] = drawn_pair(rng, n);
      if (is_zero(s) || is_zero(t)) continue;
      p.push_back(s);
      q.push_back(t);
    }
    std::vector<double> phi(p.size()), rho(p.size());
    ASSERT_TRUE(c.plane_angle(p, q, phi) && c.zone_angle(p, q, rho)) << text(x);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const std::string pair = text(x) + show(p[i]) + show(q[i]);
      expect_close(phi[i], reference_plane_angle(L, p[i], q[i]), "planes " + pair);
      expect_close(rho[i], reference_zone_angle(L, p[i], q[i]), "zones " + pair);
      EXPECT_EQ(*c.plane_angle(p[i], q[i]), phi[i]) << pair;
      EXPECT_EQ(*c.zone_angle(p[i], q[i]), rho[i]) << pair;
    }
    // The design functions, against the cell of the radians they are given
    // (a monoclinic cell's right angles are exact).
    const auto given = [&](double degrees) {
      return x.system == '6' && degrees == 90 ? reference::radians(90) : latcalc::radians_from_degrees(degrees);
    };
    const auto R = reference::lattice_of(x.a, x.b, x.c, given(x.alpha), given(x.beta), given(x.gamma));
    for (std::size_t i = 0; i < 300; ++i) {
      const std::string pair = text(x) + show(p[i]) + show(q[i]);
      const auto [d, plane, zone] = of_the_calculations(x, p[i], q[i]);
      expect_close(d, reference_spacing(R, p[i]), "spacing " + pair);
      expect_close(plane, reference_plane_angle(R, p[i], q[i]), "planar_angle " + pair);
      expect_close(zone, reference_zone_angle(R, p[i], q[i]), "zonal_angle " + pair);
    }
  }
}

// Regression: each of these was answered wrongly. Near a limit, cells whose
// edges lie outside 2^-96 to 2^96 or far apart took their margins from
// rounded radians (1e-8 relative); parallel planes of a sharp rhombohedral
// cell made 180 degrees and antiparallel ones 0; an angle below the normal
// range came out 0. The truths are those of an 800-digit computation from
// the doubles given.
TEST(PreparedCell, FaultsOnceFound) {
  struct Case {
    Parameters x;
    char question;  // d, p(lanes) or z(ones)
    indices p, q;
    double truth, within;
  };
  const double sharp = 1.1e-06, sharper = 1.0456833822401087e-06;
  const Case cases[] = {
      {{'6', 1, 1e10, 1, 90, 179.999999, 90}, 'd', {1, 0, 1}, {}, 8.7266462379389839932e-9, 1e-12},
      {{'5', 1e29, 1e29, 1e29, 119.999999, 119.999999, 119.999999},
       'd',
       {1, 1, 1},
       {},
       1.0038258394743075329e+25,
       1e-12},
      {{'7', 1, 1e10, 1, 100, 130, 129.99999}, 'p', {1, 2, 3}, {3, -1, 2}, 0.012230158371594898884, 1e-12},
      {{'7', 1, 1, 1, 1e-5, 1e-5, 1e-5}, 'p', {21, 21, 28}, {-23, -28, -18}, 30.000000000043767986, 1e-12},
      {{'5', 5, 5, 5, sharp, sharp, sharp}, 'p', {1, 1, 1}, {1, 1, 1}, 0, 0},
      {{'5', 5, 5, 5, sharp, sharp, sharp}, 'p', {1, 1, 1}, {2, 2, 2}, 0, 0},
      {{'5', 0.75, 0.75, 0.75, sharper, sharper, sharper},
       'p',
       {30464, 30464, 30464},
       {-11490, -11490, -11490},
       180,
       0},
      {{'6', 4.552458166825347e+128, 3.4725630175218805e-192, 5.835676917672959e-229, 90, 1.1934812727372112e-06, 90},
       'p',
       {179, 147, 0},
       {22, 63, 0},
       1.8221914838983718493e-311,
       0},
  };
  for (const Case& t : cases) {
    const cell c = *make(t.x);
    const double got = t.question == 'd'   ? *c.spacing(t.p)
                       : t.question == 'p' ? *c.plane_angle(t.p, t.q)
                                           : *c.zone_angle(t.p, t.q);
    // Exact, within 1e-12, or below the normal range within a few units of the last place.
    EXPECT_NEAR(got, t.truth, std::max(t.within * t.truth, 4 * std::numeric_limits<double>::denorm_min()))
        << text(t.x) << show(t.p) << show(t.q);
  }
}

// Exactly 0 for parallel triples and 180 for antiparallel ones, from both
// doors, down to rhombohedral cells of 1e-6 degrees; and neither for a pair a
// step away from parallel.
TEST(PreparedCell, ParallelTriplesMakeExactly0Or180) {
  std::vector<Parameters> list;
  for (const double a : {0.75, 5.0, 1e29, 1e-200})
    for (const double alpha : {1e-6, 1.1e-6, 1.25e-6, 1.43e-6, 1e-3, 60.0, 119.99999})
      list.push_back({'5', a, a, a, alpha, alpha, alpha});
  list.push_back({'6', 1, 1e10, 1, 90, 179.999999, 90});
  list.push_back({'6', 1, 1e9, 1, 90, 179.999999, 90});
  list.push_back({'6', 4, 5, 6, 90, 1e-6, 90});
  list.push_back({'7', 3, 4, 5, 1e-5, 1.5e-5, 2e-5});
  list.push_back({'7', 5, 6, 7, 40, 50, 90 - 1e-6});
  list.push_back({'7', 1e-300, 1, 1e300, 120, 120, 120 - 1e-6});
  list.push_back({'4', 1e-200, 1e-200, 1e200, 90, 90, 120});
  std::mt19937_64 rng(21);
  std::uniform_int_distribution<int> index(-30000, 30000), small(-9, 9), factor(-3, 3);
  for (const Parameters& x : list) {
    const cell c = *make(x);
    for (int n = 0; n < 200; ++n) {
      const int i = index(rng) | 1, j = index(rng) | 1;
      indices p{i, i, i}, q{j, j, j};
      if (n % 2) {
        p = {small(rng), small(rng), small(rng) | 1};
        const int k = factor(rng) | 1;
        q = {k * p.h, k * p.k, k * p.l};
      }
      const std::int64_t dot = std::int64_t(p.h) * q.h + std::int64_t(p.k) * q.k + std::int64_t(p.l) * q.l;
      const double same = dot > 0 ? 0 : 180;
      EXPECT_EQ(*c.plane_angle(p, q), same) << text(x) << show(p) << show(q);
      EXPECT_EQ(*c.zone_angle(p, q), same) << text(x) << show(p) << show(q);
      // A step along an axis where p is zero, or else along a: never parallel.
      const indices off{q.h + (p.k != 0 && p.l != 0), q.k + (p.k == 0), q.l + (p.k != 0 && p.l == 0)};
      for (const double angle : {*c.plane_angle(p, off), *c.zone_angle(p, off)}) {
        EXPECT_GT(angle, 0) << text(x) << show(p) << show(off);
        EXPECT_LT(angle, 180) << text(x) << show(p) << show(off);
      }
      if (x.system == '5') continue;
      for (const double radians : design_radians(x, p, off)) {
        EXPECT_GT(radians, 0) << text(x) << show(p) << show(off);
        EXPECT_LT(radians, std::numbers::pi) << text(x) << show(p) << show(off);
      }
      const auto [d, phi, rho] = of_the_calculations(x, p, q);
      EXPECT_EQ(phi, same) << "planar_angle " << text(x) << show(p) << show(q);
      EXPECT_EQ(rho, same) << "zonal_angle " << text(x) << show(p) << show(q);
    }
  }
}

// A spacing below the normal range of a double has lost digits: refused, in
// single calls and in spans, where the design function flags it.
TEST(PreparedCell, SpacingsBelowTheNormalRangeAreRefused) {
  EXPECT_EQ(cell::cubic(5e-324)->spacing({32767, 32767, 32767}).error(), index_error::underflow);
  EXPECT_EQ(cell::cubic(1e-310)->spacing({1, 0, 0}).error(), index_error::underflow);
  EXPECT_EQ(cell::orthorhombic(1e-306, 1e300, 1)->spacing({300, 0, 0}).error(), index_error::underflow);
  EXPECT_EQ(*cell::orthorhombic(1e-300, 1e300, 1)->spacing({1, 0, 0}), 1e-300);
  const std::vector<indices> planes = {{1, 0, 0}, {2, 0, 0}};
  std::vector<double> out(2);
  const latcalc::span_result r = cell::cubic(3e-308)->spacing(planes, out);
  EXPECT_EQ(r.error, index_error::underflow);
  EXPECT_EQ(r.position, 1u);
  // A wide cell's spans, where no metric is in double.
  const std::vector<indices> wide = {{1, 0, 0}, {1, 1, 1}, {300, 0, 0}, {1, 0, 0}};
  std::vector<double> d(4);
  const latcalc::span_result w = cell::orthorhombic(1e-306, 1e300, 1)->spacing(wide, d);
  EXPECT_EQ(w.error, index_error::underflow);
  EXPECT_EQ(w.position, 2u);
}

// Each message names the question it answers.
TEST(PreparedCell, MessagesNameTheQuestion) {
  using latcalc::question;
  const std::tuple<index_error, question, const char*> cases[] = {
      {index_error::zero_plane, question::spacing, "the plane (0 0 0) has no spacing"},
      {index_error::zero_plane, question::plane_angle, "the plane (0 0 0) makes no angle"},
      {index_error::zero_axis, question::zone_angle, "the zone axis [0 0 0] makes no angle"},
      {index_error::out_of_range, question::zone_angle, "an index is outside -32768 to 32767"},
      {index_error::underflow, question::spacing, "the spacing lies below the range of a double (underflow)"},
      {index_error::underflow, question::volume, "the volume lies below the range of a double (underflow)"},
      {index_error::overflow, question::volume, "the volume lies beyond the range of a double (overflow)"},
  };
  for (const auto& [error, asked, text] : cases) EXPECT_STREQ(latcalc::describe(error, asked), text);
}

// value() is the checked access, as std::expected names it; operator* is not.
TEST(PreparedCell, ExpectedHasCheckedAccess) {
  const cell c = *cell::cubic(4);
  EXPECT_EQ(c.spacing({1, 0, 0}).value(), 4);
  EXPECT_EQ(c.spacing({0, 0, 0}).value_or(-1), -1);
  EXPECT_EQ(c.spacing({2, 0, 0}).value_or(-1), 2);
  try {
    (void)c.spacing({0, 0, 0}).value();
    ADD_FAILURE() << "value() of an error returned";
  } catch (const latcalc::bad_expected_access<index_error>& e) {
    EXPECT_EQ(e.error(), index_error::zero_plane);
    EXPECT_STREQ(e.what(), latcalc::describe(index_error::zero_plane));
  }
  EXPECT_THROW((void)cell::cubic(-1).value(), latcalc::bad_expected_access<cell_defect>);
}

// Regression: the volume of a cell the rule accepts was inf beyond the double
// range and lost its digits below it; it is the volume to 1e-12 or an error.
TEST(PreparedCell, VolumeOrItsRange) {
  const std::pair<cell, double> volumes[] = {
      {*cell::cubic(1.0715e102), 1.0715e102 * 1.0715e102 * 1.0715e102},
      {*cell::orthorhombic(1e-300, 1, 1e300), 1},
      {*cell::rhombohedral(5, 60), 125 / std::sqrt(2.0)},
      {*cell::hexagonal(4, 6), 16 * 6 * std::sqrt(3.0) / 2},
  };
  for (const auto& [c, v] : volumes) EXPECT_NEAR(c.volume().value() / v, 1, 1e-12) << v;
  const std::pair<cell, index_error> refused[] = {
      {*cell::cubic(1.0715e301), index_error::overflow},
      {*cell::orthorhombic(1e300, 1e300, 1e-200), index_error::overflow},
      {*cell::cubic(4.3e-322), index_error::underflow},
      {*cell::cubic(1e-103), index_error::underflow},
  };
  for (const auto& [c, error] : refused) EXPECT_EQ(c.volume().error(), error) << c.a();
}

TEST(PreparedCell, CellsThatCannotExistAreRefused) {
  const std::pair<latcalc::expected<cell, cell_defect>, cell_defect> cases[] = {
      {cell::cubic(0), cell_defect::edge_a},
      {cell::cubic(-1), cell_defect::edge_a},
      {cell::cubic(HUGE_VAL), cell_defect::edge_a},
      {cell::tetragonal(3, std::nan("")), cell_defect::edge_c},
      {cell::orthorhombic(3, 0, 5), cell_defect::edge_b},
      {cell::hexagonal(3, -5), cell_defect::edge_c},
      {cell::rhombohedral(3, 120), cell_defect::no_volume},
      {cell::rhombohedral(3, 0), cell_defect::angle_alpha},
      {cell::monoclinic(3, 4, 5, 180), cell_defect::angle_beta},
      {cell::triclinic(3, 4, 5, 90, 90, 0), cell_defect::angle_gamma},
      {cell::triclinic(3, 4, 5, 96.94, 76.18, 20.76), cell_defect::no_volume},
      {cell::triclinic(3, 4, 5, 120, 120, 120), cell_defect::no_volume},
  };
  for (const auto& [made, defect] : cases) {
    EXPECT_FALSE(made);
    EXPECT_EQ(made.error(), defect) << latcalc::describe(defect);
  }
  EXPECT_TRUE(cell::rhombohedral(3, 119.99999));
  EXPECT_TRUE(cell::monoclinic(3, 4, 5, 179.99999));
  EXPECT_STREQ(latcalc::describe(cell_defect::no_volume), "the angles enclose no volume");
}

TEST(PreparedCell, BadIndicesAreErrorsNeverWraps) {
  const cell c = *cell::monoclinic(5, 6, 7, 100);
  EXPECT_EQ(c.spacing({0, 0, 0}).error(), index_error::zero_plane);
  EXPECT_EQ(c.plane_angle({1, 0, 0}, {0, 0, 0}).error(), index_error::zero_plane);
  EXPECT_EQ(c.zone_angle({0, 0, 0}, {1, 0, 0}).error(), index_error::zero_axis);
  for (const indices bad : {indices{32768, 0, 0}, indices{0, -32769, 1}, indices{1, 1, 65537}}) {
    EXPECT_EQ(c.spacing(bad).error(), index_error::out_of_range);
    EXPECT_EQ(c.plane_angle({1, 0, 0}, bad).error(), index_error::out_of_range);
    EXPECT_EQ(c.zone_angle(bad, {1, 0, 0}).error(), index_error::out_of_range);
  }
  EXPECT_TRUE(c.spacing({-32768, 32767, -32768}));

  const std::vector<indices> planes = {{1, 0, 0}, {2, 1, 0}, {0, 0, 0}, {1, 1, 1}};
  std::vector<double> out(planes.size(), -1);
  const latcalc::span_result r = c.spacing(planes, out);
  EXPECT_EQ(r.error, index_error::zero_plane);
  EXPECT_EQ(r.position, 2u);
  EXPECT_EQ(out[1], *c.spacing(planes[1]));  // written before the error
  EXPECT_EQ(c.spacing(planes, std::span<double>(out).first(3)).error, index_error::size_mismatch);
  const std::vector<indices> two(2, indices{1, 0, 0});
  EXPECT_EQ(c.zone_angle(two, planes, out).error, index_error::size_mismatch);
}

// Spans give the single results bit for bit, a single triple going with
// every triple of the other span.
TEST(PreparedCell, SpansAgreeWithSingleCallsBitForBit) {
  std::mt19937_64 rng(17);
  // Random cells of five systems, and two whose forms can cancel, so that
  // spans meet every path: a thin triclinic cell and a sharp rhombohedral one.
  std::vector<Parameters> list;
  for (const char s : {'1', '4', '5', '6', '7'}) list.push_back(random_parameters(s, rng));
  list.push_back({'7', 5, 6, 7, 40, 50, 90 - 1e-5});
  list.push_back({'5', 4, 4, 4, 1e-4, 1e-4, 1e-4});
  for (const Parameters& x : list) {
    const char s = x.system;
    const cell c = *make(x);
    std::vector<indices> p(500), q(500);
    for (auto& t : p) t = random_indices(rng, 40);
    for (auto& t : q) t = random_indices(rng, 40);
    std::vector<double> d(500), phi(500), rho(500), one(500);
    ASSERT_TRUE(c.spacing(p, d));
    ASSERT_TRUE(c.plane_angle(p, q, phi));
    ASSERT_TRUE(c.zone_angle(p, q, rho));
    ASSERT_TRUE(c.zone_angle(std::span<const indices>(q).first(1), p, one));
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double single[] = {*c.spacing(p[i]), *c.plane_angle(p[i], q[i]), *c.zone_angle(p[i], q[i]),
                               *c.zone_angle(q[0], p[i])};
      const double spanned[] = {d[i], phi[i], rho[i], one[i]};
      EXPECT_EQ(std::memcmp(single, spanned, sizeof single), 0) << s << " " << i;
    }
  }
}

// The prepared cell and the three calculations agree on the cells of the
// calculations' own known values and on random cells; the calculations take
// radians and answer angles in radians.
TEST(PreparedCell, AgreesWithTheThreeCalculations) {
  std::mt19937_64 rng(18);
  for (const char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    for (int n = 0; n < 1000; ++n) {
      const Parameters x = random_parameters(s, rng);
      const cell c = *make(x);
      const indices p = random_indices(rng, 7), q = random_indices(rng, 7);
      const auto [d, phi, rho] = of_the_calculations(x, p, q);
      EXPECT_NEAR(*c.spacing(p), d, 1e-12 * d) << text(x);
      if (s == '5') continue;
      EXPECT_NEAR(*c.plane_angle(p, q), phi, 1e-12 * std::max(phi, 1.0)) << text(x);
      EXPECT_NEAR(*c.zone_angle(p, q), rho, 1e-12 * std::max(rho, 1.0)) << text(x);
    }
  }
}

// Regression: edges far apart (1e-300 and 1e300) or near the ends of the
// double range left the metrics in units of a outside it, and every answer
// was a NaN. Scaling each edge by its own power of two keeps the cell's
// answers those of the same cell with ordinary edges, scaled.
TEST(PreparedCell, EdgesOfAnySize) {
  std::mt19937_64 rng(300);
  std::uniform_int_distribution<int> power(-1000, 1000);
  for (const char s : {'1', '2', '3', '4', '5', '6', '7'}) {
    for (int n = 0; n < 300; ++n) {
      const Parameters x = random_parameters(s, rng);
      const int k = power(rng);
      const bool same = s == '1' || s == '5';  // a is every edge
      const int kb = same || s == '2' || s == '4' ? k : power(rng), kc = same ? k : power(rng);
      Parameters y = x;
      y.a = std::ldexp(x.a, k), y.b = std::ldexp(x.b, kb), y.c = std::ldexp(x.c, kc);
      const cell c = *make(y);
      const indices p = random_indices(rng, 7), q = random_indices(rng, 7);
      const auto [d, phi, rho] = of_the_calculations(y, p, q);
      if (std::isnormal(d)) {
        EXPECT_NEAR(*c.spacing(p), d, 1e-12 * d) << text(y);
      }
      if (kb == k && kc == k) {
        const cell ordinary = *make(x);
        EXPECT_NEAR(*c.spacing(p), std::ldexp(*ordinary.spacing(p), k), 1e-13 * std::ldexp(*ordinary.spacing(p), k));
        EXPECT_NEAR(*c.zone_angle(p, q), *ordinary.zone_angle(p, q), 1e-12) << text(y);
      }
      if (s == '5') continue;
      EXPECT_NEAR(*c.plane_angle(p, q), phi, 1e-12 * std::max(phi, 1.0)) << text(y);
      EXPECT_NEAR(*c.zone_angle(p, q), rho, 1e-12 * std::max(rho, 1.0)) << text(y);
    }
  }
  // Cells near their limits, every edge scaled by one power of two: the
  // answers of the same cell with ordinary edges, scaled, at both doors.
  const auto expect_near = [](double got, double truth, const std::string& what) {
    EXPECT_NEAR(got, truth, 1e-12 * std::fabs(truth)) << what;
  };
  for (int n = 0; n < 2000; ++n) {
    const Parameters x = near_limit_parameters(n, rng);
    if (x.system == 0) continue;
    const int k = power(rng);
    Parameters y = x;
    y.a = std::ldexp(x.a, k), y.b = std::ldexp(x.b, k), y.c = std::ldexp(x.c, k);
    const cell c = *make(y), ordinary = *make(x);
    const indices p = random_indices(rng, 7), q = random_indices(rng, 7);
    const std::string what = text(y) + show(p) + show(q);
    expect_near(*c.spacing(p), std::ldexp(*ordinary.spacing(p), k), what);
    expect_near(*c.plane_angle(p, q), *ordinary.plane_angle(p, q), what);
    expect_near(*c.zone_angle(p, q), *ordinary.zone_angle(p, q), what);
    const Answers scaled = of_the_calculations(y, p, q), unscaled = of_the_calculations(x, p, q);
    if (!std::isnormal(scaled.d)) continue;
    expect_near(scaled.d, std::ldexp(unscaled.d, k), "spacing " + what);
    expect_near(scaled.phi, unscaled.phi, "planar_angle " + what);
    expect_near(scaled.rho, unscaled.rho, "zonal_angle " + what);
  }
  const cell wide = *cell::orthorhombic(1e-300, 1, 1e300);
  EXPECT_DOUBLE_EQ(*wide.spacing({1, 1, 1}), 1e-300);
  EXPECT_DOUBLE_EQ(*wide.zone_angle({1, 1, 0}, {0, 1, 0}), latcalc::degrees_from_radians(1e-300));
  // A span gives what single calls give, here too.
  const std::vector<indices> planes = {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {32767, 1, 1}};
  std::vector<double> out(planes.size());
  ASSERT_EQ(wide.spacing(planes, out).error, index_error::none);
  for (std::size_t i = 0; i < planes.size(); ++i) EXPECT_EQ(out[i], *wide.spacing(planes[i])) << i;
}

TEST(PreparedCell, PropertiesAndVersion) {
  const cell c = *cell::rhombohedral(5, 60);
  EXPECT_EQ(c.system(), latcalc::rhombohedral);
  EXPECT_EQ(c.b(), 5);
  EXPECT_EQ(c.gamma(), 60);
  EXPECT_STREQ(latcalc::version(), LATCALC_VERSION);
}

}  // namespace

// Reflection lists enumerate the sphere alone: they hold what a search of
// the whole box of indices finds, for a thin cell and every centring.
TEST(PreparedCell, ReflectionsAreThoseOfTheWholeBox) {
  const cell thin = *cell::triclinic(1.5, 2.0, 40.0, 88.0, 95.0, 91.0);
  const double d_min = 1.1;
  for (const latcalc::centring lattice : {latcalc::centring::P, latcalc::centring::C, latcalc::centring::F}) {
    std::size_t found = 0;
    for (int h = -3; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = -40; l <= 40; ++l) {
          const auto d = thin.spacing({h, k, l});
          if (d && *d >= d_min && latcalc::allowed(lattice, {h, k, l})) ++found;
        }
    const auto list = thin.reflections(d_min, lattice);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), found);
    for (std::size_t i = 1; i < list->size(); ++i) EXPECT_GE((*list)[i - 1].d, (*list)[i].d);
    EXPECT_EQ(thin.reflections(d_min, lattice, true)->size(), found / 2);
  }
  EXPECT_EQ(thin.reflections(1e-3).error(), index_error::too_many);
  // Regression: a cell of large edges, whose metric tensor leaves the double
  // range, was refused as too many; its list is that of the same cell scaled.
  const auto large = cell::triclinic(1.5e200, 2e200, 40e200, 88.0, 95.0, 91.0)->reflections(d_min * 1e200);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->size(), thin.reflections(d_min)->size());
  EXPECT_EQ(thin.reflections(-1).error(), index_error::bad_resolution);
}

// The reciprocal of the reciprocal cell is the cell; and three brace-enclosed
// indices are a triple, not four indices.
TEST(PreparedCell, ReciprocalOfTheReciprocal) {
  for (const cell& c :
       {*cell::triclinic(8.16, 12.87, 14.17, 93.6, 116.3, 89.6), *cell::monoclinic(5.7, 15.2, 6.5, 118.4),
        *cell::rhombohedral(5.43, 55.3), *cell::cubic(1e-200)}) {
    const cell again = c.reciprocal()->reciprocal().value();
    EXPECT_EQ(again.system(), c.system());
    for (const double ratio :
         {again.a() / c.a(), again.c() / c.c(), again.beta() / c.beta(), again.alpha() / c.alpha()})
      EXPECT_NEAR(ratio, 1, 1e-14);
  }
  const cell hexagonal = *cell::hexagonal(4.913, 5.405);
  EXPECT_EQ(hexagonal.spacing({1, 1, 0}).value(), hexagonal.spacing(latcalc::four_indices{1, 1, -2, 0}).value());
  EXPECT_EQ(hexagonal.spacing(latcalc::four_indices{1, 1, 1, 0}).error(), index_error::third_index);
  EXPECT_EQ(cell::cubic(4)->spacing(latcalc::four_indices{1, 1, -2, 0}).error(), index_error::not_hexagonal);
  EXPECT_EQ(cell::cubic(1e-200)->d_star_sq({1, 0, 0}).error(), index_error::overflow);
}

// Answers at the edges of each question, as a user meets them.
TEST(PreparedCell, AnswersAtTheEdgesOfEachQuestion) {
  using latcalc::cell;
  using latcalc::centring;
  using latcalc::index_error;
  // lambda = 2d exactly reflects straight back.
  EXPECT_EQ(cell::cubic(7).value().two_theta({1, 0, 0}, 14).value(), 180);
  EXPECT_EQ(cell::cubic(7).value().two_theta({1, 0, 0}, std::nextafter(14.0, 15.0)).error(), index_error::unreachable);
  // A reflection on the sphere is in the list: d = b / 7 = 1.
  const auto on_sphere = cell::monoclinic(2, 7, 3, 100).value().reflections(1.0).value();
  EXPECT_TRUE(std::any_of(on_sphere.begin(), on_sphere.end(),
                          [](const latcalc::reflection& r) { return r.hkl.h == 0 && r.hkl.k == 7 && r.hkl.l == 0; }));
  // A list that needs indices beyond the range is refused whole, never cut.
  EXPECT_EQ(cell::orthorhombic(1000, 0.001, 0.001).value().reflections(0.01).error(), index_error::out_of_range);
  EXPECT_EQ(cell::orthorhombic(1000, 0.001, 0.001).value().powder_lines(0.01).error(), index_error::out_of_range);
  // R belongs to hexagonal axes.
  EXPECT_EQ(cell::cubic(4).value().reflections(2, centring::R).error(), index_error::not_hexagonal);
  EXPECT_EQ(cell::rhombohedral(6.375, 46.08).value().powder_lines(3, centring::R).error(), index_error::not_hexagonal);
  EXPECT_EQ(cell::rhombohedral(6.375, 46.08).value().powder_lines(3).value().size(), 4u);
  // Beyond the longest edge the list is empty, at any d_min.
  for (const double d_min : {5.0, 1e154, 1e155, 1e308})
    EXPECT_TRUE(cell::cubic(4).value().powder_lines(d_min)->empty());
  // The largest spacing is the largest double, not inf.
  const auto widest = cell::orthorhombic(1.6154909522840594e+90, 1.7976931348623157e+308, 4.457269649816158e+289);
  EXPECT_EQ(widest.value().spacing({0, 1, 0}).value(), std::numeric_limits<double>::max());
  // Perpendicular exactly, in a wide cell as in any.
  EXPECT_EQ(cell::cubic(4.635553498374727e+73).value().plane_angle({-5010, -2306, 4436}, {36, -134, -29}).value(), 90);
  // Wavelengths at the ends of the range: the value, or the error that says why.
  EXPECT_EQ(latcalc::xray_wavelength(1e-308).error(), index_error::overflow);
  EXPECT_NEAR(latcalc::electron_wavelength(1e200).value() / 1.2398419843320026e-199, 1, 1e-12);  // hc / eU
  EXPECT_TRUE(std::isfinite(latcalc::electron_wavelength(1e-300).value()));
}

// Rhombohedral cells just inside the rule, alpha of 1e-12 degrees: their
// forms cancel in all but v^2 of the versine, and are formed in v itself.
// Against 200-bit values of the same parameters.
TEST(PreparedCell, RhombohedralCellsNearTheirLimit) {
  using latcalc::cell;
  const cell thin = cell::rhombohedral(0.69, 9.891484888343484e-13).value();
  EXPECT_NEAR(thin.spacing({-6, -6, -6}).value(), 0.11499999999999999111821580299303520156, 1e-12 * 0.115);
  EXPECT_NEAR(thin.d_star_sq({-6, -6, -6}).value(), 1 / (0.115 * 0.115), 1e-12 / (0.115 * 0.115));
  const cell other = cell::rhombohedral(2.7282380786396483, 1.4114479644740314e-12).value();
  EXPECT_NEAR(other.zone_angle({-2, 4, -2}, {-6, 5, 1}).value(), 38.948275564627083043108602446600541829, 1e-10);
  // The design function, through the same forms.
  const double alpha = 9.891484888343484e-13 * std::numbers::pi / 180;
  EXPECT_NEAR(latcalc::spacing(0.69, 0.69, 0.69, alpha, alpha, alpha, -6, -6, -6, latcalc::rhombohedral), 0.115,
              1e-12 * 0.115);
}

// Planes that the lattice's holohedry makes equivalent have spacings equal to
// the bit, on every path (the forms in double, the general forms of edges far
// apart or a sharp rhombohedral cell, the kernels of spans), so that a list
// orders them by their indices alone.
TEST(PreparedCell, EquivalentPlanesHaveEqualSpacingsToTheBit) {
  using op = indices (*)(const indices&);
  const op swap_hk = [](const indices& t) { return indices{t.k, t.h, t.l}; };
  const op flip_l = [](const indices& t) { return indices{t.h, t.k, -t.l}; };
  const op invert = [](const indices& t) { return indices{-t.h, -t.k, -t.l}; };
  const op four = [](const indices& t) { return indices{-t.k, t.h, t.l}; };
  const op six = [](const indices& t) { return indices{t.h + t.k, -t.h, t.l}; };
  const op cycle = [](const indices& t) { return indices{t.k, t.l, t.h}; };
  const op flip_h = [](const indices& t) { return indices{-t.h, t.k, t.l}; };
  const op flip_k = [](const indices& t) { return indices{t.h, -t.k, t.l}; };
  struct Case {
    Parameters cell;
    std::vector<op> generators;
  };
  std::mt19937_64 rng(30);
  const std::vector<Case> cases = {
      {random_parameters('1', rng), {cycle, swap_hk, flip_h}},
      {random_parameters('2', rng), {four, swap_hk, flip_l}},
      {random_parameters('4', rng), {six, swap_hk, flip_l}},
      {{'4', 1e-150, 1e-150, 3e150, 90, 90, 120}, {six, swap_hk, flip_l}},
      {random_parameters('5', rng), {cycle, swap_hk, invert}},
      {{'5', 4, 4, 4, 1e-4, 1e-4, 1e-4}, {cycle, swap_hk, invert}},
      {{'1', 1e-200, 1e-200, 1e-200, 90, 90, 90}, {cycle, swap_hk, flip_h}},
      {random_parameters('6', rng), {flip_k, invert}},
      {{'6', 5, 9, 7, 90, 179.9999, 90}, {flip_k, invert}},
      {{'7', 5, 6, 7, 60, 60, 119.99}, {invert}},
  };
  const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (const Case& x : cases) {
    const cell c = *make(x.cell);
    for (int n = 0; n < 200; ++n) {
      // The orbit of a random plane, by closure under the generators.
      std::vector<indices> orbit{random_indices(rng, 30)};
      for (std::size_t i = 0; i < orbit.size(); ++i) {
        for (const op g : x.generators) {
          const indices t = g(orbit[i]);
          if (std::none_of(orbit.begin(), orbit.end(),
                           [&](const indices& u) { return u.h == t.h && u.k == t.k && u.l == t.l; }))
            orbit.push_back(t);
        }
      }
      std::vector<double> spanned(orbit.size());
      ASSERT_TRUE(c.spacing(orbit, spanned));
      const double d = *c.spacing(orbit[0]);
      const double q = *c.d_star_sq(orbit[0]);
      for (std::size_t i = 0; i < orbit.size(); ++i) {
        EXPECT_TRUE(same(*c.spacing(orbit[i]), d) && same(spanned[i], d) && same(*c.d_star_sq(orbit[i]), q))
            << text(x.cell) << " (" << orbit[i].h << " " << orbit[i].k << " " << orbit[i].l << ")";
      }
    }
  }
  // Hexagonal and rhombohedral lists, whose equal spacings came in the order
  // of their last bits: each run of equal d in decreasing indices.
  for (const cell& c : {*cell::hexagonal(3.2094, 5.2108), *cell::rhombohedral(5.4, 55.3)}) {
    const auto list = c.reflections(0.5);
    ASSERT_TRUE(list);
    for (std::size_t i = 1; i < list->size(); ++i) {
      const auto& [p, dp] = (*list)[i - 1];
      const auto& [t, dt] = (*list)[i];
      if (std::fabs(dp - dt) > 1e-12 * dt) continue;
      EXPECT_TRUE(same(dp, dt) && std::tie(p.h, p.k, p.l) > std::tie(t.h, t.k, t.l))
          << c.system() << " (" << p.h << " " << p.k << " " << p.l << ") before (" << t.h << " " << t.k << " " << t.l
          << ")";
    }
  }
}

// Lists of several shells, whose spacings share their leading bits in
// places, in decreasing d to the last bit, then in decreasing indices.
TEST(PreparedCell, LongListsComeInDecreasingSpacingThenIndices) {
  const cell cells[] = {*cell::triclinic(8.16, 12.87, 14.17, 93.6, 116.3, 89.6), *cell::cubic(5.4309)};
  const double d_min[] = {0.2, 0.06};
  for (int n = 0; n < 2; ++n) {
    const auto list = cells[n].reflections(d_min[n]);
    ASSERT_TRUE(list);
    ASSERT_GT(list->size(), 600'000u);  // some shells
    std::size_t near = 0;               // pairs whose spacings agree to 32 bits and no further
    for (std::size_t i = 1; i < list->size(); ++i) {
      const auto& [p, dp] = (*list)[i - 1];
      const auto& [t, dt] = (*list)[i];
      ASSERT_TRUE(dp > dt || (dp == dt && std::tie(p.h, p.k, p.l) > std::tie(t.h, t.k, t.l)))
          << n << " (" << p.h << " " << p.k << " " << p.l << ") before (" << t.h << " " << t.k << " " << t.l << ")";
      near += dp != dt && (std::bit_cast<std::uint64_t>(dp) >> 32) == (std::bit_cast<std::uint64_t>(dt) >> 32);
    }
    if (n == 0) {
      EXPECT_GT(near, 0u);
    }
  }
}
