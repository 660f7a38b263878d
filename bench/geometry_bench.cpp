// SPDX-License-Identifier: MIT
// Cost of one call of each calculation for each crystal system, beside the
// same question asked of gemmi two ways: a cell built from the raw parameters
// and then asked (what one call of ours does), and the question alone on a
// cell built once (what a program asking many questions of one cell pays).
// Runs are repeated in random order; the ratios are those of the medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <gemmi/unitcell.hpp>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cell.h"
#include "cells.h"
#include "geometry.h"
#include "kernels.h"
#include "parallel.h"

namespace {

using cells::Cell;
using cells::Triple;

// Cell holds its angles in radians: they reach latcalc::spacing and its fellows unchanged, while
// gemmi_cell and prepared_cell_of divide them by deg, because the constructors they call take
// degrees. An angle of pi / 2 divided by pi / 180 gives 90.
constexpr double deg = std::numbers::pi / 180;
// Every per-query list is built with exactly this many entries, so i++ % queries stays in bounds
// however many iterations are run. As a power of two, 1024 turns the unsigned remainder into a
// mask of the low bits, which adds next to nothing to the timed loops.
constexpr std::size_t queries = 1024;

struct Query {
  Cell cell;
  Triple p, q;
};

// Built on the first request for a system and then shared, so all the benchmarks of that system
// answer the same questions. The seed is the system's own character, which makes the list the same
// from run to run. The reference stays good as other systems are added, since a std::map does not
// move its elements.
const std::vector<Query>& queries_of(char system) {
  static std::map<char, std::vector<Query>> all;
  auto& list = all[system];
  if (list.empty()) {
    std::mt19937_64 rng(static_cast<unsigned>(system));
    // A braced list is evaluated left to right, so the cell, p and q draw from rng in a fixed
    // order; as arguments of an ordinary function call the order would be up to the compiler and
    // the queries could differ between builds.
    for (std::size_t i = 0; i < queries; ++i)
      list.push_back({cells::random_cell(system, rng), cells::random_triple(rng), cells::random_triple(rng)});
  }
  return list;
}

// A spacing uses only the p of a query; both angles use p and q.
enum class Question { spacing, planar_angle, zonal_angle };

// Hands over the raw parameters on every call, so whatever work the cell needs is paid for each
// time. Any question other than the two named cases is taken as the zonal angle.
double ours(Question what, const Query& x, char s) {
  const Cell& c = x.cell;
  switch (what) {
    case Question::spacing: return latcalc::spacing(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, x.p.h, x.p.k, x.p.l, s);
    case Question::planar_angle:
      return latcalc::planar_angle(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, x.p.h, x.p.k, x.p.l, x.q.h, x.q.k, x.q.l,
                                   s);
    default:
      return latcalc::zonal_angle(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, x.p.h, x.p.k, x.p.l, x.q.h, x.q.k, x.q.l, s);
  }
}

// The product p G q for a symmetric tensor. SMat33 stores each off-diagonal element once, so it is
// multiplied by both cross terms: for p = q = (1, 1, 0) the result is u11 + u22 + 2 u12. The
// bracketed sums are formed in the triple's own index type before they meet a double, so that type
// limits how large the indices may be.
template <typename T>
double form(const gemmi::SMat33<double>& g, T p, T q) {
  return g.u11 * p.h * q.h + g.u22 * p.k * q.k + g.u33 * p.l * q.l + g.u12 * (p.h * q.k + p.k * q.h) +
         g.u13 * (p.h * q.l + p.l * q.h) + g.u23 * (p.k * q.l + p.l * q.k);
}

// The angle in radians, from cos = pGq / sqrt(pGp qGq). With a cubic metric of a^2 on the
// diagonal, (1, 0, 0) and (1, 1, 0) give a^2 / sqrt(a^2 * 2 a^2) = 0.7071, which is pi / 4.
// Neither triple may be all zeros, or the quotient is 0 / 0 and the result NaN.
template <typename T>
double angle_in(const gemmi::SMat33<double>& g, T p, T q) {
  return std::acos(form(g, p, q) / std::sqrt(form(g, p, p) * form(g, q, q)));
}

gemmi::UnitCell gemmi_cell(const Cell& c) {
  return gemmi::UnitCell(c.a, c.b, c.c, c.alpha / deg, c.beta / deg, c.gamma / deg);
}

// The cell is constructed inside the timed call on purpose, to match what ours does with raw
// parameters. Plane normals are measured with the reciprocal tensor and zone axes with the direct
// one; swapping them would still run but answer the other question.
double gemmi_answer(Question what, const Query& x) {
  const gemmi::UnitCell cell = gemmi_cell(x.cell);
  if (what == Question::spacing) return cell.calculate_d({{x.p.h, x.p.k, x.p.l}});
  return angle_in(what == Question::planar_angle ? cell.reciprocal_metric_tensor() : cell.metric_tensor(), x.p, x.q);
}

// A gemmi cell with its two metric tensors, built before the timing.
struct Built {
  gemmi::UnitCell cell;
  gemmi::SMat33<double> direct, reciprocal;
};

// Entry n is made from query n of the same system, and the benchmarks rely on that pairing when
// they index both lists with one number.
const std::vector<Built>& built_cells_of(char system) {
  static std::map<char, std::vector<Built>> all;
  auto& list = all[system];
  if (list.empty()) {
    for (const Query& x : queries_of(system)) {
      const gemmi::UnitCell cell = gemmi_cell(x.cell);
      list.push_back({cell, cell.metric_tensor(), cell.reciprocal_metric_tensor()});
    }
  }
  return list;
}

// Differs from gemmi_answer only in taking the cell and tensors ready made, so the gap between the
// two timings is the cost of building them.
double gemmi_query(Question what, const Built& b, const Query& x) {
  if (what == Question::spacing) return b.cell.calculate_d({{x.p.h, x.p.k, x.p.l}});
  return angle_in(what == Question::planar_angle ? b.reciprocal : b.direct, x.p, x.q);
}

// The list is fetched before the loop so that generating it is not timed. DoNotOptimize makes the
// compiler produce each result, which it could otherwise drop as unused.
void bench_ours(benchmark::State& state, Question what, char s) {
  const auto& list = queries_of(s);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ours(what, list[i++ % queries], s));
}

void bench_gemmi(benchmark::State& state, Question what, char s) {
  const auto& list = queries_of(s);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(gemmi_answer(what, list[i++ % queries]));
}

void bench_gemmi_query(benchmark::State& state, Question what, char s) {
  const auto& list = queries_of(s);
  const auto& built = built_cells_of(s);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t n = i++ % queries;
    benchmark::DoNotOptimize(gemmi_query(what, built[n], list[n]));
  }
}

latcalc::indices indices_of(Triple t) { return {t.h, t.k, t.l}; }

// Passes only the parameters a system leaves free: a cubic cell takes a alone, a monoclinic one
// its three edges and beta. The results are dereferenced without a test, so the parameters must be
// ones the factory accepts. Any character other than '1' to '6' makes a triclinic cell.
latcalc::cell prepared_cell_of(char system, const Cell& c) {
  const double al = c.alpha / deg, be = c.beta / deg, ga = c.gamma / deg;
  switch (system) {
    case '1': return *latcalc::cell::cubic(c.a);
    case '2': return *latcalc::cell::tetragonal(c.a, c.c);
    case '3': return *latcalc::cell::orthorhombic(c.a, c.b, c.c);
    case '4': return *latcalc::cell::hexagonal(c.a, c.c);
    case '5': return *latcalc::cell::rhombohedral(c.a, al);
    case '6': return *latcalc::cell::monoclinic(c.a, c.b, c.c, be);
    default: return *latcalc::cell::triclinic(c.a, c.b, c.c, al, be, ga);
  }
}

// Building a cell: ours alone, and with its first spacing (which prepares
// its forms); gemmi's UnitCell, and with its first spacing.
void bench_build(benchmark::State& state, char s, bool ask) {
  // The cell is made anew in each iteration, so with ask set the spacing is the first one asked of
  // it and includes the preparation that bench_prepared leaves out.
  const auto& list = queries_of(s);
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& x = list[i++ % queries];
    const latcalc::cell c = prepared_cell_of(s, x.cell);
    if (ask) {
      benchmark::DoNotOptimize(*c.spacing(indices_of(x.p)));
    } else {
      benchmark::DoNotOptimize(c);
    }
  }
}

void bench_build_gemmi(benchmark::State& state, char s, bool ask) {
  const auto& list = queries_of(s);
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& x = list[i++ % queries];
    gemmi::UnitCell c = gemmi_cell(x.cell);
    if (ask) {
      benchmark::DoNotOptimize(c.calculate_d({{x.p.h, x.p.k, x.p.l}}));
    } else {
      benchmark::DoNotOptimize(c);
    }
  }
}

// Our prepared cells of the same parameters, built before the timing.
const std::vector<latcalc::cell>& prepared_cells_of(char system) {
  static std::map<char, std::vector<latcalc::cell>> all;
  auto& list = all[system];
  if (list.empty()) {
    for (const Query& x : queries_of(system)) {
      list.push_back(prepared_cell_of(system, x.cell));
      // Asked of the element in the list, not of a temporary, because that element is the one the
      // timed loop will use.
      static_cast<void>(list.back().spacing({1, 0, 0}));  // its forms prepared before the timing
    }
  }
  return list;
}

// The question is a template argument so that if constexpr settles it at compile time and no
// branch on it is left in the timed loop; bench_prepared_question turns the run-time value into
// the right instance once, before timing.
template <Question what>
void bench_prepared(benchmark::State& state, char s) {
  const auto& list = queries_of(s);
  const auto& prepared = prepared_cells_of(s);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t n = i++ % queries;
    const latcalc::indices p = indices_of(list[n].p), q = indices_of(list[n].q);
    const latcalc::cell& c = prepared[n];
    if constexpr (what == Question::spacing) {
      benchmark::DoNotOptimize(*c.spacing(p));
    } else if constexpr (what == Question::planar_angle) {
      benchmark::DoNotOptimize(*c.plane_angle(p, q));
    } else {
      benchmark::DoNotOptimize(*c.zone_angle(p, q));
    }
  }
}

void bench_prepared_question(benchmark::State& state, Question what, char s) {
  switch (what) {
    case Question::spacing: return bench_prepared<Question::spacing>(state, s);
    case Question::planar_angle: return bench_prepared<Question::planar_angle>(state, s);
    default: return bench_prepared<Question::zonal_angle>(state, s);
  }
}

// Many planes of one cell, N from the benchmark's argument: our span calls
// on one thread and on every core, on each vector unit, beside a loop over
// gemmi's calculate_d on a cell built once, and beside the floor of the same
// bytes: reading the triples and writing a double for each.
const std::vector<latcalc::indices>& many_planes(std::size_t n) {
  // Callers hold the list for n while asking for the one for n + 1, which is sound because
  // inserting into a std::map leaves references to its other elements valid. The seed is n itself,
  // so each length has its own repeatable sequence.
  static std::map<std::size_t, std::vector<latcalc::indices>> all;
  auto& planes = all[n];
  if (planes.empty()) {
    std::mt19937_64 rng(n);
    for (std::size_t i = 0; i < n; ++i) planes.push_back(indices_of(cells::random_triple(rng, 30)));
  }
  return planes;
}

// The same parameters are written out in bench_gemmi_loop; the two must be kept equal for the span
// ratios to compare like with like.
const latcalc::cell& span_cell() {
  static const latcalc::cell c = *latcalc::cell::triclinic(5.1, 6.2, 7.3, 80, 95, 100);
  return c;
}

enum class Span { spacing, plane_angle };

void bench_span(benchmark::State& state, Span what, int workers, const latcalc::detail::kernels* unit) {
  const std::size_t n = std::size_t(state.range(0));
  const auto& p = many_planes(n);
  // Asking for n + 1 gives a list from another seed. With n it would be the very list p refers to,
  // and every angle would be that of a plane with itself. The spare last triple is cut off by
  // first(n).
  const auto& q = many_planes(n + 1);
  std::vector<double> out(n);
  // The choice of unit outlasts this function, so it is made before the loop and set to the last
  // kernel again at the end; otherwise later benchmarks, which may come in random order, could
  // start with whichever unit ran here.
  latcalc::detail::use_kernels(*unit);
  for (auto _ : state) {
    if (what == Span::spacing) {
      benchmark::DoNotOptimize(span_cell().spacing(p, out, workers));
    } else {
      benchmark::DoNotOptimize(span_cell().plane_angle(p, std::span(q).first(n), out, workers));
    }
    // Makes the compiler treat the results in memory as read, so the writes cannot be removed or
    // put off past the iteration.
    benchmark::ClobberMemory();
  }
  latcalc::detail::use_kernels(latcalc::detail::every_kernel().back());
}

void bench_gemmi_loop(benchmark::State& state, Span what) {
  const std::size_t n = std::size_t(state.range(0));
  const gemmi::UnitCell cell(5.1, 6.2, 7.3, 80, 95, 100);
  const gemmi::SMat33<double> reciprocal = cell.reciprocal_metric_tensor();
  const auto& p = many_planes(n);
  const auto& q = many_planes(n + 1);
  std::vector<double> d(n);
  for (auto _ : state) {
    if (what == Span::spacing) {
      for (std::size_t i = 0; i < n; ++i) d[i] = cell.calculate_d({{p[i].h, p[i].k, p[i].l}});
    } else {
      // Dividing by deg turns the radians of angle_in into degrees, and that division is part of
      // the time measured.
      for (std::size_t i = 0; i < n; ++i) d[i] = angle_in(reciprocal, p[i], q[i]) / deg;
    }
    benchmark::ClobberMemory();
  }
}

// The triples read and a double written for each, in the same chunks: one
// triple for a spacing, two for an angle.
void bench_floor(benchmark::State& state, Span what, int workers) {
  const std::size_t n = std::size_t(state.range(0));
  const auto& p = many_planes(n);
  const auto& q = many_planes(n + 1);
  std::vector<double> out(n);
  for (auto _ : state) {
    latcalc::detail::in_chunks(n, workers, [&](std::size_t begin, std::size_t end) {
      if (what == Span::spacing) {
        for (std::size_t i = begin; i < end; ++i) out[i] = double(p[i].h + p[i].k + p[i].l);
      } else {
        for (std::size_t i = begin; i < end; ++i) out[i] = double(p[i].h + p[i].k + p[i].l + q[i].h + q[i].k + q[i].l);
      }
      return latcalc::span_result{};
    });
    benchmark::ClobberMemory();
  }
}

// Used both to register the benchmarks and to look their medians up by name, so a size added here
// shows up in the table without further change.
constexpr std::int64_t sizes[] = {100, 10'000, 100'000, 1'000'000, 10'000'000};

// Keeps the median time per call of each benchmark, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Single runs and the other aggregates are passed over. A median exists only when benchmarks
      // are repeated, so a run without repetitions leaves the map empty. Real time is kept because
      // the work of span-all is spread over threads, which the main thread's CPU time would not
      // show.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        ns_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime();
    }
  }
  void print_ratios() const {
    std::printf("\nmedians, ns per call; ratios ours / gemmi\n");
    std::printf("%-26s %8s %12s %8s %12s %8s %9s %8s\n", "question/system", "ours", "gemmi build", "ratio",
                "gemmi query", "ratio", "prepared", "ratio");
    for (const auto& [name, t] : ns_) {
      // The rows are led by the "ours/" entries; the five characters of that prefix are cut off to
      // find the partners, as "ours/spacing/cubic" leads to "gemmi-query/spacing/cubic". A row
      // lacking any partner, as after a filtered run, is left out.
      if (name.rfind("ours/", 0) != 0) continue;
      const std::string rest = name.substr(5);
      const auto built = ns_.find("gemmi/" + rest), query = ns_.find("gemmi-query/" + rest),
                 prepared = ns_.find("prepared/" + rest);
      if (built == ns_.end() || query == ns_.end() || prepared == ns_.end()) continue;
      // The last ratio sets prepared, not ours, against gemmi's query, since both ask a cell that
      // already exists.
      std::printf("%-26s %8.2f %12.2f %8.2f %12.2f %8.2f %9.2f %8.2f\n", rest.c_str(), t, built->second,
                  t / built->second, query->second, t / query->second, prepared->second,
                  prepared->second / query->second);
    }
    std::printf("\nbuilding a cell, ns; ratios ours / gemmi's UnitCell\n");
    std::printf("%-14s %8s %8s %8s %14s %14s %8s\n", "system", "ours", "gemmi", "ratio", "ours, first d",
                "gemmi, first d", "ratio");
    for (const char* system :
         {"cubic", "tetragonal", "orthorhombic", "hexagonal", "rhombohedral", "monoclinic", "triclinic"}) {
      // A missing benchmark gives NaN, which carries through the ratios and prints as nan, so a
      // partial run still gets its table.
      const auto t = [&](const char* kind) {
        const auto x = ns_.find(std::string(kind) + "/" + system);
        return x == ns_.end() ? NAN : x->second;
      };
      std::printf("%-14s %8.2f %8.2f %8.2f %14.2f %14.2f %8.2f\n", system, t("build"), t("build-gemmi"),
                  t("build") / t("build-gemmi"), t("build-ask"), t("build-ask-gemmi"),
                  t("build-ask") / t("build-ask-gemmi"));
    }
    std::printf(
        "\nns a plane (a pair for angles), triclinic cell, int32 triples; ratios to gemmi's loop, of every core to "
        "one, and to the floor\n");
    const auto units = latcalc::detail::every_kernel();
    std::printf("%-12s %10s %9s", "question", "N", "gemmi");
    for (const auto& unit : units) std::printf(" %9s", unit.unit);
    std::printf(" %9s %9s %9s %9s %9s %9s\n", "ratio", "floor-1", "all", "all/one", "floor-all", "ratio");
    for (const char* what : {"spacing", "plane_angle"}) {
      for (const std::int64_t n : sizes) {
        const auto at = [&](const std::string& name) {
          const auto x = ns_.find(name + "/" + std::to_string(n));
          // One iteration handles all n planes, so the median is divided by n: 250,000 ns for
          // 100,000 planes is 2.5 ns each.
          return x == ns_.end() ? NAN : x->second / double(n);
        };
        const std::string w = what;
        // span-all also runs on the widest unit, so all / widest shows the effect of threads
        // alone; below 1 they pay off.
        const double gemmi = at("gemmi-loop/" + w), widest = at("span-" + std::string(units.back().unit) + "/" + w),
                     all = at("span-all/" + w), floor1 = at("floor-1/" + w), floor_all = at("floor-all/" + w);
        std::printf("%-12s %10lld %9.3f", what, (long long)n, gemmi);
        for (const auto& unit : units) std::printf(" %9.3f", at("span-" + std::string(unit.unit) + "/" + w));
        std::printf(" %9.2f %9.3f %9.3f %9.2f %9.3f %9.2f\n", widest / gemmi, floor1, all, all / widest, floor_all,
                    all / floor_all);
      }
    }
    std::printf("widest unit: %s; threads for all: %u\n", latcalc::detail::every_kernel().back().unit,
                latcalc::detail::threads_for(-1));
  }

 private:
  // Keyed by the benchmark's name and argument, as in "span-all/spacing/10000"; the times are
  // nanoseconds by default, as no registration sets a unit.
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::pair<Question, const char*> questions[] = {
      {Question::spacing, "spacing"}, {Question::planar_angle, "planar_angle"}, {Question::zonal_angle, "zonal_angle"}};
  // Runs parallel to cells::systems, and print_ratios spells the same names again: a change of
  // order or spelling here would mislabel rows or lose them.
  const char* names[] = {"cubic", "tetragonal", "orthorhombic", "hexagonal", "rhombohedral", "monoclinic", "triclinic"};
  for (const auto& [what, question] : questions) {
    for (int i = 0; i < 7; ++i) {
      const char s = cells::systems[i];
      if (s == '5' && what != Question::spacing) continue;  // no angles in rhombohedral axes
      const std::string name = std::string(question) + "/" + names[i];
      // The prefixes of these names are what print_ratios searches for, so they must be changed
      // together.
      benchmark::RegisterBenchmark(("ours/" + name).c_str(), bench_ours, what, s);
      benchmark::RegisterBenchmark(("gemmi/" + name).c_str(), bench_gemmi, what, s);
      benchmark::RegisterBenchmark(("gemmi-query/" + name).c_str(), bench_gemmi_query, what, s);
      benchmark::RegisterBenchmark(("prepared/" + name).c_str(), bench_prepared_question, what, s);
    }
  }
  for (int i = 0; i < 7; ++i) {
    const char s = cells::systems[i];
    const std::string name = names[i];
    benchmark::RegisterBenchmark(("build/" + name).c_str(), bench_build, s, false);
    benchmark::RegisterBenchmark(("build-gemmi/" + name).c_str(), bench_build_gemmi, s, false);
    benchmark::RegisterBenchmark(("build-ask/" + name).c_str(), bench_build, s, true);
    benchmark::RegisterBenchmark(("build-ask-gemmi/" + name).c_str(), bench_build_gemmi, s, true);
  }
  // This pointer, like &unit below, is kept by the registration and used only when the benchmarks
  // run, so the kernels it points into must live until then.
  const auto* widest = &latcalc::detail::every_kernel().back();
  for (const auto& [what, name] : {std::pair{Span::spacing, "spacing"}, std::pair{Span::plane_angle, "plane_angle"}}) {
    const std::string w = name;
    for (const std::int64_t n : sizes) {
      // Arg adds "/" and n to the name and is what state.range(0) returns.
      benchmark::RegisterBenchmark(("gemmi-loop/" + w).c_str(), bench_gemmi_loop, what)->Arg(n);
      for (const auto& unit : latcalc::detail::every_kernel())
        benchmark::RegisterBenchmark(("span-" + std::string(unit.unit) + "/" + w).c_str(), bench_span, what, 1, &unit)
            ->Arg(n);
      benchmark::RegisterBenchmark(("span-all/" + w).c_str(), bench_span, what, -1, widest)->Arg(n);
    }
  }
  for (const auto& [what, name] : {std::pair{Span::spacing, "spacing"}, std::pair{Span::plane_angle, "plane_angle"}}) {
    for (const std::int64_t n : sizes) {
      benchmark::RegisterBenchmark(("floor-1/" + std::string(name)).c_str(), bench_floor, what, 1)->Arg(n);
      benchmark::RegisterBenchmark(("floor-all/" + std::string(name)).c_str(), bench_floor, what, -1)->Arg(n);
    }
  }
  // Unless told otherwise: nine repetitions of every benchmark, in random
  // order, reported by their aggregates.
  std::vector<char*> args(argv, argv + argc);
  // Arrays rather than literals, because args holds pointers to non-const char.
  char repetitions[] = "--benchmark_repetitions=9";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  // Any argument at all drops all three defaults, so a run with a filter of its own must also ask
  // for repetitions if the ratios are wanted.
  if (argc == 1) args.insert(args.end(), {repetitions, interleaving, aggregates});
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  // The ratios can be printed only after this returns, when the reporter has collected every
  // median.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
}
