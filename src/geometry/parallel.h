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
#include <system_error>
#include <thread>
#include <vector>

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

// chunk(begin, end) over [0, n) on up to threads_for(workers) threads, this
// one among them; the earliest error of any chunk (chunks past it are not
// started). between() runs on this thread after each of its chunks, and
// ends the work where it returns false.
template <typename Chunk, typename Between>
span_result in_chunks(std::size_t n, int workers, Chunk chunk, Between between) {
  const std::size_t chunks = (n + chunk_size - 1) / chunk_size;
  const std::size_t threads = std::min<std::size_t>(threads_for(workers), chunks);
  if (threads <= 1 && chunks <= 1) return n == 0 ? span_result{} : chunk(0, n);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> earliest{n};
  std::atomic<bool> stop{false};
  std::mutex guard;
  span_result first{};
  const auto work = [&](bool here) {
    for (std::size_t c = next.fetch_add(1); c < chunks && !stop.load(std::memory_order_relaxed);
         c = next.fetch_add(1)) {
      const std::size_t begin = c * chunk_size;
      if (begin > earliest.load(std::memory_order_relaxed)) break;  // the chunks after it come later still
      const span_result r = chunk(begin, std::min(n, begin + chunk_size));
      if (!r) {
        const std::lock_guard<std::mutex> lock(guard);
        if (first || r.position < first.position) first = r;
        earliest.store(first.position, std::memory_order_relaxed);
      }
      if (here && !between()) stop.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> others;
  others.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      others.emplace_back(work, false);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those there are do the work
    }
  }
  work(true);
  for (std::thread& t : others) t.join();
  return first;
}

template <typename Chunk>
span_result in_chunks(std::size_t n, int workers, Chunk chunk) {
  return in_chunks(n, workers, chunk, [] { return true; });
}

}  // namespace latcalc::detail
