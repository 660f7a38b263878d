// SPDX-License-Identifier: MIT
// The reflections and powder lines of a crystal of a space group: the
// sphere's triples (cell::for_each_reflection) that the group allows, merged
// by Friedel's law or by the Laue class, and the lines of equal spacing by
// the forms {hkl} that they hold.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "lines_near.h"
#include "radiation.h"
#include "space_group.h"

namespace latcalc {

namespace {

// The indices that the asymmetric unit keeps from going negative, by the
// triples of a box about the origin: its conditions are cones through the
// origin with edges of indices 0 and +-1, so that any negative index in it
// shows within the box. They bound the enumeration.
std::array<bool, 3> never_negative(const space_group& g) {
  std::array<bool, 3> none = {true, true, true};
  constexpr int reach = 4;
  for (int h = -reach; h <= reach; ++h) {
    for (int k = -reach; k <= reach; ++k) {
      for (int l = -reach; l <= reach; ++l) {
        if (!g.in_asymmetric_unit({h, k, l})) continue;
        none[0] = none[0] && h >= 0;
        none[1] = none[1] && k >= 0;
        none[2] = none[2] && l >= 0;
      }
    }
  }
  return none;
}

}  // namespace

index_error for_each_reflection(const cell& c, double d_min, const space_group& g, merge m,
                                const std::function<void(const reflection&)>& visit,
                                const std::function<void()>& progress) {
  if (const auto d = checked_resolution(d_min); !d) return d.error();
  if (!g.fits(c)) return index_error::misfit;
  reflection_filter filter;
  // The part of the sphere a list keeps: one reflection in as many as the
  // centring translations, Friedel's law and the Laue class make equivalent.
  const double centrings = double(g.order()) / double(g.equivalents({1, 2, 3}, false).size());
  const double laue_class = double(g.equivalents({1, 2, 3}, true).size());
  filter.share = 1 / centrings;
  if (m == merge::friedel) filter.share /= 2;
  if (m == merge::laue) filter.share /= laue_class;
  switch (m) {
    case merge::none: filter.keep = [&](const indices& t) { return !g.is_absent(t); }; break;
    case merge::friedel:
      filter.keep = [&](const indices& t) { return first_of_friedel_pair(t) && !g.is_absent(t); };
      filter.non_negative = {true, false, false};
      break;
    case merge::laue:
      filter.keep = [&](const indices& t) { return g.in_asymmetric_unit(t) && !g.is_absent(t); };
      filter.non_negative = never_negative(g);
      break;
  }
  return c.for_each_reflection(d_min, filter, visit, progress);
}

std::string describe_misfit(const space_group& g, const cell& c) {
  return "the space group " + g.hm() + " (" + std::to_string(g.number()) + ", " + g.crystal_system() +
         ") does not fit the " + system_name(c.system()) + " cell: its symmetry does not keep the cell's metric";
}

expected<std::vector<reflection>, index_error> reflections(const cell& c, double d_min, const space_group& g, merge m,
                                                           const std::function<void()>& progress) {
  std::vector<reflection> list;
  const index_error e = for_each_reflection(
      c, d_min, g, m, [&](const reflection& r) { list.push_back(r); }, progress);
  if (e != index_error::none) return e;
  return list;
}

// One reflection of each orbit of the Laue class, in decreasing d: those of
// a line come together, each orbit a form.
expected<std::vector<crystal_line>, index_error> powder_lines(const cell& c, double d_min, const space_group& g,
                                                              const std::function<void()>& progress) {
  std::vector<crystal_line> lines;
  const auto by_name = [](const powder_form& x, const powder_form& y) {
    return std::tie(x.hkl.h, x.hkl.k, x.hkl.l) > std::tie(y.hkl.h, y.hkl.k, y.hkl.l);
  };
  const auto named = [&] {
    if (lines.empty()) return;
    crystal_line& line = lines.back();
    std::sort(line.forms.begin(), line.forms.end(), by_name);
    line.hkl = line.forms.front().hkl;
  };
  const index_error e = for_each_reflection(
      c, d_min, g, merge::laue,
      [&](const reflection& r) {
        const powder_form form{g.form_name(r.hkl), g.multiplicity(r.hkl, true)};
        if (lines.empty() || lines.back().d - r.d > 1e-9 * lines.back().d) {
          named();
          lines.push_back({r.d, 0, form.hkl, {}});
        }
        lines.back().multiplicity += form.multiplicity;
        lines.back().forms.push_back(form);
      },
      progress);
  if (e != index_error::none) return e;
  named();
  return lines;
}

expected<std::vector<crystal_line>, index_error> lines_at(const cell& c, double d, double tolerance,
                                                          const space_group& g) {
  const auto lowest = detail::lowest_spacing(d, tolerance);
  if (!lowest) return lowest.error();
  const auto lines = powder_lines(c, *lowest, g);
  if (!lines) return lines.error();
  return detail::near_first(*lines, d, tolerance);
}

expected<std::vector<measured_line>, index_error> lines_at_measured(const cell& c, double value, double tolerance,
                                                                    std::optional<double> wavelength,
                                                                    const space_group* g, centring lattice) {
  const auto window = wavelength ? bragg_window(value, tolerance, *wavelength)
                                 : expected<spacing_window, index_error>({value, tolerance});
  if (!window) return window.error();
  std::vector<crystal_line> lines;
  if (g != nullptr) {
    const auto found = lines_at(c, window->d, window->half_width, *g);
    if (!found) return found.error();
    lines = *found;
  } else {
    const auto found = c.lines_at(window->d, window->half_width, lattice);
    if (!found) return found.error();
    std::transform(found->begin(), found->end(), std::back_inserter(lines), [](const powder_line& l) {
      return crystal_line{l.d, l.multiplicity, l.hkl, {}};
    });
  }
  std::vector<measured_line> out;
  for (const crystal_line& l : lines) {
    const double two_theta = wavelength ? c.two_theta(l.hkl, *wavelength).value_or(180) : 0;
    out.push_back({l, two_theta, wavelength ? two_theta - value : l.d - value});
  }
  std::stable_sort(out.begin(), out.end(), [](const measured_line& x, const measured_line& y) {
    return std::abs(x.error) < std::abs(y.error);
  });
  return out;
}

}  // namespace latcalc
