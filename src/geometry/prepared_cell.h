// SPDX-License-Identifier: MIT
// What a prepared cell holds, for the files that answer its questions.
#pragma once

#include <atomic>
#include <cstdint>

#include "cell.h"
#include "cell_shape.h"
#include "forms.h"
#include "general_forms.h"
#include "index_reader.h"

namespace latcalc {

namespace detail {
// The spacing forms for the patterns 1 to 7 of nonzero indices, and for
// each whether its value in double keeps the digits, and its spacing the
// normal range, for every plane of the pattern in range. A form that takes
// the same power of two as the form of a pattern within its own is that
// form wherever the indices outside are 0, to the bit: the pattern is the
// form's to answer (answered_by), and `patterns` holds the bits of those a
// form answers. With them, the metrics in double that the angles of a cell
// too wide for its own read: scaled, and for the pairs whose forms those
// lose, with each vector at its own power of two.
struct general_form_table {
  spacing_form of_pattern[7];
  bool in_range[7];
  unsigned char answered_by[8];  // of each pattern, the pattern of its form; 0 of 0
  unsigned patterns[7];
  angle_metrics angles[2];  // of planes, of zone axes
  double acos_limit[2];     // of the scaled metrics, from the shape's bound on cancellation; 0 beyond 64
  normalized_metrics normalized[2];
};
}  // namespace detail

struct detail::prepared_cell {
  // What a spacing reads, together. In units of a, in double; NaN where the
  // edges are so large, small or far apart that these would leave the
  // double range, which sends every question to the general forms.
  double a_V{};                    // a sqrt(V^2): d = a_V / sqrt(h' R h)
  detail::metric reciprocal{};     // R = adj(G) = V^2 G*
  detail::holohedry holohedry{};   // by which h'Rh is summed
  bool well_conditioned[2]{};      // for R and G: no form can cancel by a factor of 64
  bool spacings_in_range{};        // and no spacing form of indices in range leaves the normal range
  bool has_basis{};                // else, of a thin or needle cell, the spacings from basis
  detail::triangular basis{};      // B, upper triangular (basis_form_value)
  detail::triangular cofactors{};  // C(B), lower triangular, for the angles (angle_basis)
  detail::exact_basis exact{};     // the same to 106 bits, with its cofactors
  // Where the general forms could cancel beyond 1e-12: the angles that the
  // bounded forms leave, and d*^2, from the basis and its cofactors.
  bool basis_answers{};
  // cppcheck-suppress unusedStructMember ; read in the questions below
  double acos_limit[2]{};           // for R and G, from the cell's bound on cancellation
  detail::metric_terms terms[2]{};  // the terms of R and G that may be nonzero
  // cppcheck-suppress unusedStructMember ; read in the questions below
  detail::metric direct{};  // G
  // cppcheck-suppress unusedStructMember ; read in the questions below
  double V2{};  // V^2, in units of a: adj(R) = V^2 G
  detail::cell_shape shape{};
  detail::cell_edges edges{};
  // The general forms, made at their first use (general_forms_of below),
  // which the questions of most cells never reach.
  mutable std::atomic<const detail::general_form_table*> general_forms{nullptr};
  prepared_cell() = default;
  prepared_cell(const prepared_cell&) = delete;
  prepared_cell& operator=(const prepared_cell&) = delete;
  ~prepared_cell();
};

// The prepared forms, with the count of the cells that share them.
struct detail::shared_forms {
  std::atomic<std::size_t> users{1};
  detail::prepared_cell forms;
};

namespace detail {
// The forms made and set in `made`, unless another thread set its own first.
const prepared_cell& prepare(std::atomic<shared_forms*>& made, const cell& x);

// The general forms of the cell: made and set at the first call, as prepare
// makes the cell's forms; spacing_forms holds the pattern p at [p - 1].
const general_form_table& make_general_forms(const prepared_cell& f);
inline const general_form_table& general_forms_of(const prepared_cell& f) {
  if (const general_form_table* made = f.general_forms.load(std::memory_order_acquire)) [[likely]]
    return *made;
  return make_general_forms(f);
}
inline const spacing_form* spacing_forms(const prepared_cell& f) { return general_forms_of(f).of_pattern; }
}  // namespace detail

inline const detail::prepared_cell& cell::forms() const {
  if (const detail::shared_forms* made = forms_.made.load(std::memory_order_acquire)) [[likely]]
    return made->forms;
  return detail::prepare(forms_.made, *this);
}

namespace detail {

// Whether the plane's exact d*^2 is at most 1 / d_min^2, decided to 106
// bits: a reflection on the sphere belongs to a list down to d_min.
bool within_sphere(const prepared_cell& f, const indices& hkl, double d_min);

// Why a triple that is not plain has no answer: an index out of range, or
// else the zero triple.
inline index_error refusal(const indices& t, index_error zero) {
  return in_index_range(t) ? zero : index_error::out_of_range;
}

}  // namespace detail

}  // namespace latcalc
