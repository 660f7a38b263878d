// SPDX-License-Identifier: MIT
// The shape of a cell from its angles, in degrees or in radians.
#include "cell_shape.h"

#include <cstddef>
#include <initializer_list>

#include "double_double.h"
#include "geometry.h"

namespace latcalc::detail {
namespace {

// sin, cos and 1 - cos of an angle, the last as 2 sin^2(x/2), which keeps its
// digits however small the angle.
struct trigonometry {
  dd sin, cos, versine;
};

// A free angle from sin and cos of its half (sin = 2 s c, cos = 1 - 2 s^2),
// a fixed one exactly.
trigonometry trigonometry_of(setting s, const sine_cosine_dd& half) {
  if (s == setting::right_angle) return {{1, 0}, {0, 0}, {1, 0}};
  if (s == setting::third_of_turn) return {sin_third_of_turn_dd, {-0.5, 0}, {1.5, 0}};
  const dd versine = dd{2, 0} * half.sin * half.sin;
  return {dd{2, 0} * half.sin * half.cos, dd{1, 0} - versine, versine};
}

// Of a margin m, whichever of m / 2 and a half turn less m / 2 is the
// smaller, whose sine is sin(m / 2) with the digits of the margin. For the
// sum of the angles, sin(sum / 2) = sin(turn / 2).
dd half_margin(const dd& m, angle_unit unit) {
  const dd half{m.hi / 2, m.lo / 2};
  const angle_measures& turns = turns_in(unit);
  return half.hi > turns.quarter_turn.hi ? turns.half_turn - half : half;
}

// cos(x) cos(y) - cos(z) in versines: v_z - v_x - v_y + v_x v_y, whose terms
// are as small as the versines where all three angles are small.
dd reciprocal_factor(const trigonometry& x, const trigonometry& y, const trigonometry& z) {
  return z.versine - x.versine - y.versine + x.versine * y.versine;
}

}  // namespace

angle_margins margins_of(double alpha, double beta, double gamma, angle_unit unit) {
  const dd sum = dd{alpha, 0} + beta + gamma;
  return {sum, turns_in(unit).full_turn - sum, dd{beta, 0} + gamma - alpha, dd{gamma, 0} + alpha - beta,
          dd{alpha, 0} + beta - gamma};
}

cell_shape shape_of(char system, double alpha, double beta, double gamma, angle_unit unit) {
  const system_parameters& p = *parameters_of(system);
  const auto as_given = [](setting s) { return s == setting::as_alpha ? setting::free : s; };
  if (p.beta == setting::as_alpha) beta = alpha;
  if (p.gamma == setting::as_alpha) gamma = alpha;
  const setting settings[3] = {p.alpha, as_given(p.beta), as_given(p.gamma)};
  const double given[3] = {alpha, beta, gamma};
  // The halves of the free angles (each value once) and, with a free
  // alpha, of the margins, whose sines and cosines are taken together.
  dd halves[7];
  std::size_t n = 0;
  std::size_t at[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (settings[i] != setting::free) continue;
    at[i] = n;
    for (int j = 0; j < i; ++j)
      if (settings[j] == setting::free && given[j] == given[i]) at[i] = at[j];
    if (at[i] == n) halves[n++] = {given[i] / 2, 0};  // exact
  }
  const std::size_t margins = n;
  if (p.alpha == setting::free) {
    const angle_margins m = margins_of(alpha, beta, gamma, unit);
    for (const dd& x : {m.sum, m.alpha, m.beta, m.gamma}) halves[n++] = half_margin(x, unit);
  }
  sine_cosine_dd t[7]{};
  sin_cos(halves, n, unit, t);
  const trigonometry ta = trigonometry_of(settings[0], t[at[0]]);
  const trigonometry tb = trigonometry_of(settings[1], t[at[1]]);
  const trigonometry tg = trigonometry_of(settings[2], t[at[2]]);
  // With a free alpha every angle may be free: the product form of the
  // margins. Otherwise two right angles leave sin^2 of the third.
  dd W = tb.sin * tb.sin * (tg.sin * tg.sin);
  if (p.alpha == setting::free) {
    W = dd{4, 0} * t[margins].sin * t[margins + 1].sin * t[margins + 2].sin * t[margins + 3].sin;
  }
  const bool equal_angles = p.beta == setting::as_alpha && p.gamma == setting::as_alpha;
  return {{tg.cos, tb.cos, ta.cos},
          {{ta.sin * ta.sin, tb.sin * tb.sin, tg.sin * tg.sin, reciprocal_factor(ta, tb, tg),
            reciprocal_factor(tg, ta, tb), reciprocal_factor(tb, tg, ta)}},
          W,
          equal_angles,
          ta.versine};
}

}  // namespace latcalc::detail
