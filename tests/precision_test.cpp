// SPDX-License-Identifier: MIT
// Angles between nearly parallel planes and zone axes, up to the index limit,
// against the double-double reference of reference.h: in Cartesian
// coordinates, with the basis and its reciprocal, the angle is
// atan2(|x × y|, x . y). In the cubic cell the reference is exact in integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "cells.h"
#include "geometry.h"
#include "reference.h"

namespace {

using cells::Cell;
using cells::Triple;
using reference::dd;
using std::numbers::pi;

// The cell a system's formulas describe: its fixed angles are exact.
reference::lattice lattice_of(const Cell& x, char system) {
  const dd right = reference::half_pi;
  const dd third_of_turn = reference::pi * 2.0 / 3.0;
  dd alpha = right, beta = right, gamma = right;
  if (system == '4') gamma = third_of_turn;
  if (system == '6') beta = x.beta;
  if (system == '7') alpha = x.alpha, beta = x.beta, gamma = x.gamma;
  return reference::lattice_of(x.a, x.b, x.c, alpha, beta, gamma);
}

double reference_phi(const Cell& x, Triple p, Triple q, char system) {
  const auto L = lattice_of(x, system);
  return reference::angle(reference::plane(L, p.h, p.k, p.l), reference::plane(L, q.h, q.k, q.l)).hi;
}

double reference_rho(const Cell& x, Triple u, Triple v, char system) {
  const auto L = lattice_of(x, system);
  return reference::angle(reference::direction(L, u.h, u.k, u.l), reference::direction(L, v.h, v.k, v.l)).hi;
}

// Cubic: cos = M / sqrt(Q1 Q2) and sin = |p × q| / sqrt(Q1 Q2), all integers;
// each square of a cross product is exact as a double-double.
double exact_cubic(Triple p, Triple q) {
  const std::int64_t M = std::int64_t(p.h) * q.h + std::int64_t(p.k) * q.k + std::int64_t(p.l) * q.l;
  const double n1 = double(std::int64_t(p.k) * q.l - std::int64_t(p.l) * q.k);
  const double n2 = double(std::int64_t(p.l) * q.h - std::int64_t(p.h) * q.l);
  const double n3 = double(std::int64_t(p.h) * q.k - std::int64_t(p.k) * q.h);
  const dd n = reference::two_prod(n1, n1) + reference::two_prod(n2, n2) + reference::two_prod(n3, n3);
  return reference::atan2(reference::sqrt(n), dd(double(M))).hi;
}

std::int16_t clamp16(long v) { return std::int16_t(std::clamp(v, -32768L, 32767L)); }

// A triple anywhere in the index range, and one a step or two away from it
// (or from its opposite), so that the two are a hair from parallel.
std::pair<Triple, Triple> nearly_parallel_pair(std::mt19937_64& rng) {
  std::uniform_int_distribution<long> index(-32768, 32767), step(-2, 2), scale(0, 4);
  const long limit = 32767 >> scale(rng) * 3;
  const Triple p{clamp16(index(rng) % (limit + 1)), clamp16(index(rng) % (limit + 1)),
                 clamp16(index(rng) % (limit + 1))};
  const int sign = step(rng) < 0 ? -1 : 1;
  Triple q{clamp16(sign * (p.h + step(rng))), clamp16(sign * (p.k + step(rng))), clamp16(sign * (p.l + step(rng)))};
  return {p, q};
}

// Six right significant digits, with a margin of a thousand; parallel triples
// leave the reference a noise of some 1e-35 where the truth is 0.
void expect_digits(double ours, double truth, const char* what, char system, Triple p, Triple q) {
  EXPECT_NEAR(ours, truth, 5e-10 * truth + 1e-30) << what << " system " << system << ": (" << p.h << " " << p.k << " "
                                                  << p.l << ") (" << q.h << " " << q.k << " " << q.l << ")";
}

// Regression: the inverse cosine of M / sqrt(Q1 Q2) gave 0 for these planes,
// and 5.37269e-08 for 5.559261e-08. Here p × q = (0 0 -1), so tan(phi) = 1 / M
// with M = 32767 32766 + 32766 32765.
TEST(NearlyParallel, CubicPlanesNearTheIndexLimit) {
  const Cell any{4, 4, 4, pi / 2, pi / 2, pi / 2};
  const double phi = latcalc::planar_angle(4, 4, 4, 0, 0, 0, 32767, 32766, 0, 32766, 32765, 0, '1');
  EXPECT_DOUBLE_EQ(phi, 1 / 2147221512.0);
  EXPECT_NEAR(latcalc::planar_angle(4, 4, 4, 0, 0, 0, 3000, 2999, 0, 2999, 2998, 0, '1'), 5.559261e-08, 1e-14);
  EXPECT_DOUBLE_EQ(phi, reference_phi(any, {32767, 32766, 0}, {32766, 32765, 0}, '3'));
}

TEST(NearlyParallel, EverySystemToSixDigits) {
  std::mt19937_64 rng(1729);
  for (char s : cells::systems) {
    if (s == '5') continue;
    for (int n = 0; n < 3000; ++n) {
      const Cell x = cells::random_cell(s, rng);
      const auto [p, q] = nearly_parallel_pair(rng);
      if ((p.h == 0 && p.k == 0 && p.l == 0) || (q.h == 0 && q.k == 0 && q.l == 0)) continue;
      const double phi =
          latcalc::planar_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, s);
      const double rho = latcalc::zonal_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, s);
      if (s == '1') {
        expect_digits(phi, exact_cubic(p, q), "planes", s, p, q);
        expect_digits(rho, exact_cubic(p, q), "zones", s, p, q);
      } else {
        expect_digits(phi, reference_phi(x, p, q, s), "planes", s, p, q);
        expect_digits(rho, reference_rho(x, p, q, s), "zones", s, p, q);
      }
    }
  }
}

// Just outside the near-parallel band the inverse cosine serves; there too
// every digit holds, with indices up to the limit.
TEST(NearlyParallel, AnglesOfAFewDegreesWithLargeIndices) {
  std::mt19937_64 rng(4);
  std::uniform_int_distribution<int> index(-32768, 32767), step(-900, 900);
  for (char s : cells::systems) {
    if (s == '5') continue;
    for (int n = 0; n < 3000; ++n) {
      const Cell x = cells::random_cell(s, rng);
      const Triple p{std::int16_t(index(rng)), std::int16_t(index(rng)), std::int16_t(index(rng))};
      const Triple q{clamp16(p.h + step(rng)), clamp16(p.k + step(rng)), clamp16(p.l + step(rng))};
      const double phi =
          latcalc::planar_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, s);
      const double rho = latcalc::zonal_angle(x.a, x.b, x.c, x.alpha, x.beta, x.gamma, p.h, p.k, p.l, q.h, q.k, q.l, s);
      expect_digits(phi, s == '1' ? exact_cubic(p, q) : reference_phi(x, p, q, s), "planes", s, p, q);
      expect_digits(rho, s == '1' ? exact_cubic(p, q) : reference_rho(x, p, q, s), "zones", s, p, q);
    }
  }
}

}  // namespace
