// SPDX-License-Identifier: MIT
// The threads that share the span questions: the same bits from callers on
// several threads at once, from work nested in work, and in a child of fork,
// whether or not another thread had the threads at the fork; and a cell
// whose first questions come from several threads at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "cell.h"
#include "parallel.h"

namespace {

using latcalc::cell;
using latcalc::indices;

std::vector<indices> random_triples(std::size_t n) {
  std::mt19937_64 rng(29);
  std::uniform_int_distribution<int> index(-50, 50);
  std::vector<indices> t(n);
  for (auto& x : t) {
    x = {index(rng), index(rng), index(rng)};
    if (x.h == 0 && x.k == 0 && x.l == 0) x.l = 1;
  }
  return t;
}

struct Fixture {
  cell c = *cell::triclinic(5.1, 6.2, 7.3, 80, 95, 100);
  std::vector<indices> p = random_triples(300'000);
  std::vector<double> expected = [this] {
    std::vector<double> d(p.size());
    EXPECT_TRUE(c.spacing(p, d, 1));
    return d;
  }();
  bool same(int workers) const {
    std::vector<double> d(p.size());
    return c.spacing(p, d, workers) && std::memcmp(d.data(), expected.data(), d.size() * sizeof(double)) == 0;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

TEST(Pool, CallersOnSeveralThreadsAtOnceGetTheSameBits) {
  const Fixture& f = fixture();
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  callers.reserve(6);
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&, t] {
      for (int round = 0; round < 8; ++round) wrong += f.same(t % 2 == 0 ? -1 : 3 + t) ? 0 : 1;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Pool, WorkNestedInSharedWorkEnds) {
  std::vector<std::size_t> sums(64);
  const auto r = latcalc::detail::in_chunks(
      sums.size() * 1024, -1,
      [&](std::size_t begin, std::size_t end) {
        std::atomic<std::size_t> inner{0};
        latcalc::detail::in_chunks(
            end - begin, -1,
            [&](std::size_t b, std::size_t e) {
              inner += e - b;
              return latcalc::span_result{};
            },
            [] { return true; }, 16);
        sums[begin / 1024] = inner;
        return latcalc::span_result{};
      },
      [] { return true; }, 1024);
  EXPECT_TRUE(r);
  for (const std::size_t s : sums) EXPECT_EQ(s, 1024u);
}

TEST(Pool, ACellFirstAskedOnSeveralThreadsAtOnceIsPreparedOnce) {
  const Fixture& f = fixture();
  for (int round = 0; round < 20; ++round) {
    const cell fresh = *cell::triclinic(5.1, 6.2, 7.3, 80, 95, 100);
    std::atomic<int> waiting{4};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    askers.reserve(4);
    for (int t = 0; t < 4; ++t) {
      askers.emplace_back([&, t] {
        const cell copy = fresh;  // the copies share what is prepared
        --waiting;
        while (waiting > 0) {
        }
        const std::size_t i = std::size_t(t) * 1000;
        wrong += *copy.spacing(f.p[i]) == f.expected[i] ? 0 : 1;
      });
    }
    for (auto& t : askers) t.join();
    EXPECT_EQ(wrong, 0) << round;
  }
}

// The child's answers, as its exit status: 0 where they are the parent's.
int in_a_child(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a child that hangs ends by the signal
    _exit(check() ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

TEST(Pool, AChildOfForkMakesItsOwnThreads) {
  const Fixture& f = fixture();
  ASSERT_TRUE(f.same(-1));  // the pool made, its threads asleep
  EXPECT_EQ(in_a_child([&] { return f.same(-1) && f.same(4); }), 0);
  // Forked while another thread has the pool.
  std::atomic<bool> done{false};
  std::thread busy([&] {
    while (!done) static_cast<void>(f.same(-1));
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(in_a_child([&] { return f.same(-1); }), 0) << i;
  done = true;
  busy.join();
}

}  // namespace
