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

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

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

// A value, or the reason why there is none.
template <typename T, typename E>
class expected {
 public:
  expected(T value) : v_(value) {}  // NOLINT(google-explicit-constructor): a value is an expected value
  expected(E error) : v_(error) {}  // NOLINT(google-explicit-constructor): so is its error
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // Only where has_value().
  const T& operator*() const { return *std::get_if<0>(&v_); }
  const T* operator->() const { return std::get_if<0>(&v_); }
  // E{} (none) where there is a value.
  E error() const { return has_value() ? E{} : *std::get_if<1>(&v_); }

 private:
  std::variant<T, E> v_;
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
  expected<double, index_error> spacing(indices hkl) const;
  // The angle between two planes, and between two zone axes, in degrees from 0 to 180.
  expected<double, index_error> plane_angle(indices p, indices q) const;
  expected<double, index_error> zone_angle(indices u, indices v) const;

  // The same for many triples: `out` has one result for each. For the
  // angles, `p` and `q` have the length of `out`, or one of them holds a
  // single triple that goes with every triple of the other.
  span_result spacing(std::span<const indices> planes, std::span<double> out) const;
  span_result plane_angle(std::span<const indices> p, std::span<const indices> q, std::span<double> out) const;
  span_result zone_angle(std::span<const indices> u, std::span<const indices> v, std::span<double> out) const;

  // A symmetric metric, g11 g22 g33 on the diagonal, g12 g13 g23 off it, in
  // double and to 106 bits (internal).
  struct metric {
    double g[6];
    double hi[6], lo[6];
  };

 private:
  cell() = default;
  static expected<cell, cell_defect> make(char system, double a, double b, double c, double alpha, double beta,
                                          double gamma);
  double angle(const metric& form, const metric& adjugate, const indices& x, const indices& y) const;

  char system_ = latcalc::cubic;
  double a_ = 0, b_ = 0, c_ = 0, alpha_ = 0, beta_ = 0, gamma_ = 0, volume_ = 0;
  // In units of a: the direct metric G and its adjugate V^2 G*, and the
  // reciprocal metric G* and its adjugate G / V^2.
  metric direct_{}, direct_adjugate_{}, reciprocal_{}, reciprocal_adjugate_{};
  double V2_ = 0, V2_lo_ = 0;  // V^2 / a^6, to 106 bits
};

}  // namespace latcalc
