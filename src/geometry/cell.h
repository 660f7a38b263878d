// SPDX-License-Identifier: MIT
// A cell built once and asked many questions: the spacing of planes, the
// angle between two planes and the angle between two zone axes, for any
// number of index triples. Edges are in Angstroms and angles in degrees, as
// they are typed; nothing here throws.
//
//   if (const auto quartz = latcalc::cell::hexagonal(4.9134, 5.4052)) {
//     const auto d = quartz->spacing({1, 0, 1});  // 3.34342...
//   }
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "geometry.h"  // the crystal system codes and cell_defect

#define LATCALC_VERSION_MAJOR 1
#define LATCALC_VERSION_MINOR 0
#define LATCALC_VERSION_PATCH 0
#define LATCALC_VERSION "1.0.0"

namespace latcalc {

// The version of the library that is linked, which a program may compare
// with the LATCALC_VERSION it was compiled against.
const char* version();

// Miller indices (h k l) of a plane, or the indices [u v w] of a zone axis.
struct indices {
  std::int32_t h, k, l;
};

// The indices a cell accepts: the range of the calculator's own entries.
inline constexpr std::int32_t index_min = -32768;
inline constexpr std::int32_t index_max = 32767;

// Why a question about a cell has no answer.
enum class index_error {
  none,
  out_of_range,   // an index outside index_min to index_max
  zero_plane,     // the plane (0 0 0)
  zero_axis,      // the zone axis [0 0 0]
  size_mismatch,  // spans of results and of triples of different lengths
};

// A sentence that says what is wrong, for messages.
const char* describe(index_error error);
const char* describe(cell_defect defect);

// A value, or the reason why there is none; E{} (none) stands for no error.
// Laid out plainly, so that an expected double comes back in registers.
template <typename T, typename E>
class expected {
 public:
  // A value is an expected value, and so is its error.
  // cppcheck-suppress noExplicitConstructor
  expected(T value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  // cppcheck-suppress noExplicitConstructor
  expected(E error) : error_(error) {}  // NOLINT(google-explicit-constructor)
  bool has_value() const { return error_ == E{}; }
  explicit operator bool() const { return has_value(); }
  // Only where has_value().
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  E error() const { return error_; }

 private:
  T value_{};
  E error_{};
};

// The outcome of a question asked for many triples: none, or the first error
// and the position of the triple that has it. Results before it are written.
struct span_result {
  index_error error = index_error::none;
  std::size_t position = 0;
  explicit operator bool() const { return error == index_error::none; }
};

// A unit cell whose parameters describe a cell (find_cell_defect), with its
// metric tensors prepared once. Every result is within 1e-12 relative of the
// exact one for the parameters as given, in cells whose angles keep 1e-6
// degrees or more from their limits. Angles of the rhombohedral system are
// answered in rhombohedral axes.
class cell {
 public:
  static expected<cell, cell_defect> cubic(double a);
  static expected<cell, cell_defect> tetragonal(double a, double c);
  static expected<cell, cell_defect> orthorhombic(double a, double b, double c);
  static expected<cell, cell_defect> hexagonal(double a, double c);
  static expected<cell, cell_defect> rhombohedral(double a, double alpha);
  static expected<cell, cell_defect> monoclinic(double a, double b, double c, double beta);
  static expected<cell, cell_defect> triclinic(double a, double b, double c, double alpha, double beta, double gamma);

  char system() const { return system_; }  // '1' to '7', as in geometry.h
  double a() const { return a_; }
  double b() const { return b_; }
  double c() const { return c_; }
  double alpha() const { return alpha_; }  // degrees
  double beta() const { return beta_; }
  double gamma() const { return gamma_; }
  double volume() const { return volume_; }  // cubic Angstroms

  // The spacing d of the planes (h k l), in Angstroms.
  expected<double, index_error> spacing(const indices& hkl) const;
  // The angle between two planes, and between two zone axes, in degrees from 0 to 180.
  expected<double, index_error> plane_angle(const indices& p, const indices& q) const;
  expected<double, index_error> zone_angle(const indices& u, const indices& v) const;

  // The same for many triples: `out` has one result for each. For the
  // angles, `p` and `q` have the length of `out`, or one of them holds a
  // single triple that goes with every triple of the other.
  span_result spacing(std::span<const indices> planes, std::span<double> out) const;
  span_result plane_angle(std::span<const indices> p, std::span<const indices> q, std::span<double> out) const;
  span_result zone_angle(std::span<const indices> u, std::span<const indices> v, std::span<double> out) const;

  // A symmetric metric, g11 g22 g33 on the diagonal, g12 g13 g23 off it, to
  // 106 bits as hi + lo; hi alone serves the double forms (internal).
  struct metric {
    double hi[6], lo[6];
  };

 private:
  template <typename T, typename E>
  friend class expected;
  cell() = default;
  static expected<cell, cell_defect> make(char system, double a, double b, double c, double alpha, double beta,
                                          double gamma);
  // The common case inline, so that a triple goes straight from the
  // caller's registers into the double forms; the rest out of line.
  double angle(const metric& A, const metric& adjugate, const indices& p, const indices& q) const;
  static index_error refusal(const indices& t, index_error zero);
  double exact_spacing(const indices& hkl) const;
  double angle_from_sine(const metric& A, const metric& adjugate, const indices& p, const indices& q) const;

  // What a spacing reads first, together. In units of a: V^2 (to 106 bits),
  // the direct metric G, R = adj(G) = V^2 G* (for planes, and the adjugate of
  // G for zone axes), and V^2 G = adj(R).
  double a_V_ = 0;            // a sqrt(V^2): d = a_V_ / sqrt(h' R h)
  double spacing_form_[6]{};  // R with its off-diagonal terms doubled
  double a_ = 0, V2_ = 0, V2_lo_ = 0;
  // Whether no form of R, and of G, can cancel by a factor of 64 or more, so
  // that no form needs a bound of its own (cell.cpp).
  bool well_conditioned_ = false, direct_well_conditioned_ = false;
  // Whether, moreover, no spacing form leaves the normal range (cell.cpp),
  // so that a span needs no check of its own.
  bool spans_in_range_ = false;
  // Where the cosine alone gives an angle within 5e-13 of itself: up to this
  // |cos| in a well conditioned metric (cell.cpp), for planes and for zones.
  double acos_limit_ = 0.875, direct_acos_limit_ = 0.875;
  // Edges so large, small or far apart that the metrics in units of a would
  // leave the double range: the metrics then hold NaN, which sends every
  // question to the general forms out of line.
  bool wide_ = false;
  metric reciprocal_{}, direct_{}, reciprocal_adjugate_{};
  char system_ = latcalc::cubic;
  double b_ = 0, c_ = 0, alpha_ = 0, beta_ = 0, gamma_ = 0, volume_ = 0;
};

namespace cell_forms {

// x' g y in double for triples of exact doubles, with the sum of the
// magnitudes of its terms, which bounds its rounding error: at most 7.5 ulps
// of that sum (0.5 from each coefficient, seven from the products and sums).
struct bounded {
  double value, size;
};

// The value alone, where the cell bounds every form's cancellation.
inline double form_value(const double (&g)[6], double x0, double x1, double x2, double y0, double y1, double y2) {
  return g[0] * (x0 * y0) + g[1] * (x1 * y1) + g[2] * (x2 * y2) + g[3] * (x0 * y1 + x1 * y0) +
         g[4] * (x0 * y2 + x2 * y0) + g[5] * (x1 * y2 + x2 * y1);
}

inline bounded form(const double (&g)[6], double x0, double x1, double x2, double y0, double y1, double y2) {
  const double t0 = g[0] * (x0 * y0);
  const double t1 = g[1] * (x1 * y1);
  const double t2 = g[2] * (x2 * y2);
  const double t3 = g[3] * (x0 * y1 + x1 * y0);
  const double t4 = g[4] * (x0 * y2 + x2 * y0);
  const double t5 = g[5] * (x1 * y2 + x2 * y1);
  return {t0 + t1 + t2 + t3 + t4 + t5,
          std::fabs(t0) + std::fabs(t1) + std::fabs(t2) + std::fabs(t3) + std::fabs(t4) + std::fabs(t5)};
}

// Positive and in the normal range, where the bounds hold.
inline bool in_range(double value) { return value >= 0x1p-1022 && value <= 0x1p1020; }

// Whether a form is within 1e-12 / 2 of its value (a spacing), or 1e-12 / 16
// (the forms of an angle): whether it cancelled by a factor below 512, or 64.
inline constexpr double spacing_cancellation = 512;
inline constexpr double angle_cancellation = 64;
inline bool keeps_digits(const bounded& f, double cancellation) {
  // false for NaN, for a negative form, and below the normal range, where the bound fails
  return f.value * cancellation > f.size && in_range(f.value) && f.size < 0x1p1020;
}

// Radians to degrees as degrees_from_radians gives them, inline: the product
// with the two parts of 180/pi, the high one exact through Veltkamp's split
// (Dekker 1971) rather than an fma, which may be a call.
inline double to_degrees(double radians) {
  constexpr double hi = 0x1.ca5dc1a63c1f8p+5;
  constexpr double lo = -0x1.1e7ab456405f9p-49;
  constexpr double hi_high = 0x1.ca5dc18p+5;  // hi split into 26 and 27 bits
  constexpr double hi_low = hi - hi_high;
  const double p = radians * hi;
  const double t = radians * 134217729.0;  // 2^27 + 1
  const double r_high = t - (t - radians);
  const double r_low = radians - r_high;
  const double e = ((r_high * hi_high - p) + r_high * hi_low + r_low * hi_high) + r_low * hi_low;
  return p + (e + radians * lo);
}

// Every index in range (one unsigned comparison for the three) and not all zero.
inline bool is_plain(const indices& t) {
  const auto offset = [](std::int32_t i) { return std::uint32_t(i) - std::uint32_t(index_min); };
  return (offset(t.h) | offset(t.k) | offset(t.l)) <= std::uint32_t(index_max - index_min) && (t.h | t.k | t.l) != 0;
}

}  // namespace cell_forms

inline expected<double, index_error> cell::spacing(const indices& hkl) const {
  if (!cell_forms::is_plain(hkl)) return refusal(hkl, index_error::zero_plane);
  const double h = hkl.h;
  const double k = hkl.k;
  const double l = hkl.l;
  if (well_conditioned_) {
    const double* g = spacing_form_;  // a^2 V^2 / d^2
    const double q =
        g[0] * (h * h) + g[1] * (k * k) + g[2] * (l * l) + g[3] * (h * k) + g[4] * (h * l) + g[5] * (k * l);
    if (cell_forms::in_range(q)) return a_V_ / std::sqrt(q);
  } else {
    const cell_forms::bounded q = cell_forms::form(reciprocal_.hi, h, k, l, h, k, l);
    if (cell_forms::keeps_digits(q, cell_forms::spacing_cancellation)) return a_V_ / std::sqrt(q.value);
  }
  return exact_spacing(hkl);
}

// From the cosine where that is well conditioned; in degrees.
inline double cell::angle(const metric& A, const metric& adjugate, const indices& p, const indices& q) const {
  using cell_forms::angle_cancellation;
  using cell_forms::in_range;
  const double x0 = p.h;
  const double x1 = p.k;
  const double x2 = p.l;
  const double y0 = q.h;
  const double y1 = q.k;
  const double y2 = q.l;
  double Q1 = 0;
  double Q2 = 0;
  double M = 0;
  bool holds = false;
  double limit = 0.875;
  if (&A == &direct_ ? direct_well_conditioned_ : well_conditioned_) {
    limit = &A == &direct_ ? direct_acos_limit_ : acos_limit_;
    Q1 = cell_forms::form_value(A.hi, x0, x1, x2, x0, x1, x2);
    Q2 = cell_forms::form_value(A.hi, y0, y1, y2, y0, y1, y2);
    M = cell_forms::form_value(A.hi, x0, x1, x2, y0, y1, y2);
    holds = in_range(Q1) && in_range(Q2);
  } else {
    const cell_forms::bounded B1 = cell_forms::form(A.hi, x0, x1, x2, x0, x1, x2);
    const cell_forms::bounded B2 = cell_forms::form(A.hi, y0, y1, y2, y0, y1, y2);
    const cell_forms::bounded BM = cell_forms::form(A.hi, x0, x1, x2, y0, y1, y2);
    Q1 = B1.value, Q2 = B2.value, M = BM.value;
    holds = cell_forms::keeps_digits(B1, angle_cancellation) && cell_forms::keeps_digits(B2, angle_cancellation) &&
            BM.size < angle_cancellation * std::sqrt(Q1 * Q2);
  }
  const double root = std::sqrt(Q1 * Q2);
  if (holds && in_range(root)) {
    const double cosine = M / root;
    if (std::fabs(cosine) < limit) return cell_forms::to_degrees(std::acos(cosine));
  }
  return angle_from_sine(A, adjugate, p, q);
}

inline expected<double, index_error> cell::plane_angle(const indices& p, const indices& q) const {
  if (!cell_forms::is_plain(p)) return refusal(p, index_error::zero_plane);
  if (!cell_forms::is_plain(q)) return refusal(q, index_error::zero_plane);
  return angle(reciprocal_, reciprocal_adjugate_, p, q);
}

inline expected<double, index_error> cell::zone_angle(const indices& u, const indices& v) const {
  if (!cell_forms::is_plain(u)) return refusal(u, index_error::zero_axis);
  if (!cell_forms::is_plain(v)) return refusal(v, index_error::zero_axis);
  return angle(direct_, reciprocal_, u, v);
}

}  // namespace latcalc
