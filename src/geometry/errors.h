// SPDX-License-Identifier: MIT
// Why a question has no answer, a sentence that says so, and the value or
// error that every question returns.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <cstddef>
#include <exception>
#include <utility>

namespace latcalc {

// Why a question about a cell has no answer.
enum class index_error {
  none,
  out_of_range,      // an index outside index_min to index_max
  zero_plane,        // the plane (0 0 0)
  zero_axis,         // the zone axis [0 0 0]
  size_mismatch,     // spans of results and of triples of different lengths
  underflow,         // an answer below the normal range of a double
  overflow,          // an answer beyond the range of a double
  unreachable,       // planes that the wavelength cannot reach: lambda > 2d
  bad_wavelength,    // a wavelength, energy or voltage not finite and positive
  unknown_line,      // an X-ray line that the library does not name
  not_hexagonal,     // four indices, or a hexagonal question, for another system
  third_index,       // i not -(h + k), or t not -(u + v)
  not_rhombohedral,  // a rhombohedral question for another system
  not_obverse,       // hexagonal indices with no rhombohedral plane: -H + K + L not 3n
  parallel,          // two triples that define no zone
  bad_resolution,    // a d_min not finite and positive
  too_many,          // a list of reflections beyond max_reflections
  misfit,            // a space group whose rotations do not keep the cell's metric
  no_factor,         // an element without a scattering factor for the radiation
};

// The questions, for messages that name the one asked.
enum class question { spacing, plane_angle, zone_angle, volume, d_star_sq, two_theta, reflections };

// A sentence that says what is wrong, for messages; the second names the
// question, as in "the plane (0 0 0) has no spacing".
const char* describe(index_error error);
const char* describe(index_error error, question asked);

// What value() throws where there is no value; what() describes the error.
template <typename E>
class bad_expected_access : public std::exception {
 public:
  explicit bad_expected_access(E error) : error_(error) {}
  const char* what() const noexcept override { return describe(error_); }
  E error() const { return error_; }

 private:
  E error_;
};

// A value, or the reason why there is none; E{} (none) stands for no error.
// Laid out plainly, so that an expected double comes back in registers.
template <typename T, typename E>
class expected {
 public:
  // A value is an expected value, and so is its error.
  // cppcheck-suppress noExplicitConstructor
  expected(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // cppcheck-suppress noExplicitConstructor
  expected(E error) : error_(error) {}  // NOLINT(google-explicit-constructor)
  bool has_value() const { return error_ == E{}; }
  explicit operator bool() const { return has_value(); }
  // Unchecked: only where has_value().
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  // Checked: throws bad_expected_access<E> where there is no value.
  const T& value() const {
    if (!has_value()) throw bad_expected_access<E>(error_);
    return value_;
  }
  T value_or(T other) const { return has_value() ? value_ : other; }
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

}  // namespace latcalc
