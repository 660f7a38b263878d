// SPDX-License-Identifier: MIT
// The pool of threads that shared work runs on: made when work first asks
// for more than one thread, grown to the most asked since, and kept for the
// life of the process. Its threads sleep between calls.
#include "parallel.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <system_error>

namespace latcalc::detail {

namespace {

// More threads than this are never of use.
constexpr std::size_t most_threads = 256;

class pool {
 public:
  // work(context, here) on this thread and on up to `helpers` of the pool's;
  // false, and nothing done, where another call has the pool.
  bool run(std::size_t helpers, void (*work)(void*, bool), void* context) {
    const std::unique_lock<std::mutex> mine(caller_, std::try_to_lock);
    if (!mine.owns_lock()) return false;
    grow(std::min(helpers, most_threads - 1));
    {
      const std::lock_guard<std::mutex> lock(state_);
      work_ = work;
      context_ = context;
      wanted_ = helpers;
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    work(context, true);
    std::unique_lock<std::mutex> lock(state_);
    open_ = false;  // a helper that wakes from here on takes no part
    ended_.wait(lock, [this] { return working_ == 0; });
    return true;
  }

 private:
  void grow(std::size_t helpers) {
    while (made_ < helpers) {
      try {
        std::thread(&pool::serve, this, made_).detach();
      } catch (const std::system_error&) {
        return;  // no more threads to be had: those there are do the work
      }
      ++made_;
    }
  }

  void serve(std::size_t id) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(state_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (!open_ || id >= wanted_) continue;
      ++working_;
      void (*const work)(void*, bool) = work_;
      void* const context = context_;
      lock.unlock();
      work(context, false);
      lock.lock();
      // cppcheck-suppress knownConditionTrueFalse ; the caller closes the call while the lock is given up
      if (--working_ == 0 && !open_) ended_.notify_one();
    }
  }

  std::mutex caller_;  // held by the call that has the pool
  std::size_t made_ = 0;
  std::mutex state_;
  std::condition_variable wake_, ended_;
  std::uint64_t generation_ = 0;
  void (*work_)(void*, bool) = nullptr;
  void* context_ = nullptr;
  std::size_t wanted_ = 0, working_ = 0;
  bool open_ = false;
};

// The process's pool. A child of fork has none of its parent's threads: it
// forgets the pool (whose locks another thread may have held at the fork)
// and makes its own when it first needs one. Pools are never freed, since
// their threads may outlive every static object.
std::atomic<pool*> current{nullptr};

pool& the_pool() {
  static const bool forgotten_in_children = [] {
    return pthread_atfork(nullptr, nullptr, [] { current.store(nullptr); }) == 0;
  }();
  static_cast<void>(forgotten_in_children);
  pool* p = current.load(std::memory_order_acquire);
  if (p != nullptr) return *p;
  auto* made = new pool;  // NOLINT(cppcoreguidelines-owning-memory): kept for the life of the process
  if (current.compare_exchange_strong(p, made, std::memory_order_acq_rel)) return *made;
  delete made;  // NOLINT(cppcoreguidelines-owning-memory)
  return *p;
}

}  // namespace

void on_threads(std::size_t threads, void (*work)(void*, bool), void* context) {
  if (threads > 1 && the_pool().run(threads - 1, work, context)) return;
  work(context, true);
}

}  // namespace latcalc::detail
