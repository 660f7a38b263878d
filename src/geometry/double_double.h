// SPDX-License-Identifier: MIT
// Double-double arithmetic: numbers as the unevaluated sum hi + lo of two
// doubles, about 106 significant bits from double operations alone, so that
// the same bits come out on every machine (Dekker 1971; Shewchuk 1997 for the
// sums); and sin and cos to that precision.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace latcalc::detail {

struct dd {
  double hi, lo;
};

// a + b exactly, whatever their magnitudes.
inline dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// x split into two halves of 26 bits whose products are exact (Veltkamp),
// for |x| below 2^996.
inline dd split(double x) {
  const double t = x * 134217729.0;  // 2^27 + 1
  const double high = t - (t - x);
  return {high, x - high};
}

// x y exactly (Dekker), for |x| and |y| below 2^995.
inline dd split_product(double x, double y) {
  const double p = x * y;
  const dd xs = split(x);
  const dd ys = split(y);
  return {p, ((xs.hi * ys.hi - p) + xs.hi * ys.lo + xs.lo * ys.hi) + xs.lo * ys.lo};
}
// x y exactly: no fused multiply-add, which is a library call where the
// hardware has none, but where the split of a factor would overflow (2^996
// and beyond). Both are exact, so both give the same bits.
inline dd two_prod(double x, double y) {
  if (!(std::fabs(x) < 0x1p995 && std::fabs(y) < 0x1p995)) return {x * y, std::fma(x, y, -(x * y))};
  return split_product(x, y);
}

inline dd operator+(dd x, double y) {
  const dd s = two_sum(x.hi, y);
  return two_sum(s.hi, s.lo + x.lo);
}
inline dd operator-(dd x, double y) { return x + -y; }
// x y from the exact product p of x.hi and y.
inline dd times(dd x, double y, dd p) { return two_sum(p.hi, p.lo + x.lo * y); }
inline dd operator*(dd x, double y) { return times(x, y, two_prod(x.hi, y)); }
inline dd operator+(dd x, dd y) {
  const dd s = two_sum(x.hi, y.hi);
  return two_sum(s.hi, s.lo + (x.lo + y.lo));
}
inline dd operator-(dd x) { return {-x.hi, -x.lo}; }
inline dd operator-(dd x, dd y) { return x + -y; }
inline dd times(dd x, dd y, dd p) { return two_sum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi)); }
inline dd operator*(dd x, dd y) { return times(x, y, two_prod(x.hi, y.hi)); }
// The same by the split alone, for leading parts below 2^995, where they
// are two_prod's bits, and where a loop over many takes no branch.
inline dd split_times(dd x, double y) { return times(x, y, split_product(x.hi, y)); }
inline dd split_times(dd x, dd y) { return times(x, y, split_product(x.hi, y.hi)); }
// One Newton step on the double quotient.
inline dd operator/(dd x, dd y) {
  const double q = x.hi / y.hi;
  const dd r = x - y * q;
  return two_sum(q, r.hi / y.hi);
}
inline dd sqrt(dd x) {
  if (!(x.hi > 0)) return {x.hi == 0 ? 0.0 : std::sqrt(x.hi), 0};
  const double r = std::sqrt(x.hi);
  return two_sum(r, (x - dd{r, 0} * r).hi / (2 * r));
}
// 2^k for the exponents of normal doubles, -1022 to 1023, without a library call.
inline double power_of_two(int k) { return std::bit_cast<double>(std::uint64_t(k + 1023) << 52); }

// x 2^e: a product with a normal power of two rounds as ldexp does, and
// costs no call.
inline dd ldexp(const dd& x, int e) {
  if (e >= -1022 && e <= 1023) {
    const double p = power_of_two(e);
    return {x.hi * p, x.lo * p};
  }
  return {std::ldexp(x.hi, e), std::ldexp(x.lo, e)};
}

// Constants to 106 bits.
inline constexpr dd pi_dd{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
inline constexpr dd half_pi_dd{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr dd two_pi_dd{0x1.921fb54442d18p+2, 0x1.1a62633145c07p-52};
inline constexpr dd third_of_turn_dd{0x1.0c152382d7366p+1, -0x1.ee6913347c2a6p-53};     // 2 pi / 3
inline constexpr dd sin_third_of_turn_dd{0x1.bb67ae8584caap-1, 0x1.cec95d0b5c1e3p-55};  // sqrt(3) / 2
inline constexpr dd radians_per_degree_dd{0x1.1df46a2529d39p-6, 0x1.5c1d8becdd291p-62};
inline constexpr dd degrees_per_radian_dd{0x1.ca5dc1a63c1f8p+5, -0x1.1e7ab456405f9p-49};

// Radians to degrees: the double nearest the product with 180 / pi, within a
// unit in the last place.
inline double degrees_of(double radians) { return (degrees_per_radian_dd * radians).hi; }

// Angles come in degrees, as typed, or in radians, as the design functions
// take them; each is reduced in its own unit, so that its digits are kept.
enum class angle_unit { degrees, radians };

struct angle_measures {
  dd quarter_turn, half_turn, full_turn;
};
inline constexpr angle_measures degrees_turns{{90, 0}, {180, 0}, {360, 0}};
inline constexpr angle_measures radians_turns{half_pi_dd, pi_dd, two_pi_dd};
inline const angle_measures& turns_in(angle_unit unit) {
  return unit == angle_unit::degrees ? degrees_turns : radians_turns;
}

struct sine_cosine_dd {
  dd sin, cos;
};

// (-1)^n / (2n+1)! and (-1)^n / (2n)!, n = 0 to 14, to 106 bits.
inline constexpr dd sin_coefficients[] = {{0x1.0000000000000p+0, 0x0.0p+0},
                                          {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
                                          {0x1.1111111111111p-7, 0x1.1111111111111p-63},
                                          {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
                                          {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
                                          {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
                                          {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
                                          {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
                                          {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
                                          {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
                                          {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
                                          {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
                                          {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
                                          {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
                                          {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157}};
inline constexpr dd cos_coefficients[] = {{0x1.0000000000000p+0, 0x0.0p+0},
                                          {-0x1.0000000000000p-1, 0x0.0p+0},
                                          {0x1.5555555555555p-5, 0x1.5555555555555p-59},
                                          {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
                                          {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
                                          {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
                                          {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
                                          {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
                                          {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
                                          {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
                                          {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
                                          {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
                                          {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
                                          {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
                                          {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153}};

// sin and cos of (x + quarter turns), from those of x.
inline sine_cosine_dd turned(const sine_cosine_dd& x, double quarter_turns) {
  const auto [s, c] = x;
  switch (static_cast<int>(std::fmod(quarter_turns, 4.0) + 4) % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

// sin and cos of n <= 8 angles of at most a few turns, to about 106 bits:
// each reduced by quarter turns in its own unit (exact in degrees), and the
// remainder x of at most an eighth of a turn to the Taylor series to the
// power 29, whose next term, (pi/4)^30 / 30!, is below 2^-110, by Horner's
// rule. The series of the angles are taken together, term by term, so that
// their chains of products run side by side; each angle's operations are
// its own alone, and its bits those of its own call.
inline constexpr std::size_t most_angles = 8;
inline void sin_cos(const dd* angle, std::size_t n, angle_unit unit, sine_cosine_dd* out) {
  const dd& quarter = turns_in(unit).quarter_turn;
  double turns[most_angles];
  dd x[most_angles];
  dd x2[most_angles];
  dd s[most_angles];
  dd c[most_angles];
  for (std::size_t i = 0; i < n; ++i) {
    turns[i] = std::nearbyint(angle[i].hi / quarter.hi);
    const dd r = angle[i] - quarter * turns[i];
    x[i] = unit == angle_unit::degrees ? radians_per_degree_dd * r : r;
    x2[i] = x[i] * x[i];
    s[i] = sin_coefficients[14];
    c[i] = cos_coefficients[14];
  }
  // Every factor here is at most 1, where split_times gives the product's bits.
  for (int k = 13; k >= 0; --k) {
    for (std::size_t i = 0; i < n; ++i) {
      s[i] = split_times(s[i], x2[i]) + sin_coefficients[k];
      c[i] = split_times(c[i], x2[i]) + cos_coefficients[k];
    }
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = turned({s[i] * x[i], c[i]}, turns[i]);
}
inline sine_cosine_dd sin_cos(const dd& angle, angle_unit unit) {
  sine_cosine_dd r;
  sin_cos(&angle, 1, unit, &r);
  return r;
}

}  // namespace latcalc::detail
