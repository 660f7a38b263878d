// SPDX-License-Identifier: MIT
// The span questions on every vector unit this machine runs, and on 1, 2
// and many threads, give the single calls' answers bit for bit: on ordinary
// cells, cells whose forms cancel, cells near the ends of the range and wide
// ones, for lengths that are and are not multiples of a vector, from
// triples at every alignment of a block; and the first error they report is
// the earliest.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cell.h"
#include "kernels.h"

namespace {

using latcalc::cell;
using latcalc::index_error;
using latcalc::indices;

struct Named {
  std::string name;
  cell c;
};

std::vector<Named> cells() {
  return {
      {"cubic", *cell::cubic(5.4309)},
      {"hexagonal", *cell::hexagonal(4.9134, 5.4052)},
      {"rhombohedral", *cell::rhombohedral(5.1, 70)},
      {"monoclinic", *cell::monoclinic(5.3, 9.1, 7.2, 103.5)},
      {"triclinic", *cell::triclinic(5.1, 6.2, 7.3, 80, 95, 100)},
      {"thin triclinic", *cell::triclinic(5, 6, 7, 40, 50, 90 - 1e-5)},
      {"sharp rhombohedral", *cell::rhombohedral(4, 1e-4)},
      {"small edges", *cell::orthorhombic(3e-100, 4e-100, 5e-100)},
      {"near the normal range", *cell::cubic(3e-300)},
      {"wide", *cell::triclinic(1e-300, 1e300, 1, 80, 85, 95)},
      {"wide, with angles below the least subnormal", *cell::triclinic(1e-300, 1e300, 1e30, 80, 85, 95)},
      {"thin, a plane in a hundred cancelling", *cell::triclinic(5, 6, 7, 60, 60, 119.99)},
      {"thinner, a plane in a thousand cancelling in the basis", *cell::triclinic(5, 6, 7, 60, 60, 120 - 1e-7)},
      {"needle", *cell::triclinic(3, 4, 5, 1e-5, 1.5e-5, 2e-5)},
      {"thin monoclinic", *cell::monoclinic(5, 9, 7, 179.9999)},
      {"edges far apart", *cell::triclinic(1, 1e10, 1, 80, 85, 95)},
      {"wide hexagonal", *cell::hexagonal(1e-200, 1e200)},
      {"wide tetragonal", *cell::tetragonal(1e250, 1e-250)},
      {"wide cubic", *cell::cubic(1e-200)},
      {"wide rhombohedral", *cell::rhombohedral(1e-300, 70)},
  };
}

std::vector<indices> random_triples(std::mt19937_64& rng, std::size_t n, int limit) {
  std::uniform_int_distribution<int> index(-limit, limit);
  std::vector<indices> t(n);
  for (auto& x : t) {
    x = {index(rng), index(rng), index(rng)};
    if (x.h == 0 && x.k == 0 && x.l == 0) x.h = 1;
  }
  return t;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

class EveryUnit : public ::testing::Test {
 protected:
  void TearDown() override { latcalc::detail::use_kernels(latcalc::detail::every_kernel().back()); }
};

TEST_F(EveryUnit, SpansGiveTheSingleAnswersBitForBit) {
  std::mt19937_64 rng(22);
  const std::size_t lengths[] = {1, 3, 4, 5, 7, 9, 31, 511, 512, 513, 1500};
  for (const auto& unit : latcalc::detail::every_kernel()) {
    latcalc::detail::use_kernels(unit);
    for (const Named& x : cells()) {
      const std::vector<indices> p = random_triples(rng, 1600, 40), q = random_triples(rng, 1600, 40);
      for (const std::size_t n : lengths) {
        for (const std::size_t offset : {0, 1, 3}) {
          const std::span<const indices> ps(p.data() + offset, n), qs(q.data() + offset, n);
          std::vector<double> d(n), phi(n), rho(n), one(n);
          const bool ok = x.c.spacing(ps, d) && x.c.plane_angle(ps, qs, phi) && x.c.zone_angle(ps, qs, rho) &&
                          x.c.plane_angle(ps, qs.first(1), one);
          ASSERT_TRUE(ok) << unit.unit << " " << x.name;
          for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(same_bits(d[i], *x.c.spacing(ps[i]))) << unit.unit << " " << x.name << " " << i;
            ASSERT_TRUE(same_bits(phi[i], *x.c.plane_angle(ps[i], qs[i]))) << unit.unit << " " << x.name << " " << i;
            ASSERT_TRUE(same_bits(rho[i], *x.c.zone_angle(ps[i], qs[i]))) << unit.unit << " " << x.name << " " << i;
            ASSERT_TRUE(same_bits(one[i], *x.c.plane_angle(ps[i], qs[0]))) << unit.unit << " " << x.name << " " << i;
          }
        }
      }
    }
  }
}

TEST_F(EveryUnit, ThreadsChangeNoBitAndReportTheEarliestError) {
  std::mt19937_64 rng(23);
  const std::size_t n = 200'000;  // some chunks a thread
  for (const auto& unit : latcalc::detail::every_kernel()) {
    latcalc::detail::use_kernels(unit);
    for (const Named& x : {cells()[4], cells()[5], cells()[9]}) {
      const std::vector<indices> p = random_triples(rng, n, 60), q = random_triples(rng, n, 60);
      std::vector<double> alone(n), shared(n);
      for (const int workers : {2, 7, -1}) {
        ASSERT_TRUE(x.c.spacing(p, alone, 1) && x.c.spacing(p, shared, workers));
        EXPECT_EQ(std::memcmp(alone.data(), shared.data(), n * sizeof(double)), 0) << x.name << " " << workers;
        ASSERT_TRUE(x.c.zone_angle(p, q, alone, 1) && x.c.zone_angle(p, q, shared, workers));
        EXPECT_EQ(std::memcmp(alone.data(), shared.data(), n * sizeof(double)), 0) << x.name << " " << workers;
      }
      // Errors in several chunks: the first is reported, and every answer before it is written.
      std::vector<indices> bad = p;
      bad[150'001] = {0, 0, 0};
      bad[90'000] = {40'000, 0, 0};
      bad[170'000] = {0, 0, 0};
      std::vector<double> out(n, -1);
      const latcalc::span_result r = x.c.spacing(bad, out, -1);
      EXPECT_EQ(r.error, index_error::out_of_range) << x.name;
      EXPECT_EQ(r.position, 90'000u) << x.name;
      ASSERT_TRUE(x.c.spacing(std::span<const indices>(p).first(90'000), std::span<double>(alone).first(90'000)));
      EXPECT_EQ(std::memcmp(alone.data(), out.data(), 90'000 * sizeof(double)), 0) << x.name;
      const latcalc::span_result angle = x.c.plane_angle(q, bad, out, 3);
      EXPECT_EQ(angle.error, index_error::out_of_range);
      EXPECT_EQ(angle.position, 90'000u);
    }
  }
}

// Wide cells whose forms in double hold for every plane in range, up to the
// ends of the normal range, and just beyond them: the spans over the whole
// index range give the single calls' answers, and their first refusal.
TEST_F(EveryUnit, WideSpansHoldOverTheWholeIndexRange) {
  std::mt19937_64 rng(24);
  std::vector<indices> t = random_triples(rng, 3000, 3);
  for (const indices& x : std::vector<indices>{{1, 0, 0}, {0, 0, -1}, {0, 1, 1}, {-32768, 32767, 32767}})
    t.insert(t.begin() + 2000, x);
  const std::vector<indices> large = random_triples(rng, 3000, latcalc::index_max);
  t.insert(t.end(), large.begin(), large.end());
  t.push_back({latcalc::index_max, latcalc::index_max, latcalc::index_max});
  const cell wide[] = {*cell::cubic(0x1p-1004),
                       *cell::cubic(0x1p-1008),
                       *cell::cubic(0x1p1019),
                       *cell::cubic(0x1p1020),
                       *cell::tetragonal(0x1p-1003, 0x1p-900),
                       *cell::triclinic(0x1p-1000, 1e-290, 0x1p-990, 80, 85, 95),
                       *cell::triclinic(1e300, 1e-300, 1e300, 80, 85, 95),
                       *cell::triclinic(1, 1e30, 1, 89, 91, 120),
                       *cell::triclinic(5e-300, 6e-300, 7e-300, 60, 60, 119.99),
                       *cell::monoclinic(1e-200, 1e200, 1e-100, 100)};
  for (const auto& unit : latcalc::detail::every_kernel()) {
    latcalc::detail::use_kernels(unit);
    for (std::size_t c = 0; c < std::size(wide); ++c) {
      std::vector<double> d(t.size());
      const latcalc::span_result r = wide[c].spacing(t, d);
      std::size_t i = 0;
      for (; i < t.size(); ++i) {
        const auto one = wide[c].spacing(t[i]);
        if (!one) break;
        ASSERT_TRUE(same_bits(d[i], *one)) << unit.unit << " cell " << c << " " << i;
      }
      const auto refusal = i < t.size() ? wide[c].spacing(t[i]).error() : index_error::none;
      EXPECT_EQ(r.error, refusal) << unit.unit << " cell " << c;
      EXPECT_EQ(r.position, i < t.size() ? i : 0) << unit.unit << " cell " << c;
    }
  }
}

// The pairs of wide cells whose forms the scaled metrics lose, those of a
// triple with its largest component 0 (h of planes, v of zone axes, in
// these cells), among others and near parallel: on every unit, the single
// calls' answers.
TEST_F(EveryUnit, WideCellPairsWithTheLeastComponents) {
  std::mt19937_64 rng(25);
  std::vector<indices> p = random_triples(rng, 1500, 12), q = random_triples(rng, 1500, 12);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (i % 3 != 0) p[i].h = 0;
    if (i % 3 == 1) q[i].h = 0;
    if (i % 4 == 0) p[i].k = 0;
    if (i % 4 == 1) q[i].k = 0;
    for (indices* t : {&p[i], &q[i]})
      if (t->h == 0 && t->k == 0 && t->l == 0) t->l = 1;
  }
  const cell wide[] = {*cell::triclinic(1e-300, 1, 1e-8, 80, 85, 95), *cell::triclinic(1e-300, 1e300, 1, 80, 85, 95),
                       *cell::triclinic(1e-8, 1, 1e-300, 100, 70, 105)};
  for (const auto& unit : latcalc::detail::every_kernel()) {
    latcalc::detail::use_kernels(unit);
    for (std::size_t c = 0; c < std::size(wide); ++c) {
      std::vector<double> phi(p.size()), rho(p.size());
      ASSERT_TRUE(wide[c].plane_angle(p, q, phi) && wide[c].zone_angle(p, q, rho));
      for (std::size_t i = 0; i < p.size(); ++i) {
        ASSERT_TRUE(same_bits(phi[i], *wide[c].plane_angle(p[i], q[i]))) << unit.unit << " cell " << c << " " << i;
        ASSERT_TRUE(same_bits(rho[i], *wide[c].zone_angle(p[i], q[i]))) << unit.unit << " cell " << c << " " << i;
      }
    }
  }
}

// Regression: one triple on each side and many results read past the first.
TEST(Kernels, OneTripleOnEachSideGoesWithEveryResult) {
  const cell c = *cell::monoclinic(5.3, 9.1, 7.2, 103.5);
  const indices p[] = {{1, 2, 3}}, q[] = {{-2, 1, 0}};
  std::vector<double> out(1000, -1);
  ASSERT_TRUE(c.plane_angle(p, q, out));
  for (const double x : out) EXPECT_EQ(x, *c.plane_angle(p[0], q[0]));
  const indices zero[] = {{0, 0, 0}};
  EXPECT_EQ(c.zone_angle(zero, q, out).error, index_error::zero_axis);
}

TEST(Kernels, TheWidestUnitIsInUse) {
  const auto units = latcalc::detail::every_kernel();
  ASSERT_FALSE(units.empty());
  EXPECT_STREQ(latcalc::detail::machine_kernels().unit, units.back().unit);
}

}  // namespace
