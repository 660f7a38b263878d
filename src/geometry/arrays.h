// SPDX-License-Identifier: MIT
// Index triples as arrays lay them out, for programs that hold them in their
// own layout (NumPy's among them): integers of any width and signedness, in
// either byte order, at any alignment, in rows or columns; and work on many
// of them shared among threads.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <cstddef>
#include <functional>
#include <string>

#include "errors.h"
#include "indices.h"

namespace latcalc {

enum class integer_type : unsigned char { int8, uint8, int16, uint16, int32, uint32, int64, uint64 };

// How an array holds its triples: the type of its integers, whether their
// bytes are in the other order than the host's, and the indices a row: 3,
// or 4 for hexagonal planes (h k i l) or directions [u v t w].
struct triple_layout {
  integer_type type = integer_type::int32;
  bool swapped = false;
  int width = 3;
  bool directions = false;  // four indices of directions, not planes
};

// Whether triples of this layout, `stride` bytes apart with their indices
// `step` apart, are the library's own indices one after another, which a
// span reads where they lie.
bool is_native(const triple_layout& layout, std::ptrdiff_t stride, std::ptrdiff_t step);

// n triples from `first`, each `stride` bytes after the one before and its
// indices `step` apart, as the questions read them: an index beyond int32
// is clamped just outside the index range (index_of), and four indices are
// turned into three, a row that breaks the four-index rule into a triple
// out of range, which every question refuses.
void load_triples(const triple_layout& layout, const void* first, std::ptrdiff_t stride, std::ptrdiff_t step,
                  std::size_t n, indices* out);

// An index of the layout's type at `at`, as given, for messages.
std::string index_as_given(const triple_layout& layout, const void* at);

// The threads that `workers` stands for: itself where positive, else one
// for each core.
unsigned threads_for(int workers);

// chunk(begin, end) over [0, n) on up to threads_for(workers) threads, this
// one among them, in chunks handed out in turn: the earliest error of any
// chunk, and chunks past it are not started. between() runs on this thread
// after each of its chunks, and ends the work where it returns false.
// Chunks of angles are shorter, as each costs more.
span_result in_chunks(std::size_t n, int workers, const std::function<span_result(std::size_t, std::size_t)>& chunk,
                      const std::function<bool()>& between, bool angles = false);

}  // namespace latcalc
