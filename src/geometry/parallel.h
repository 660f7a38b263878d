// SPDX-License-Identifier: MIT
// Work on many triples shared among threads: chunks handed out in turn, each
// to the next thread that is free, so that a busy core holds no one back.
// Every element is answered on its own, so the results do not depend on
// how many threads there are.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

#include "errors.h"

namespace latcalc::detail {

// Threads for a number of workers: itself where positive, else one for each core.
inline unsigned threads_for(int workers) {
  if (workers > 0) return unsigned(workers);
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());  // which reads a file each time
  return cores;
}

// Elements a chunk holds: large enough that handing one out costs nothing
// beside it, small enough that the last ones end together.
inline constexpr std::size_t chunk_size = 16384;
// The same for angles, each of which costs some six spacings.
inline constexpr std::size_t angle_chunk_size = chunk_size / 4;

// work(context, here) on up to `threads` threads at once, this one among
// them (here is true on it alone), returning when every one has ended. The
// others come from a pool of threads made once in each process (a child of
// fork makes its own) and kept; those not yet awake when this thread ends
// its share take no part. Where the pool is busy with other work (another
// caller's, or this call's own, nested), this thread does all of it.
void on_threads(std::size_t threads, void (*work)(void* context, bool here), void* context);

// chunk(begin, end) over [0, n) on up to threads_for(workers) threads, this
// one among them, each of them given `per_thread` chunks of `grain`
// elements at least, so that a call too small to repay the waking of a
// thread keeps to this one; the earliest error of any chunk (chunks past it
// are not started). between() runs on this thread after each of its
// chunks, and ends the work where it returns false. Where n is large, the
// chunks grow to some 32 a thread: each is a stream of memory that the
// processor's prefetching takes up anew, at a cost that small chunks of a
// long call repeat.
template <typename Chunk, typename Between>
span_result in_chunks(std::size_t n, int workers, Chunk chunk, Between between, std::size_t grain = chunk_size,
                      std::size_t per_thread = 4) {
  grain = std::max<std::size_t>(grain, n / (std::size_t(threads_for(workers)) * 32));
  const std::size_t chunks = (n + grain - 1) / grain;
  const std::size_t threads =
      std::min<std::size_t>(threads_for(workers), std::max<std::size_t>(1, chunks / per_thread));
  if (chunks <= 1) return n == 0 ? span_result{} : chunk(0, n);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> earliest{n};
  std::atomic<bool> stop{false};
  std::mutex guard;
  span_result first{};
  auto work = [&](bool here) {
    for (std::size_t c = next.fetch_add(1); c < chunks && !stop.load(std::memory_order_relaxed);
         c = next.fetch_add(1)) {
      const std::size_t begin = c * grain;
      if (begin > earliest.load(std::memory_order_relaxed)) break;  // the chunks after it come later still
      const span_result r = chunk(begin, std::min(n, begin + grain));
      if (!r) {
        const std::lock_guard<std::mutex> lock(guard);
        if (first || r.position < first.position) first = r;
        earliest.store(first.position, std::memory_order_relaxed);
      }
      if (here && !between()) stop.store(true, std::memory_order_relaxed);
    }
  };
  if (threads <= 1) {
    work(true);
  } else {
    on_threads(
        threads, [](void* w, bool here) { (*static_cast<decltype(work)*>(w))(here); }, &work);
  }
  return first;
}

template <typename Chunk>
span_result in_chunks(std::size_t n, int workers, Chunk chunk) {
  return in_chunks(n, workers, chunk, [] { return true; });
}

}  // namespace latcalc::detail
