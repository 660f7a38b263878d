// SPDX-License-Identifier: MIT
// Every printed digit against the double-double reference of reference.h:
// oblique cells as a user types them, the rhombohedral spacing over the whole
// range of alpha, thin triclinic cells, and the angles of wide cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "cell.h"
#include "geometry.h"
#include "reference.h"
#include "runs.h"

namespace {

using reference::dd;

using runs::between;
using runs::printed;
using runs::run;

// Degrees typed with a few decimals, as the double that the reader makes of them.
double typed(std::mt19937_64& rng, double low, double high, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double x = std::round(std::uniform_real_distribution<double>(low, high)(rng) * scale);
  char text[64];
  std::snprintf(text, sizeof text, "%.0fe-%d", x, decimals);
  return std::strtod(text, nullptr);
}

std::string text_of(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// Degrees to radians and back: the double nearest the exact product.
TEST(Digits, AngleConversionsRoundToNearest) {
  std::mt19937_64 rng(180);
  std::uniform_real_distribution<double> any(-720, 720);
  for (int n = 0; n < 100000; ++n) {
    const double x = n % 2 ? any(rng) : std::ldexp(any(rng), -(n % 60));
    const dd exact_radians = reference::radians(x), exact_degrees = reference::degrees(x);
    // The nearest double, or within one unit where the exact value is a hair from halfway.
    EXPECT_LE(std::fabs(latcalc::radians_from_degrees(x) - exact_radians.hi), std::fabs(exact_radians.lo) * 2 + 0.0)
        << x;
    EXPECT_LE(std::fabs(latcalc::degrees_from_radians(x) - exact_degrees.hi), std::fabs(exact_degrees.lo) * 2 + 0.0)
        << x;
  }
}

// Regression: beyond 2^995 the split of the product overflowed, and a typed
// angle of 8e302 degrees became NaN in radians (and in the echo).
TEST(Digits, AngleConversionsOfHugeValues) {
  std::mt19937_64 rng(181);
  std::uniform_real_distribution<double> mantissa(-1.999, 1.999);
  for (int k = 990; k <= 1023; ++k) {
    const double x = std::ldexp(mantissa(rng), k);
    const dd exact_radians = reference::radians(x);
    EXPECT_LE(std::fabs(latcalc::radians_from_degrees(x) - exact_radians.hi), std::fabs(exact_radians.lo) * 2) << x;
    if (k > 1010) continue;  // beyond, the degrees leave the double range
    const dd exact_degrees = reference::degrees(x);
    EXPECT_LE(std::fabs(latcalc::degrees_from_radians(x) - exact_degrees.hi), std::fabs(exact_degrees.lo) * 2) << x;
  }
  EXPECT_DOUBLE_EQ(latcalc::radians_from_degrees(8e302), 8e302 / 180 * std::numbers::pi);
}

// Seeded random cells of the three oblique systems, typed to two or three
// decimals, with indices up to 7: every printed number of every question is
// that of the reference, computed from the typed degrees.
TEST(Digits, ObliqueCellsAsTyped) {
  std::mt19937_64 rng(20261223);
  std::uniform_int_distribution<int> index(-7, 7);
  for (const char system : {'5', '6', '7'}) {
    for (int n = 0; n < 1500; ++n) {
      const double a = typed(rng, 2, 20, 3), b = typed(rng, 2, 20, 3), c = typed(rng, 2, 20, 3);
      double alpha = 90, beta = 90, gamma = 90;
      std::string cell = text_of(a) + " ";
      if (system == '5') {
        alpha = beta = gamma = typed(rng, 1, 119.9, 2 + n % 2);
        cell += text_of(alpha);
      } else if (system == '6') {
        beta = typed(rng, 1, 179, 2 + n % 2);
        cell += text_of(b) + " " + text_of(c) + " " + text_of(beta);
      } else {
        do {
          alpha = typed(rng, 20, 160, 2 + n % 2), beta = typed(rng, 20, 160, 2 + n % 2);
          gamma = typed(rng, 20, 160, 2 + n % 2);
        } while (alpha + beta + gamma > 359 || alpha > beta + gamma - 1 || beta > gamma + alpha - 1 ||
                 gamma > alpha + beta - 1);
        cell += text_of(b) + " " + text_of(c) + " " + text_of(alpha) + " " + text_of(beta) + " " + text_of(gamma);
      }
      const dd A = a, B = system == '5' ? a : b, C = system == '5' ? a : c;
      const auto L = reference::lattice_of(A, B, C, reference::radians(alpha), reference::radians(beta),
                                           reference::radians(gamma));
      long t[6];
      do {
        for (long& x : t) x = index(rng);
      } while ((t[0] == 0 && t[1] == 0 && t[2] == 0) || (t[3] == 0 && t[4] == 0 && t[5] == 0));
      const std::string p = std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
      const std::string q = std::to_string(t[3]) + " " + std::to_string(t[4]) + " " + std::to_string(t[5]);
      const std::string head = std::string(1, system) + " " + cell + " ";

      const runs::Outcome d = run(head + "1 " + p);
      ASSERT_EQ(d.status, 0) << head;
      EXPECT_EQ(between(d.out, "the d spacing is: ", " Angstroms"), printed(reference::spacing(L, t[0], t[1], t[2]).hi))
          << head << p;
      if (system == '5') continue;
      dd phi = reference::angle(reference::plane(L, t[0], t[1], t[2]), reference::plane(L, t[3], t[4], t[5]));
      dd rho = reference::angle(reference::direction(L, t[0], t[1], t[2]), reference::direction(L, t[3], t[4], t[5]));
      // Parallel triples make exactly 0 or pi, where the reference leaves a noise of 1e-32.
      if (t[1] * t[5] == t[2] * t[4] && t[2] * t[3] == t[0] * t[5] && t[0] * t[4] == t[1] * t[3]) {
        phi = rho = t[0] * t[3] + t[1] * t[4] + t[2] * t[5] > 0 ? dd(0.0) : reference::pi;
      }
      for (const auto& [choice, angle] : {std::pair{"2 ", phi}, std::pair{"3 ", rho}}) {
        const runs::Outcome r = run(head + choice + p + " " + q);
        ASSERT_EQ(r.status, 0) << head;
        EXPECT_EQ(between(r.out, " is: ", "radians"), printed(angle.hi)) << head << choice << p << " " << q;
        EXPECT_EQ(between(r.out, " or ", " degrees"), printed(reference::degrees(angle).hi))
            << head << choice << p << " " << q;
      }
    }
  }
}

// Regression: in triclinic needle cells, all three angles 1e-6 to 1e-2
// degrees, the plane angle kept no digits (36.8758 degrees printed for 30).
// Every printed number of every question is that of the reference.
TEST(Digits, NeedleCells) {
  std::mt19937_64 rng(1600);
  std::uniform_int_distribution<int> index(-7, 7);
  std::uniform_real_distribution<double> exponent(-6, -2), spread(1, 1.9);
  const auto check = [](const std::string& head, const std::string& p, const std::string& q, const dd& angle) {
    const runs::Outcome r = run(head + p + " " + q);
    ASSERT_EQ(r.status, 0) << head;
    EXPECT_EQ(between(r.out, " is: ", "radians"), printed(angle.hi)) << head << p << " " << q;
    EXPECT_EQ(between(r.out, " or ", " degrees"), printed(reference::degrees(angle).hi)) << head << p << " " << q;
  };
  for (int n = 0; n < 400; ++n) {
    const double s = std::pow(10.0, exponent(rng));
    const double a = typed(rng, 2, 20, 3), b = typed(rng, 2, 20, 3), c = typed(rng, 2, 20, 3);
    const double alpha = s * spread(rng), beta = s * spread(rng), gamma = s * spread(rng);
    const std::string head = "7 " + text_of(a) + " " + text_of(b) + " " + text_of(c) + " " + text_of(alpha) + " " +
                             text_of(beta) + " " + text_of(gamma) + " ";
    const auto L =
        reference::lattice_of(a, b, c, reference::radians(alpha), reference::radians(beta), reference::radians(gamma));
    long t[6];
    do {
      for (long& x : t) x = index(rng);
    } while ((t[0] == 0 && t[1] == 0 && t[2] == 0) || (t[3] == 0 && t[4] == 0 && t[5] == 0) ||
             (t[1] * t[5] == t[2] * t[4] && t[2] * t[3] == t[0] * t[5] && t[0] * t[4] == t[1] * t[3]));
    const std::string p = std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
    const std::string q = std::to_string(t[3]) + " " + std::to_string(t[4]) + " " + std::to_string(t[5]);
    const runs::Outcome d = run(head + "1 " + p);
    ASSERT_EQ(d.status, 0) << head;
    EXPECT_EQ(between(d.out, "the d spacing is: ", " Angstroms"), printed(reference::spacing(L, t[0], t[1], t[2]).hi))
        << head << p;
    check(head + "2 ", p, q,
          reference::angle(reference::plane(L, t[0], t[1], t[2]), reference::plane(L, t[3], t[4], t[5])));
    check(head + "3 ", p, q,
          reference::angle(reference::direction(L, t[0], t[1], t[2]), reference::direction(L, t[3], t[4], t[5])));
  }
  EXPECT_EQ(between(run("7 1 1 1 1e-5 1e-5 1e-5 2 21 21 28 -23 -28 -18").out, " or ", " degrees"), "30");
}

// The rhombohedral spacing keeps its digits from alpha = 1e-6 degrees up to
// 120 - 1e-9 degrees, planes with h + k + l = 0 included. The reference takes
// alpha as held, so that what is measured is the formula alone.
TEST(Digits, RhombohedralSpacingOverTheWholeRangeOfAlpha) {
  std::mt19937_64 rng(120);
  std::uniform_int_distribution<int> index(-7, 7);
  std::uniform_real_distribution<double> exponent(-9, std::log10(60.0));
  for (int n = 0; n < 20000; ++n) {
    const double offset = std::pow(10.0, exponent(rng));  // from one end, in degrees
    const double degrees = n % 2 == 0 ? std::max(offset, 1e-6) : 120 - offset;
    const double alpha = latcalc::radians_from_degrees(degrees);
    const long h = index(rng), k = index(rng), l = n % 3 == 0 ? -h - k : index(rng);
    if (h == 0 && k == 0 && l == 0) continue;
    const auto L = reference::lattice_of(4.0, 4.0, 4.0, alpha, alpha, alpha);
    const double truth = reference::spacing(L, h, k, l).hi;
    const double d = latcalc::spacing(4, 4, 4, alpha, alpha, alpha, std::int16_t(h), std::int16_t(k), std::int16_t(l),
                                      latcalc::rhombohedral);
    EXPECT_NEAR(d, truth, 1e-13 * truth) << degrees << " (" << h << " " << k << " " << l << ")";
  }
}

// Triclinic cells a margin of 1e-3 to 1e-7 degrees from flat, each way: every
// spacing within 1e-12 of the reference. Regression: the expanded volume
// factor lost up to four digits here.
TEST(Digits, ThinTriclinicCells) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> index(-7, 7);
  std::uniform_real_distribution<double> angle(20, 80), exponent(-7, -3);
  for (int n = 0; n < 20000; ++n) {
    const double x = angle(rng), y = angle(rng), margin = std::pow(10.0, exponent(rng));
    double deg[3] = {x, y, x + y - margin};
    std::swap(deg[2], deg[n % 3]);
    const double alpha = latcalc::radians_from_degrees(deg[0]), beta = latcalc::radians_from_degrees(deg[1]),
                 gamma = latcalc::radians_from_degrees(deg[2]);
    const long h = index(rng), k = index(rng), l = index(rng);
    if (h == 0 && k == 0 && l == 0) continue;
    const auto L = reference::lattice_of(5.0, 6.0, 7.0, alpha, beta, gamma);
    const double truth = reference::spacing(L, h, k, l).hi;
    const double d = latcalc::spacing(5, 6, 7, alpha, beta, gamma, std::int16_t(h), std::int16_t(k), std::int16_t(l),
                                      latcalc::triclinic);
    EXPECT_NEAR(d, truth, 1e-12 * truth) << deg[0] << " " << deg[1] << " " << deg[2] << " (" << h << " " << k << " "
                                         << l << ")";
  }
}

}  // namespace

// Cells whose edges lie far beyond the range of the Cartesian reference's
// squares: each vector is taken to its own power of two first, which leaves
// its direction, and so the angle, as it is. Pairs of planes and of zone
// axes of every kind, those with an index 0 where the edges make it the
// least component among them, and near parallel (the planes (0 k l) of the
// cell whose c* is 1e8 times b*). Pairs nearer parallel than 1e-18 radians are
// left out: the reference holds each component to 1e-32 of the vector's
// largest, and so an angle to 1e-32 radians.
namespace {

struct triclinic_cell {
  double a, b, c, alpha, beta, gamma;  // degrees
};
latcalc::cell prepared(const triclinic_cell& w) {
  return *latcalc::cell::triclinic(w.a, w.b, w.c, w.alpha, w.beta, w.gamma);
}
reference::lattice lattice_of(const triclinic_cell& w) {
  return reference::lattice_of(w.a, w.b, w.c, reference::radians(w.alpha), reference::radians(w.beta),
                               reference::radians(w.gamma));
}

}  // namespace

TEST(Digits, WideCellAngles) {
  using reference::vec;
  const auto scaled = [](const vec& p) {
    const int e = std::max({std::ilogb(p.x.hi), std::ilogb(p.y.hi), std::ilogb(p.z.hi)});
    const auto down = [e](const dd& x) { return dd(std::ldexp(x.hi, -e), std::ldexp(x.lo, -e)); };
    return vec{down(p.x), down(p.y), down(p.z)};
  };
  const triclinic_cell cells[] = {{1e-300, 1e300, 1, 80, 85, 95},
                                  {1e250, 1e-250, 1e-20, 70, 100, 110},
                                  {1, 1e12, 1e-12, 100, 95, 105},
                                  {1e-300, 1, 1e-8, 80, 85, 95},
                                  {1e-140, 3e-140, 1e60, 80, 100, 105}};
  std::mt19937_64 rng(29);
  std::uniform_int_distribution<int> index(-9, 9);
  for (const triclinic_cell& w : cells) {
    const latcalc::cell x = prepared(w);
    const auto L = lattice_of(w);
    int compared = 0;
    for (int n = 0; n < 20000; ++n) {
      long t[6];
      for (long& i : t) i = index(rng);
      // Often an index 0, in one triple or both.
      if (n % 2 == 0) t[n % 3] = 0;
      if (n % 4 == 0) t[3 + n / 4 % 3] = 0;
      if ((t[0] == 0 && t[1] == 0 && t[2] == 0) || (t[3] == 0 && t[4] == 0 && t[5] == 0)) continue;
      const latcalc::indices p{int(t[0]), int(t[1]), int(t[2])}, q{int(t[3]), int(t[4]), int(t[5])};
      const dd phi = reference::angle(scaled(reference::plane(L, t[0], t[1], t[2])),
                                      scaled(reference::plane(L, t[3], t[4], t[5])));
      const dd rho = reference::angle(scaled(reference::direction(L, t[0], t[1], t[2])),
                                      scaled(reference::direction(L, t[3], t[4], t[5])));
      for (const auto& [angle, ours] : {std::pair{phi, x.plane_angle(p, q)}, std::pair{rho, x.zone_angle(p, q)}}) {
        if (angle.hi < 1e-18 || reference::pi.hi - angle.hi < 1e-18) continue;
        const double truth = reference::degrees(angle).hi;
        ASSERT_TRUE(ours.has_value());
        EXPECT_NEAR(*ours, truth, 1e-12 * truth) << w.a << " " << w.b << " " << w.c << " (" << t[0] << " " << t[1]
                                                 << " " << t[2] << ") (" << t[3] << " " << t[4] << " " << t[5] << ")";
        ++compared;
      }
    }
    EXPECT_GT(compared, 5000);
  }
}

// The angles of thin and needle cells, whose forms cancel by 10^2 to 10^7:
// planes and zone axes with indices up to 30, most within a few degrees of
// parallel, and those the forms' bounds leave for the cell's basis.
TEST(Digits, ThinCellAngles) {
  const triclinic_cell cells[] = {{5, 6, 7, 60, 60, 119.99},
                                  {5, 6, 7, 60, 60, 120 - 1e-5},
                                  {5, 6, 7, 40, 50, 90 - 1e-5},
                                  {3, 4, 5, 1e-5, 1.5e-5, 2e-5},
                                  {4, 9, 6, 35, 75, 110 - 1e-3}};
  std::mt19937_64 rng(31);
  std::uniform_int_distribution<int> index(-30, 30);
  for (const triclinic_cell& w : cells) {
    const latcalc::cell x = prepared(w);
    const auto L = lattice_of(w);
    for (int n = 0; n < 20000; ++n) {
      long t[6];
      for (long& i : t) i = index(rng);
      if ((t[0] == 0 && t[1] == 0 && t[2] == 0) || (t[3] == 0 && t[4] == 0 && t[5] == 0)) continue;
      const latcalc::indices p{int(t[0]), int(t[1]), int(t[2])}, q{int(t[3]), int(t[4]), int(t[5])};
      const dd phi = reference::angle(reference::plane(L, t[0], t[1], t[2]), reference::plane(L, t[3], t[4], t[5]));
      const dd rho =
          reference::angle(reference::direction(L, t[0], t[1], t[2]), reference::direction(L, t[3], t[4], t[5]));
      for (const auto& [angle, ours] : {std::pair{phi, x.plane_angle(p, q)}, std::pair{rho, x.zone_angle(p, q)}}) {
        const double truth = reference::degrees(angle).hi;
        ASSERT_TRUE(ours.has_value());
        EXPECT_NEAR(*ours, truth, std::min(1e-10, 1e-12 * truth))
            << w.gamma << " (" << t[0] << " " << t[1] << " " << t[2] << ") (" << t[3] << " " << t[4] << " " << t[5]
            << ")";
      }
    }
  }
}
