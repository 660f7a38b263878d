// SPDX-License-Identifier: MIT
// The library's inverse cosine, in radians and in degrees, and arctangent
// against a reference of more digits, over their whole domain: uniform
// samples, and samples crowded where the reductions meet (|x| = 1/2,
// t = tan(pi/8), |y| = |x|) and near the ends.
#include "inverse_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

using latcalc::detail::arccos;
using latcalc::detail::arccos_in_degrees;
using latcalc::detail::arctan2;
using latcalc::detail::arctan2_in_degrees;

// Where long double has no more digits than double (32-bit Arm), the
// reference is the C library's, itself within a unit of the last place.
constexpr bool wide_reference = std::numeric_limits<long double>::digits >= 64;
constexpr double reference_slack = wide_reference ? 0 : 2;

// |got - want| / |want| in units of 2^-53.
double relative_error(double got, long double want) {
  if (want == 0) return got == 0 ? 0 : std::numeric_limits<double>::infinity();
  return double(std::fabs((static_cast<long double>(got) - want) / want) * 0x1p53L);
}

long double reference_acos(double x) {
  if constexpr (wide_reference) return std::acos(static_cast<long double>(x));
  return std::acos(x);
}
long double reference_atan2(double y, double x) {
  if constexpr (wide_reference) return std::atan2(static_cast<long double>(y), static_cast<long double>(x));
  return std::atan2(y, x);
}

long double degrees_per_radian() { return 180 / std::numbers::pi_v<long double>; }

// Near a point: a value within 2^-k of it, for k up to 52.
double near(std::mt19937_64& rng, double at) {
  std::uniform_real_distribution<double> u(-1, 1);
  return at + std::ldexp(u(rng), -int(rng() % 53));
}

// In radians and in degrees, each against the reference in its unit.
TEST(InverseTrig, ArccosKeepsItsBoundOverTheWholeDomain) {
  std::mt19937_64 rng(53);
  std::uniform_real_distribution<double> u(-1, 1);
  double worst = 0;
  double worst_in_degrees = 0;
  for (int i = 0; i < 400000; ++i) {
    const double points[] = {u(rng), 0.5, -0.5, 1, -1, 0};
    double x = i % 2 ? u(rng) : near(rng, points[rng() % 6]);
    x = std::fmax(-1.0, std::fmin(1.0, x));
    worst = std::fmax(worst, relative_error(arccos(x), reference_acos(x)));
    worst_in_degrees =
        std::fmax(worst_in_degrees, relative_error(arccos_in_degrees(x), reference_acos(x) * degrees_per_radian()));
  }
  EXPECT_LE(worst, 3 + reference_slack);
  EXPECT_LE(worst_in_degrees, 3 + reference_slack);
  const struct {
    double x, radians, degrees;
  } ends[] = {{1, 0, 0}, {-1, std::numbers::pi, 180}, {0, std::numbers::pi / 2, 90}, {-0.0, std::numbers::pi / 2, 90}};
  for (const auto& e : ends) {
    EXPECT_EQ(arccos(e.x), e.radians) << e.x;
    EXPECT_EQ(arccos_in_degrees(e.x), e.degrees) << e.x;
  }
}

TEST(InverseTrig, Arctan2KeepsItsBoundInEveryOctantAndScale) {
  std::mt19937_64 rng(54);
  std::uniform_real_distribution<double> u(-1, 1);
  const double ratios[] = {0, 1, std::tan(std::numbers::pi / 8), 1 / std::tan(std::numbers::pi / 8)};
  double worst = 0;
  double worst_in_degrees = 0;
  for (int i = 0; i < 400000; ++i) {
    const double x = u(rng);
    double y = i % 2 ? u(rng) : x * near(rng, ratios[rng() % 4]) * (rng() % 2 ? 1 : -1);
    const int scale = int(rng() % 1200) - 600;
    const double ys = std::ldexp(y, scale), xs = std::ldexp(x, scale);
    if (!std::isnormal(ys) || !std::isnormal(xs)) continue;
    worst = std::fmax(worst, relative_error(arctan2(ys, xs), reference_atan2(ys, xs)));
    worst_in_degrees = std::fmax(
        worst_in_degrees, relative_error(arctan2_in_degrees(ys, xs), reference_atan2(ys, xs) * degrees_per_radian()));
  }
  EXPECT_LE(worst, 8 + reference_slack);
  EXPECT_LE(worst_in_degrees, 8 + reference_slack);
}

TEST(InverseTrig, Arctan2OfZerosAndAxesIsExact) {
  const double pi = std::numbers::pi;
  const struct {
    double y, x, want, degrees;
  } cases[] = {{0.0, 1, 0, 0},     {-0.0, 1, -0.0, -0.0},    {0.0, -1, pi, 180},      {-0.0, -1, -pi, -180},
               {0.0, 0.0, 0, 0},   {0.0, -0.0, pi, 180},     {1, 0, pi / 2, 90},      {-1, 0, -pi / 2, -90},
               {3, 3, pi / 4, 45}, {2, -2, 3 * pi / 4, 135}, {-0.0, -0.0, -pi, -180}, {-5, -5, -3 * pi / 4, -135}};
  for (const auto& c : cases) {
    const double got = arctan2(c.y, c.x);
    EXPECT_EQ(got, c.want) << c.y << ", " << c.x;
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.y << ", " << c.x;
    const double degrees = arctan2_in_degrees(c.y, c.x);
    EXPECT_EQ(degrees, c.degrees) << c.y << ", " << c.x;
    EXPECT_EQ(std::signbit(degrees), std::signbit(c.degrees)) << c.y << ", " << c.x;
  }
}

}  // namespace
