// SPDX-License-Identifier: MIT
// Triples read from the layouts of arrays, by the kernels' loaders where the
// layout is one of theirs, and work shared among threads.
#include "arrays.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "index_reader.h"
#include "kernels.h"
#include "notation.h"
#include "parallel.h"

namespace latcalc {
namespace {

// Reverses the bytes of x by taking them off the low end of u and pushing them onto the low end of
// r. The work is done unsigned so that a negative value shifts in zeros, not copies of its sign.
template <typename T>
T byte_swapped(T x) {
  using U = std::make_unsigned_t<T>;
  U u = U(x);
  U r = 0;
  // For 16 bits, 0x0102 gives r = 0x02, then 0x0201. The casts back to U cut off what integer
  // promotion would otherwise keep above a narrow type's width.
  for (std::size_t i = 0; i < sizeof(T); ++i, u = U(u >> 8)) r = U(U(r << 8) | (u & 0xff));
  return T(r);
}

template <typename T, bool swapped>
T element(const char* p) {
  T x;
  std::memcpy(&x, p, sizeof x);  // any alignment
  if constexpr (swapped) x = byte_swapped(x);
  return x;
}

// Picks the fastest way that the strides allow, else goes index by index. A 3 x n int64 array
// stored row after row has stride 8 and step 8n, so it goes to the column loader. Strides are
// signed, and a negative one simply walks backwards through the loop below.
template <typename T, bool swapped>
void load(const char* p, std::ptrdiff_t stride, std::ptrdiff_t step, std::size_t n, indices* out) {
  if constexpr (std::is_same_v<T, std::int32_t> && !swapped) {
    if (stride == std::ptrdiff_t(sizeof(indices)) && step == std::ptrdiff_t(sizeof(T))) {
      std::memcpy(out, p, n * sizeof(indices));  // already the library's own
      return;
    }
    // In columns: the kernels' loader, in vector registers.
    if (stride == std::ptrdiff_t(sizeof(T))) return detail::machine_kernels().int32_columns(p, step, n, out);
  }
  if constexpr (std::is_same_v<T, std::int64_t> && !swapped) {
    const detail::kernels& k = detail::machine_kernels();
    if (stride == 3 * std::ptrdiff_t(sizeof(T)) && step == std::ptrdiff_t(sizeof(T)))
      return k.int64_rows(p, step, n, out);
    if (stride == std::ptrdiff_t(sizeof(T))) return k.int64_columns(p, step, n, out);
  }
  // Other types, swapped bytes and irregular strides end here; index_of narrows each value after
  // its bytes are in host order.
  for (std::size_t i = 0; i < n; ++i, p += stride) {
    out[i] = {index_of(element<T, swapped>(p)), index_of(element<T, swapped>(p + step)),
              index_of(element<T, swapped>(p + 2 * step))};
  }
}

template <typename T, bool swapped>
void load_four(const char* p, std::ptrdiff_t stride, std::ptrdiff_t step, std::size_t n, bool directions,
               indices* out) {
  for (std::size_t i = 0; i < n; ++i, p += stride) {
    const four_indices f{index_of(element<T, swapped>(p)), index_of(element<T, swapped>(p + step)),
                         index_of(element<T, swapped>(p + 2 * step)), index_of(element<T, swapped>(p + 3 * step))};
    const auto x = directions ? direction_from_four(f) : plane_from_four(f);
    // A refused row still fills its place, so out[i] keeps matching row i and an error found later
    // carries the right position. One index past index_max is enough to have the triple refused.
    out[i] = x ? *x : indices{index_max + 1, 0, 0};
  }
}

// Any width other than 4 is read as three indices.
template <typename T, bool swapped>
void load_any(const triple_layout& l, const char* p, std::ptrdiff_t stride, std::ptrdiff_t step, std::size_t n,
              indices* out) {
  if (l.width == 4) return load_four<T, swapped>(p, stride, step, n, l.directions, out);
  load<T, swapped>(p, stride, step, n, out);
}

// Turns the run-time byte order into a template argument, so the loops don't test it for each
// index. Single bytes have no order and take the unswapped path.
template <typename T>
void load_typed(const triple_layout& l, const char* p, std::ptrdiff_t stride, std::ptrdiff_t step, std::size_t n,
                indices* out) {
  if (l.swapped && sizeof(T) > 1) return load_any<T, true>(l, p, stride, step, n, out);
  load_any<T, false>(l, p, stride, step, n, out);
}

template <typename T>
std::string shown(const triple_layout& l, const char* at) {
  return std::to_string(l.swapped ? element<T, true>(at) : element<T, false>(at));
}

}  // namespace

// uint32 doesn't qualify although its size matches, since values from 2^31 up would read as
// negative. Only the spacing is judged here: no address is passed, so alignment is left to the
// caller.
bool is_native(const triple_layout& l, std::ptrdiff_t stride, std::ptrdiff_t step) {
  return l.type == integer_type::int32 && !l.swapped && l.width == 3 && stride == std::ptrdiff_t(sizeof(indices)) &&
         step == std::ptrdiff_t(sizeof(std::int32_t));
}

void load_triples(const triple_layout& l, const void* first, std::ptrdiff_t stride, std::ptrdiff_t step, std::size_t n,
                  indices* out) {
  const char* p = static_cast<const char*>(first);
  // Each enumerator has its case; a new integer_type needs one here and in index_as_given, or out
  // is left unwritten.
  switch (l.type) {
    case integer_type::int8: return load_typed<std::int8_t>(l, p, stride, step, n, out);
    case integer_type::uint8: return load_typed<std::uint8_t>(l, p, stride, step, n, out);
    case integer_type::int16: return load_typed<std::int16_t>(l, p, stride, step, n, out);
    case integer_type::uint16: return load_typed<std::uint16_t>(l, p, stride, step, n, out);
    case integer_type::int32: return load_typed<std::int32_t>(l, p, stride, step, n, out);
    case integer_type::uint32: return load_typed<std::uint32_t>(l, p, stride, step, n, out);
    case integer_type::int64: return load_typed<std::int64_t>(l, p, stride, step, n, out);
    case integer_type::uint64: return load_typed<std::uint64_t>(l, p, stride, step, n, out);
  }
}

std::string index_as_given(const triple_layout& l, const void* at) {
  const char* p = static_cast<const char*>(at);
  switch (l.type) {
    case integer_type::int8: return shown<std::int8_t>(l, p);
    case integer_type::uint8: return shown<std::uint8_t>(l, p);
    case integer_type::int16: return shown<std::int16_t>(l, p);
    case integer_type::uint16: return shown<std::uint16_t>(l, p);
    case integer_type::int32: return shown<std::int32_t>(l, p);
    case integer_type::uint32: return shown<std::uint32_t>(l, p);
    case integer_type::int64: return shown<std::int64_t>(l, p);
    case integer_type::uint64: return shown<std::uint64_t>(l, p);
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

// The qualification matters: unqualified, the call would find this function itself and recurse.
unsigned threads_for(int workers) { return detail::threads_for(workers); }

// chunk may run on several threads at once, so calls for different ranges must not write to shared
// state without synchronization.
span_result in_chunks(std::size_t n, int workers, const std::function<span_result(std::size_t, std::size_t)>& chunk,
                      const std::function<bool()>& between, bool angles) {
  return detail::in_chunks(n, workers, chunk, between, angles ? detail::angle_chunk_size : detail::chunk_size);
}

}  // namespace latcalc
