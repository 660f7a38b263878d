// SPDX-License-Identifier: MIT
// A structure's atoms in the whole cell, its formula, Z and density; the
// elements and their atomic weights are gemmi's (elem.hpp).
#include "structure.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <gemmi/elem.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace latcalc {
namespace {

// The element symbol that a type begins with: one capital and perhaps a
// small letter, then a charge ("Fe3+") or a label's digits ("O1") at most.
gemmi::El element_symbol(std::string_view type) {
  if (type.empty() || std::isalpha(static_cast<unsigned char>(type[0])) == 0) return gemmi::El::X;
  const bool two = type.size() > 1 && std::isalpha(static_cast<unsigned char>(type[1])) != 0;
  const std::string symbol(type.substr(0, two ? 2 : 1));
  const std::string_view rest = type.substr(symbol.size());
  const bool charge_or_digits =
      std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; });
  if (!charge_or_digits) return gemmi::El::X;
  return gemmi::find_element(symbol.c_str());
}

// The square of the shortest distance between two points, over the
// lattice's translations.
double distance_sq(const tensor& g, const std::array<double, 3>& p, const std::array<double, 3>& q) {
  std::array<double, 3> d{};
  for (int i = 0; i < 3; ++i) d[i] = p[i] - q[i] - std::round(p[i] - q[i]);
  double s = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s += d[i] * g[i][j] * d[j];
  }
  return s;
}

double wrapped(double x) {
  const double w = x - std::floor(x);
  return w >= 1 ? 0 : w;  // a tiny negative x rounds to 1
}

std::map<int, double> contents(const structure& s) {
  std::map<int, double> count;
  for (std::size_t i = 0; i < s.sites().size(); ++i) {
    count[element_of(s.sites()[i].type)] += s.sites()[i].occupancy * double(s.images(i));
  }
  return count;
}

}  // namespace

int element_of(std::string_view type) { return int(element_symbol(type)); }

expected<structure, structure_error> structure::make(const cell& c, const space_group& g,
                                                     std::vector<atom_site> sites) {
  if (!g.fits(c)) return structure_error{describe_misfit(g, c)};
  for (const atom_site& s : sites) {
    const std::string name = std::string("the site ").append(s.label.empty() ? s.type : s.label);
    if (element_of(s.type) == 0) return structure_error{name + ": the type '" + s.type + "' names no element"};
    if (!std::all_of(s.xyz.begin(), s.xyz.end(), [](double x) { return std::isfinite(x); })) {
      return structure_error{name + ": a coordinate is not finite"};
    }
    if (!(s.occupancy > 0 && s.occupancy <= 1)) return structure_error{name + ": the occupancy is not in (0, 1]"};
    if (!(s.b_iso >= 0 && std::isfinite(s.b_iso))) {
      return structure_error{name + ": the displacement B is not finite and at least 0"};
    }
  }
  structure st;
  st.cell_ = c;
  st.group_ = g;
  st.sites_ = std::move(sites);
  const auto metric = c.metric_tensor();
  if (!metric) return structure_error{describe(metric.error())};
  const tensor& g_metric = *metric;
  const double tolerance_sq = special_position_tolerance * special_position_tolerance;
  const std::vector<symmetry_operation> ops = g.operations();
  const auto image = [&](const symmetry_operation& op, const std::array<double, 3>& x) {
    std::array<double, 3> y{};
    for (std::size_t r = 0; r < 3; ++r) {
      const auto& row = op.rotation[r];
      y[r] = row[0] * x[0] + row[1] * x[1] + row[2] * x[2] + op.translation[r] / 24.0;
    }
    return y;
  };
  for (std::size_t i = 0; i < st.sites_.size(); ++i) {
    // A site near a special position is moved onto it: the mean of its
    // images by the operations that keep it there, each taken to the copy
    // nearest the site.
    std::array<double, 3>& x = st.sites_[i].xyz;
    std::array<double, 3> mean{};
    int keeping = 0;
    for (const symmetry_operation& op : ops) {
      const std::array<double, 3> y = image(op, x);
      if (distance_sq(g_metric, y, x) >= tolerance_sq) continue;
      for (std::size_t r = 0; r < 3; ++r) mean[r] += y[r] - std::round(y[r] - x[r]);
      ++keeping;
    }
    for (std::size_t r = 0; r < 3; ++r) x[r] = mean[r] / keeping;
    const std::size_t first = st.atoms_.size();
    for (const symmetry_operation& op : ops) {
      std::array<double, 3> y = image(op, x);
      std::transform(y.begin(), y.end(), y.begin(), wrapped);
      const bool seen = std::any_of(st.atoms_.begin() + std::ptrdiff_t(first), st.atoms_.end(),
                                    [&](const cell_atom& a) { return distance_sq(g_metric, a.xyz, y) < tolerance_sq; });
      if (!seen) st.atoms_.push_back({i, y});
    }
  }
  return st;
}

std::size_t structure::images(std::size_t site) const {
  return std::size_t(std::count_if(atoms_.begin(), atoms_.end(), [&](const cell_atom& a) { return a.site == site; }));
}

int structure::z() const {
  const std::map<int, double> count = contents(*this);
  double least = 0;
  for (const auto& [element, n] : count) least = least == 0 ? n : std::min(least, n);
  int z = 1;
  for (int n = 2; n <= int(std::floor(least + 1e-3)); ++n) {
    const bool divides = std::all_of(count.begin(), count.end(), [&](const auto& e) {
      return std::abs(e.second / n - std::round(e.second / n)) < 1e-3;
    });
    if (divides) z = n;
  }
  return z;
}

// Hill's order: carbon first, then hydrogen, then the others by symbol;
// without carbon, every element by symbol.
std::string structure::formula() const {
  const std::map<int, double> count = contents(*this);
  const double per = z();
  std::vector<std::pair<std::string, double>> parts;
  parts.reserve(count.size());
  for (const auto& [element, n] : count) parts.emplace_back(gemmi::element_name(gemmi::El(element)), n / per);
  const bool carbon = count.count(int(gemmi::El::C)) != 0;
  const auto rank = [&](const std::string& symbol) {
    if (carbon && symbol == "C") return 0;
    if (carbon && symbol == "H") return 1;
    return 2;
  };
  std::sort(parts.begin(), parts.end(), [&](const auto& p, const auto& q) {
    return std::pair(rank(p.first), p.first) < std::pair(rank(q.first), q.first);
  });
  std::string text;
  for (const auto& [symbol, n] : parts) {
    text.append(text.empty() ? "" : " ").append(symbol);
    if (std::abs(n - 1) < 1e-9) continue;
    char number[32];
    const bool whole = std::abs(n - std::round(n)) < 1e-3;
    const auto written = whole ? std::to_chars(number, number + sizeof number, std::int64_t(std::round(n)))
                               : std::to_chars(number, number + sizeof number, n, std::chars_format::general, 4);
    text.append(number, written.ptr);
  }
  return text;
}

// rho = sum(occupancy m) / (N_A V): with V in cubic Angstroms and m in
// grams per mole, 1 g/mol per A^3 is 1 / 0.602214076 g/cm^3 (N_A exact).
double structure::density() const {
  double mass = 0;
  for (const auto& [element, n] : contents(*this)) mass += n * gemmi::molecular_weight(gemmi::El(element));
  return mass / (0.602214076 * cell_.volume().value_or(NAN));
}

}  // namespace latcalc
