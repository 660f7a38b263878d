// SPDX-License-Identifier: MIT
// A cell built once and asked many questions: the spacing of planes, the
// angle between two planes and the angle between two zone axes, for any
// number of index triples. Edges are in Angstroms and angles in degrees, as
// they are typed. Nothing here throws but value(), the checked access.
//
//   if (const auto quartz = latcalc::cell::hexagonal(4.9134, 5.4052)) {
//     const auto d = quartz->spacing({1, 0, 1});  // 3.34342...
//   }
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "errors.h"
#include "geometry.h"  // the crystal system codes and cell_defect
#include "indices.h"
#include "version.h"

namespace latcalc {

namespace detail {
struct prepared_cell;
struct shared_forms;
// The prepared forms of a cell: none until its first question makes them,
// then shared, counted, by the copies made from it.
class forms_handle {
 public:
  forms_handle() = default;
  forms_handle(const forms_handle& other);
  forms_handle& operator=(const forms_handle& other);
  ~forms_handle();
  // Null until made; set once, by whichever thread makes them first.
  mutable std::atomic<shared_forms*> made{nullptr};
};
}  // namespace detail

// The version of the library that is linked, which a program may compare
// with the LATCALC_VERSION it was compiled against.
const char* version();

// The name of a crystal system by its code: "cubic" to "triclinic".
const char* system_name(char system);

// A metric tensor: its rows.
using tensor = std::array<std::array<double, 3>, 3>;

// The lattice centrings of a list of reflections, by the reflections they
// forbid (International Tables for Crystallography Vol. A, the integral
// reflection conditions): P none; A k + l, B h + l, C h + k, I h + k + l odd;
// F h, k, l of mixed parity; R (hexagonal axes, obverse) -h + k + l not 3n.
enum class centring : char { P = 'P', A = 'A', B = 'B', C = 'C', I = 'I', F = 'F', R = 'R' };
bool allowed(centring lattice, const indices& hkl);

// A reflection of a list: its indices and its spacing.
struct reflection {
  indices hkl;
  double d;
};

// A line of a powder pattern: reflections of one spacing (to 1e-9 relative),
// how many, and the one with the largest indices (h, then k, then l).
struct powder_line {
  double d;
  std::size_t multiplicity;
  indices hkl;
};

// The one of each Friedel pair (h k l), (-h -k -l) that merged lists keep:
// the first nonzero index positive.
bool first_of_friedel_pair(const indices& hkl);

// Which triples a list holds beyond those of its sphere: those that `keep`
// accepts (asked before the spacing is formed), with h, k or l confined to
// values not negative where `non_negative` says so; `share` is the part of
// the sphere's triples that it keeps, by which max_reflections bounds the list.
struct reflection_filter {
  std::function<bool(const indices&)> keep;
  std::array<bool, 3> non_negative{};
  double share = 1;
};

// The bound on the length of a list of reflections, by the volume of its sphere.
inline constexpr std::size_t max_reflections = 20'000'000;

// A resolution d_min in Angstroms as given: an error unless finite and positive.
expected<double, index_error> checked_resolution(double d_min);

// A unit cell whose parameters describe a cell (find_cell_defect), with its
// metric tensors prepared by its first question (on any thread) and kept for
// the others, and for the copies made after it. Every spacing is within
// 1e-12 relative of the exact one for the parameters as given, and every angle within 1e-10
// degrees and 1e-12 relative, at any edge scale and however near its limits
// the cell; parallel triples make exactly 0 degrees, antiparallel ones
// exactly 180, and no other pair either. Planes that the lattice's
// holohedry makes equivalent have spacings equal to the bit. Angles of the
// rhombohedral system are answered in rhombohedral axes.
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
  // Cubic Angstroms; an error where the volume leaves the normal range.
  expected<double, index_error> volume() const;

  // The spacing d of the planes (h k l), in Angstroms.
  expected<double, index_error> spacing(const indices& hkl) const;
  // The angle between two planes, and between two zone axes, in degrees from 0 to 180.
  expected<double, index_error> plane_angle(const indices& p, const indices& q) const;
  expected<double, index_error> zone_angle(const indices& u, const indices& v) const;

  // The same for many triples: `out` has one result for each, bit for bit
  // the single call's. For the angles, `p` and `q` have the length of
  // `out`, or one of them holds a single triple that goes with every triple
  // of the other. The work is shared among `workers` threads, this one
  // among them (below 1: one for each core); the results are the same.
  span_result spacing(std::span<const indices> planes, std::span<double> out, int workers = 1) const;
  span_result plane_angle(std::span<const indices> p, std::span<const indices> q, std::span<double> out,
                          int workers = 1) const;
  span_result zone_angle(std::span<const indices> u, std::span<const indices> v, std::span<double> out,
                         int workers = 1) const;

  // The same questions in four-index notation, for hexagonal cells.
  expected<double, index_error> spacing(const four_indices& hkil) const;
  expected<double, index_error> plane_angle(const four_indices& p, const four_indices& q) const;
  expected<double, index_error> zone_angle(const four_indices& u, const four_indices& v) const;

  // d*^2 = 1/d^2 of the planes (h k l), in inverse square Angstroms.
  expected<double, index_error> d_star_sq(const indices& hkl) const;
  span_result d_star_sq(std::span<const indices> planes, std::span<double> out, int workers = 1) const;
  // The Bragg angle 2 theta of the planes (h k l), in degrees, for a
  // wavelength in Angstroms: lambda = 2 d sin(theta).
  expected<double, index_error> two_theta(const indices& hkl, double wavelength) const;
  span_result two_theta(std::span<const indices> planes, double wavelength, std::span<double> out,
                        int workers = 1) const;

  // The cell of the reciprocal lattice: a*, b*, c* in inverse Angstroms, the
  // angles in degrees, of the same system but for the hexagonal one, whose
  // gamma* of 60 degrees makes its reciprocal cell triclinic.
  expected<cell, index_error> reciprocal() const;
  // The direct metric tensor G (a.a, a.b, a.c; ...) and the reciprocal one, G^-1.
  expected<tensor, index_error> metric_tensor() const;
  expected<tensor, index_error> reciprocal_metric_tensor() const;
  // The hexagonal cell of a rhombohedral one, obverse setting:
  // a_H = 2 a sin(alpha / 2), c_H = a sqrt(3 (1 + 2 cos alpha)).
  expected<cell, index_error> to_hexagonal() const;

  // Every reflection with d >= d_min that the centring allows, in decreasing
  // d (then by indices), one of each Friedel pair (h k l), (-h -k -l) where
  // asked; too_many where the sphere's volume, 4 pi V / (3 d_min^3), passes
  // max_reflections. for_each_reflection hands them to `visit` in that
  // order, holding at most some 2^18 at a time.
  index_error for_each_reflection(double d_min, centring lattice, bool merge_friedel,
                                  const std::function<void(const reflection&)>& visit) const;
  // The same, calling `progress` as the enumeration goes (at each plane of
  // constant h, some thousands of triples apart at most): a caller that
  // must stop (on Ctrl-C, say) throws from it.
  index_error for_each_reflection(double d_min, centring lattice, bool merge_friedel,
                                  const std::function<void(const reflection&)>& visit,
                                  const std::function<void()>& progress) const;
  // The same for the triples that a filter accepts (space_group.h lists a
  // crystal's reflections so).
  index_error for_each_reflection(double d_min, const reflection_filter& filter,
                                  const std::function<void(const reflection&)>& visit,
                                  const std::function<void()>& progress) const;
  expected<std::vector<reflection>, index_error> reflections(double d_min, centring lattice = centring::P,
                                                             bool merge_friedel = false) const;
  // The same, calling `progress` as for_each_reflection does.
  expected<std::vector<reflection>, index_error> reflections(double d_min, centring lattice, bool merge_friedel,
                                                             const std::function<void()>& progress) const;
  // The reflections grouped into the lines of a powder pattern, Friedel
  // mates merged into one line.
  expected<std::vector<powder_line>, index_error> powder_lines(double d_min, centring lattice = centring::P) const;
  // The same, calling `progress` as for_each_reflection does.
  expected<std::vector<powder_line>, index_error> powder_lines(double d_min, centring lattice,
                                                               const std::function<void()>& progress) const;
  // The lines whose spacings lie within `tolerance` of a measured spacing d
  // (Angstroms), nearest first; bad_resolution where d - tolerance is not
  // a positive length.
  expected<std::vector<powder_line>, index_error> lines_at(double d, double tolerance,
                                                           centring lattice = centring::P) const;

 private:
  template <typename T, typename E>
  friend class expected;
  cell() = default;
  static expected<cell, cell_defect> make(char system, double a, double b, double c, double alpha, double beta,
                                          double gamma);

  // What the questions read, prepared when first asked (prepared_cell.h).
  const detail::prepared_cell& forms() const;
  detail::forms_handle forms_;

  char system_ = latcalc::cubic;
  double a_ = 0, b_ = 0, c_ = 0, alpha_ = 0, beta_ = 0, gamma_ = 0;
};

}  // namespace latcalc
