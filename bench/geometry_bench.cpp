// Cost of one call of each calculation for each crystal system, beside the
// same question asked of gemmi (a cell built from the raw parameters, then
// asked), and the ratio of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <gemmi/unitcell.hpp>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cells.h"
#include "geometry.h"

namespace {

using cells::Cell;
using cells::Triple;

constexpr double deg = std::numbers::pi / 180;
constexpr std::size_t queries = 1024;

struct Query {
  Cell cell;
  Triple p, q;
};

const std::vector<Query>& queries_of(char system) {
  static std::map<char, std::vector<Query>> all;
  auto& list = all[system];
  if (list.empty()) {
    std::mt19937_64 rng(static_cast<unsigned>(system));
    for (std::size_t i = 0; i < queries; ++i)
      list.push_back({cells::random_cell(system, rng), cells::random_triple(rng), cells::random_triple(rng)});
  }
  return list;
}

enum class Question { spacing, planar_angle, zonal_angle };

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

double form(const gemmi::SMat33<double>& g, Triple p, Triple q) {
  return g.u11 * p.h * q.h + g.u22 * p.k * q.k + g.u33 * p.l * q.l + g.u12 * (p.h * q.k + p.k * q.h) +
         g.u13 * (p.h * q.l + p.l * q.h) + g.u23 * (p.k * q.l + p.l * q.k);
}

double gemmi_answer(Question what, const Query& x) {
  const Cell& c = x.cell;
  const gemmi::UnitCell cell(c.a, c.b, c.c, c.alpha / deg, c.beta / deg, c.gamma / deg);
  if (what == Question::spacing) return cell.calculate_d({{x.p.h, x.p.k, x.p.l}});
  const auto g = what == Question::planar_angle ? cell.reciprocal_metric_tensor() : cell.metric_tensor();
  return std::acos(form(g, x.p, x.q) / std::sqrt(form(g, x.p, x.p) * form(g, x.q, x.q)));
}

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

// Keeps each run's time per call, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void print_ratios() const {
    std::printf("\n%-28s %10s %10s %8s\n", "question/system", "ours ns", "gemmi ns", "ratio");
    for (const auto& [name, t] : ns_) {
      if (name.rfind("ours/", 0) != 0) continue;
      const std::string rest = name.substr(5);
      const auto other = ns_.find("gemmi/" + rest);
      if (other == ns_.end()) continue;
      std::printf("%-28s %10.2f %10.2f %8.2f\n", rest.c_str(), t, other->second, t / other->second);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::pair<Question, const char*> questions[] = {
      {Question::spacing, "spacing"}, {Question::planar_angle, "planar_angle"}, {Question::zonal_angle, "zonal_angle"}};
  const char* names[] = {"cubic", "tetragonal", "orthorhombic", "hexagonal", "rhombohedral", "monoclinic", "triclinic"};
  for (const auto& [what, question] : questions) {
    for (int i = 0; i < 7; ++i) {
      const char s = cells::systems[i];
      if (s == '5' && what != Question::spacing) continue;  // no angles in rhombohedral axes
      const std::string name = std::string(question) + "/" + names[i];
      benchmark::RegisterBenchmark(("ours/" + name).c_str(), bench_ours, what, s);
      benchmark::RegisterBenchmark(("gemmi/" + name).c_str(), bench_gemmi, what, s);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
}
