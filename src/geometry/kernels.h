// SPDX-License-Identifier: MIT
// The loops over many triples that the span questions run: the common case
// of each question, in blocks, with no exit in the loop, for the widest
// vector unit of the machine (chosen once, at run time). Each answer is the
// single call's own, bit for bit: the same operations in the same order, no
// fused multiply-add; a triple that the common case does not answer is
// marked, for the caller to ask the single call.
#pragma once

#include <cstddef>
#include <span>

#include "forms.h"
#include "general_forms.h"
#include "indices.h"

namespace latcalc::detail {

// Triples a kernel takes at a time: their answers and marks stay in the
// first-level cache.
inline constexpr std::size_t kernel_block = 512;

// The spacings a_V / sqrt(h'Rh) of n <= kernel_block planes, h'Rh summed
// by the holohedry, for a cell whose spacing forms neither cancel nor leave
// the range (spacings_in_range): true where every plane is plain, so that
// each is the single call's answer.
using spacing_kernel = bool (*)(const metric& R, double a_V, holohedry of, const indices* planes, std::size_t n,
                                double* d);

// The angles in degrees, acos of the forms' values in A, of n pairs; the
// side that single_side names holds one triple for every pair.
enum class single_side { none, p, q };
using angle_kernel = bool (*)(const metric& A, double limit, const indices* p, const indices* q, std::size_t n,
                              double* degrees, unsigned char* answered);

// The same for a wide cell, in its scaled metric A, with the forms from
// least_form up (cosine_of_scaled_values).
using scaled_angle_kernel = bool (*)(const metric& A, double least_form, double limit, const indices* p,
                                     const indices* q, std::size_t n, double* degrees, unsigned char* answered);

// The same for cells whose forms may cancel (thin and needle cells), each
// form taken with its size as the single call takes it: a triple is
// answered where its forms keep their digits, and marked for the single
// call where they may not; true where all are answered.
using bounded_spacing_kernel = bool (*)(const metric& R, double a_V, holohedry of, const indices* planes, std::size_t n,
                                        double* d, unsigned char* answered);
// The same for a cell whose spacings come from the basis of R (basis_form_value).
using basis_spacing_kernel = bool (*)(const triangular& B, double a_V, const indices* planes, std::size_t n, double* d,
                                      unsigned char* answered);
// The angles as the single call takes them where the forms may cancel: from
// the sine, of the forms of the cross product n in the other metric
// (angle_metrics), where it keeps its digits, and else from the cosine.
using bounded_angle_kernel = bool (*)(const angle_metrics& m, const indices* p, const indices* q, std::size_t n,
                                      double* degrees, unsigned char* answered);

// The same from the sine alone, the others left; and what it leaves: no
// pair, none that the cosine could answer (out of range, not plain, or with
// a cosine too near 1 for acos to keep its digits), or some that it may.
enum class sine_left : unsigned char { none, past_cosine, for_cosine };
using sine_pass_kernel = sine_left (*)(const angle_metrics& m, const indices* p, const indices* q, std::size_t n,
                                       double* degrees, unsigned char* answered);

// The same, of pairs that are not of a single triple, of a well conditioned
// cell: those whose cosine holds below the limit (acos_limit) are left, the
// others answered from the sine where it holds.
using sine_angle_kernel = bool (*)(const angle_metrics& m, double limit, const indices* p, const indices* q,
                                   std::size_t n, double* degrees, unsigned char* answered);
// The same, of pairs that are not of a single triple, with each vector at
// its own power of two (normalized_metrics): for the pairs of a wide cell
// that its scaled metrics leave.
using normalized_angle_kernel = bool (*)(const normalized_metrics& m, const indices* p, const indices* q, std::size_t n,
                                         double* degrees, unsigned char* answered);
// The same from a thin or needle cell's basis (angle_basis in forms.h).
using basis_angle_kernel = bool (*)(const angle_basis& b, const indices* p, const indices* q, std::size_t n,
                                    double* degrees, unsigned char* answered);

// The spacings of n <= kernel_block planes of one pattern of nonzero
// indices as general_spacing gives them from the pattern's form f, which is
// not rhombohedral: for the planes that the bounded kernel leaves, and for
// every plane of a cell too wide for the metrics in double. A plane is
// marked for the single call where it is not plain or d leaves the normal
// range.
using general_spacing_kernel = bool (*)(const spacing_form& f, const indices* planes, std::size_t n, double* d,
                                        unsigned char* answered);
// The same from the form's value in double alone, which keeps the digits of
// most planes, for those of the patterns given (bits 1 to 7) among planes of
// any: the others, and those where the value may not keep the digits, are
// marked. Where in_range, the value keeps the digits and d the normal range
// for every plane of the patterns in range (general_form_table), and
// neither is tested.
using pattern_spacing_kernel = bool (*)(const spacing_form& f, unsigned patterns, bool in_range, const indices* planes,
                                        std::size_t n, double* d, unsigned char* answered);

// The angles in degrees of n <= kernel_block pairs as general_angle gives
// them, for a shape that is not rhombohedral: for the pairs that the bounded
// kernel leaves. A pair is marked for the single call where it is not plain,
// is parallel, or takes a power of two beyond the normal range.
using general_angle_kernel = bool (*)(const cell_shape& s, const cell_edges& e, const indices* p, const indices* q,
                                      std::size_t n, double* degrees, unsigned char* answered);

// n triples read from integers of another width or layout, in the host's
// byte order and at any alignment: each index `step` bytes after the one
// before it, the next triple `sizeof(T)` (columns) or `3 sizeof(T)` (rows)
// bytes on. Indices beyond int32 are clamped to just outside the index
// range, which the cell refuses in turn.
using triple_loader = void (*)(const char* first, std::ptrdiff_t step, std::size_t n, indices* out);

struct kernels {
  spacing_kernel spacings;
  angle_kernel angles[3];  // by single_side
  scaled_angle_kernel scaled_angles[3];
  bounded_spacing_kernel bounded_spacings;
  basis_spacing_kernel basis_spacings;
  bounded_angle_kernel bounded_angles[3];
  sine_pass_kernel bounded_sine_angles[3];
  sine_angle_kernel sine_angles;
  normalized_angle_kernel normalized_angles;
  basis_angle_kernel basis_angles;
  general_spacing_kernel general_spacings;
  pattern_spacing_kernel pattern_spacings;
  general_angle_kernel general_angles[2];  // of zone axes, of planes
  triple_loader int32_columns, int64_rows, int64_columns;
  const char* unit;  // the vector unit they run on
};
// Those this machine runs, the widest last; the kernels in use, the widest
// unless use_kernels chose others (for tests and benchmarks of each unit).
std::span<const kernels> every_kernel();
const kernels& machine_kernels();
void use_kernels(const kernels& chosen);

}  // namespace latcalc::detail
