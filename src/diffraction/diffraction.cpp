// SPDX-License-Identifier: MIT
// Structure factors and powder patterns. The scattering factors are
// gemmi's tables (it92.hpp, c4322.hpp, neutron92.hpp), none retyped.
#include "diffraction.h"

#include <algorithm>
#include <cmath>
#include <gemmi/c4322.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/neutron92.hpp>
#include <iterator>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "index_reader.h"
#include "parallel.h"

namespace latcalc {
namespace {

// Turns a structure and a list of reflections into complex structure factors, then into powder
// lines and a broadened curve. structure_factors checks its input and splits the reflections into
// chunks, each summed independently by chunk_factors with tables of its own and written to its own
// part of the output. powder_pattern asks for the lines, sends all their forms through
// structure_factors in one call and weights the results by lorentz_polarisation. profile works
// only on the finished lines. Failures travel as index_error values, while NaN from
// scattering_factor marks an element without a table entry.
constexpr double pi = std::numbers::pi;
double radians(double degrees) { return degrees * pi / 180; }

// The sizes are compared first because this form of std::equal takes no end for y and would read
// past a shorter one. The casts to unsigned char are needed because std::tolower is undefined for
// negative char values.
bool same_word(std::string_view x, std::string_view y) {
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
           return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
         });
}

struct phase {
  double re, im;
};

// e^(2 pi i n x) for n from -m to m, appended: each term from n x reduced
// to [-1/2, 1/2], so that it does not depend on m.
void append_phases(double x, int m, std::vector<phase>& out) {
  for (int n = -m; n <= m; ++n) {
    // Whole turns are dropped before the multiplication by 2 pi: n = 3 and x = 0.4 give 1.2 - 1 =
    // 0.2 turns.
    const double turns = n * x - std::round(n * x);
    out.push_back({std::cos(2 * pi * turns), std::sin(2 * pi * turns)});
  }
}

// F for the reflections [begin, end): the sum over each site's images,
// then that times the site's weight, site by site.
span_result chunk_factors(const structure& s, std::span<const indices> hkl, std::span<std::complex<double>> out,
                          radiation r, std::size_t begin, std::size_t end) {
  const std::size_t n = end - begin;
  std::vector<double> stol2(n);
  int m[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const indices& t = hkl[begin + i];
    // Positions in errors count from the start of the whole list, hence begin + i. The range check
    // also comes before the std::abs calls, so the table sizes below stay bounded.
    if (!in_index_range(t)) return {index_error::out_of_range, begin + i};
    m[0] = std::max(m[0], std::abs(t.h)), m[1] = std::max(m[1], std::abs(t.k)), m[2] = std::max(m[2], std::abs(t.l));
    const bool zero = t.h == 0 && t.k == 0 && t.l == 0;
    // The reflection 0 0 0 has no spacing, so its d*^2 is set to 0 here without asking the cell;
    // F(000) is then summed with the factors at s = 0.
    const auto d2 = zero ? expected<double, index_error>(0.0) : s.unit_cell().d_star_sq(t);
    if (!d2) return {d2.error(), begin + i};
    // s = 1 / 2d, so s^2 is d*^2 / 4: d = 2 gives d*^2 = 0.25 and s^2 = 0.0625.
    stol2[i] = *d2 / 4;
  }
  std::vector<double> f_re(n, 0.0);
  std::vector<double> f_im(n, 0.0);
  // e^(2 pi i n x) of x, y and z of each image of a site, image by image.
  std::vector<phase> px;
  std::vector<phase> py;
  std::vector<phase> pz;
  const std::vector<atom_site>& sites = s.sites();
  const std::vector<cell_atom>& atoms = s.atoms();
  // The scattering factor of each element at each reflection's s, once.
  std::vector<int> elements;
  std::vector<std::size_t> element_index;
  for (const atom_site& x : sites) {
    const int e = element_of(x.type);
    const auto at = std::find(elements.begin(), elements.end(), e);
    // When the element is new, `at` is the end, so the index stored is the very place the
    // push_back below fills. Sites of one element share one row of factors.
    element_index.push_back(std::size_t(at - elements.begin()));
    if (at == elements.end()) elements.push_back(e);
  }
  std::vector<std::vector<double>> factors(elements.size(), std::vector<double>(n));
  for (std::size_t e = 0; e < elements.size(); ++e) {
    for (std::size_t i = 0; i < n; ++i) factors[e][i] = scattering_factor(elements[e], stol2[i], r);
  }
  // Entries per image in each phase table, for n from -m to m. With m[0] = 3 the width is 7: h =
  // -2 is entry 1 of the first image and entry 8 of the second.
  const std::size_t wx = 2 * std::size_t(m[0]) + 1;
  const std::size_t wy = 2 * std::size_t(m[1]) + 1;
  const std::size_t wz = 2 * std::size_t(m[2]) + 1;
  // Runs on across the sites and is never reset, so the atoms must be stored grouped by site, in
  // the order of the sites. An atom out of that order would stop the inner loop there and leave it
  // and all later atoms out of the sums.
  std::size_t a = 0;
  for (std::size_t site = 0; site < sites.size(); ++site) {
    px.clear(), py.clear(), pz.clear();
    std::size_t images = 0;
    for (; a < atoms.size() && atoms[a].site == site; ++a, ++images) {
      append_phases(atoms[a].xyz[0], m[0], px);
      append_phases(atoms[a].xyz[1], m[1], py);
      append_phases(atoms[a].xyz[2], m[2], pz);
    }
    const atom_site& x = sites[site];
    const std::vector<double>& f = factors[element_index[site]];
    for (std::size_t i = 0; i < n; ++i) {
      const indices& t = hkl[begin + i];
      // Adding m shifts the index to be non-negative before the conversion to size_t; h = -m[0]
      // lands on entry 0.
      auto ix = std::size_t(std::ptrdiff_t{t.h} + m[0]);
      auto iy = std::size_t(std::ptrdiff_t{t.k} + m[1]);
      auto iz = std::size_t(std::ptrdiff_t{t.l} + m[2]);
      double sum_re = 0;
      double sum_im = 0;
      // Each step moves one table width on, to the same h, k and l for the next image. The phase
      // of h.x is the product of the three axis phases, which saves a sine and cosine for each
      // atom and reflection.
      for (std::size_t j = 0; j < images; ++j, ix += wx, iy += wy, iz += wz) {
        const phase& ex = px[ix];
        const phase& ey = py[iy];
        const phase& ez = pz[iz];
        const double xy_re = ex.re * ey.re - ex.im * ey.im;
        const double xy_im = ex.re * ey.im + ex.im * ey.re;
        sum_re += xy_re * ez.re - xy_im * ez.im;
        sum_im += xy_re * ez.im + xy_im * ez.re;
      }
      // Occupancy, factor and thermal damping are the same for all images of a site, so they
      // multiply the finished sum once.
      const double weight = x.occupancy * f[i] * std::exp(-x.b_iso * stol2[i]);
      f_re[i] += weight * sum_re;
      f_im[i] += weight * sum_im;
    }
  }
  // Written only after every reflection of the chunk has passed its checks; a chunk that returns
  // an error leaves its part of `out` untouched.
  for (std::size_t i = 0; i < n; ++i) out[begin + i] = {f_re[i], f_im[i]};
  return {};
}

bool has_factors(const structure& s, radiation r) {
  // s = 0 is enough for the test, since whether a table has the element does not depend on s. A
  // type whose element number is out of range fails here too.
  return std::all_of(s.sites().begin(), s.sites().end(),
                     [&](const atom_site& x) { return !std::isnan(scattering_factor(element_of(x.type), 0, r)); });
}

}  // namespace

std::optional<radiation> radiation_named(std::string_view name) {
  if (same_word(name, "xray") || same_word(name, "x-ray") || same_word(name, "x-rays")) return radiation::xray;
  if (same_word(name, "electron") || same_word(name, "electrons")) return radiation::electron;
  if (same_word(name, "neutron") || same_word(name, "neutrons")) return radiation::neutron;
  return std::nullopt;
}

double scattering_factor(int element, double stol2, radiation r) {
  const gemmi::El el = gemmi::El(element);
  // Element numbers outside the enumeration are turned away before any table is asked.
  if (element <= 0 || element >= int(gemmi::El::END)) return NAN;
  switch (r) {
    case radiation::xray: return gemmi::IT92<double>::has(el) ? gemmi::IT92<double>::get(el).calculate_sf(stol2) : NAN;
    case radiation::electron:
      return gemmi::C4322<double>::has(el) ? gemmi::C4322<double>::get(el).calculate_sf(stol2) : NAN;
    case radiation::neutron: return gemmi::Neutron92<double>::has(el) ? gemmi::Neutron92<double>::get_(el) : NAN;
  }
  return NAN;
}

span_result structure_factors(const structure& s, std::span<const indices> hkl, std::span<std::complex<double>> out,
                              radiation r, int workers) {
  if (hkl.size() != out.size()) return {index_error::size_mismatch, 0};
  // Checked once before the threads start, so that a NaN factor can't spread silently into every
  // sum.
  if (!has_factors(s, r)) return {index_error::no_factor, 0};
  // A chunk's phase tables cost as much as some thousands of its
  // reflections: one chunk for each thread.
  const std::size_t threads = detail::threads_for(workers);
  // Rounded up, so that the chunks cover the list without a small remainder: 1000 reflections on 8
  // threads give 125 each, while 100 reflections stay at the floor of 64.
  const std::size_t grain = std::max<std::size_t>(64, (hkl.size() + threads - 1) / threads);
  return detail::in_chunks(
      hkl.size(), workers,
      [&](std::size_t begin, std::size_t end) { return chunk_factors(s, hkl, out, r, begin, end); },
      [] { return true; }, grain, 1);
}

expected<std::complex<double>, index_error> structure_factor(const structure& s, const indices& hkl, radiation r) {
  std::complex<double> f;
  // The single reflection goes through the same path as a list of one, which keeps the two results
  // identical. Only the error code is passed on, as the position could only be 0.
  const span_result e = structure_factors(s, std::span(&hkl, 1), std::span(&f, 1), r);
  if (!e) return e.error;
  return f;
}

double lorentz_polarisation(double two_theta, radiation r, double monochromator_two_theta) {
  const double theta = radians(two_theta / 2);
  // At 2 theta = 90 this is 1 / (0.5 x 0.7071) = 2.83; for X-rays without a monochromator the
  // polarisation below halves it to 1.41. It grows without bound towards 2 theta = 0.
  const double lorentz = 1 / (std::sin(theta) * std::sin(theta) * std::cos(theta));
  if (r != radiation::xray) return lorentz;
  const double c2m = std::cos(radians(monochromator_two_theta)) * std::cos(radians(monochromator_two_theta));
  const double c2 = std::cos(2 * theta) * std::cos(2 * theta);
  return lorentz * (1 + c2m * c2) / (1 + c2m);
}

expected<std::vector<pattern_line>, index_error> powder_pattern(const structure& s, const pattern_options& o,
                                                                const std::function<void()>& progress) {
  const double shortest = o.wavelength2 > 0 ? std::min(o.wavelength, o.wavelength2) : o.wavelength;
  // Written as a negated condition so that a NaN wavelength, for which every comparison is false,
  // is rejected as well.
  if (!(shortest > 0 && std::isfinite(o.wavelength) && (o.wavelength2 == 0 || std::isfinite(o.wavelength2)))) {
    return index_error::bad_wavelength;
  }
  const double top = std::clamp(o.two_theta_max, 0.0, 180.0);
  // Down to the spacing at the top of the range for the shortest
  // wavelength, a little past it, so that no line at the edge is lost to rounding.
  const double d_min = shortest / (2 * std::sin(radians(top / 2))) * (1 - 1e-12);
  const cell& c = s.unit_cell();
  // No plane closer than half the wavelength can reflect, so the small margin in d_min is cut back
  // to that bound when the range reaches 180 degrees.
  const auto lines = powder_lines(c, std::max(d_min, shortest / 2), s.group(), progress);
  if (!lines) return lines.error();
  // The forms of all lines in one flat list, so that one threaded call computes them all. The loop
  // over the lines below must visit them in this same order.
  std::vector<indices> forms;
  for (const crystal_line& l : *lines) {
    std::transform(l.forms.begin(), l.forms.end(), std::back_inserter(forms),
                   [](const powder_form& f) { return f.hkl; });
  }
  std::vector<std::complex<double>> f(forms.size());
  if (const span_result e = structure_factors(s, forms, f, o.radiation, 0); !e) return e.error;
  std::vector<pattern_line> out;
  std::size_t at = 0;
  const int wavelengths = o.wavelength2 > 0 && o.ratio2 > 0 ? 2 : 1;
  for (const crystal_line& l : *lines) {
    // `at` moves on by one for each form, in step with the flat list. The sum is taken once for
    // each line, before the loop over wavelengths; taken inside it, a doublet would advance `at`
    // twice and read the factors of other lines.
    const double sum = std::accumulate(l.forms.begin(), l.forms.end(), 0.0, [&](double s, const powder_form& form) {
      return s + double(form.multiplicity) * std::norm(f[at++]);
    });
    for (int w = 1; w <= wavelengths; ++w) {
      const double lambda = w == 1 ? o.wavelength : o.wavelength2;
      const auto two_theta = c.two_theta(l.hkl, lambda);
      // Skips this wavelength only: a line near the edge of the range may be kept for one member
      // of the doublet and dropped for the other.
      if (!two_theta || *two_theta < o.two_theta_min || *two_theta > o.two_theta_max) continue;
      const double lp = lorentz_polarisation(*two_theta, o.radiation, o.monochromator_two_theta);
      // `sum` already holds the multiplicity, so it is divided out for the mean |F|^2 but not for
      // the intensity: 8 reflections of |F|^2 = 100 give a sum of 800 and a mean of 100.
      out.push_back({*two_theta, l.d, l.multiplicity, l.hkl, l.forms, sum / double(l.multiplicity), lp,
                     sum * lp * (w == 1 ? 1 : o.ratio2), w});
    }
  }
  double strongest = 0;
  for (const pattern_line& l : out) strongest = std::max(strongest, l.intensity);
  // The strict comparison also removes everything when `strongest` is 0, so the division by it
  // below then has no line to act on.
  std::erase_if(out, [&](const pattern_line& l) { return !(l.intensity > 1e-8 * strongest); });
  for (pattern_line& l : out) l.intensity *= 100 / strongest;
  // Sorting is needed because the two wavelengths of a doublet were appended line by line, with
  // their angles interleaved.
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.two_theta < y.two_theta; });
  return out;
}

// Pseudo-Voigt of unit area: eta 2/(pi H) / (1 + 4x^2/H^2) + (1 - eta)
// (2/H) sqrt(ln 2 / pi) exp(-4 ln 2 x^2 / H^2).
std::vector<std::array<double, 2>> profile(const std::vector<pattern_line>& lines, double from, double to, double step,
                                           const profile_shape& shape) {
  std::vector<std::array<double, 2>> points;
  if (!(step > 0) || !(to >= from) || !std::isfinite(from) || !std::isfinite(to)) return points;
  // The 1e-9 keeps the end point when the quotient rounds to just under a whole number. From 10 to
  // 11 in steps of 0.1 makes 11 points, both ends included.
  const std::size_t n = std::size_t(std::floor((to - from) / step + 1e-9)) + 1;
  points.reserve(n);
  // Each position is computed from `from` rather than from the point before, so rounding errors
  // don't add up along the grid.
  for (std::size_t i = 0; i < n; ++i) points.push_back({from + double(i) * step, 0.0});
  const double ln2 = std::numbers::ln2;
  // Any one non-zero coefficient puts the angle-dependent width in force, and fwhm is then
  // ignored.
  const bool caglioti = shape.u != 0 || shape.v != 0 || shape.w != 0;
  for (const pattern_line& l : lines) {
    const double t = std::tan(radians(l.two_theta / 2));
    // The polynomial can go below zero when a coefficient is negative; the clamp keeps the square
    // root real, and the line is then skipped for its zero width.
    const double h = caglioti ? std::sqrt(std::max(shape.u * t * t + shape.v * t + shape.w, 0.0)) : shape.fwhm;
    if (!(h > 0)) continue;
    const double lorentz = 2 / (pi * h);
    const double gauss = 2 / h * std::sqrt(ln2 / pi);
    for (auto& p : points) {
      const double x = (p[0] - l.two_theta) / h;
      // x is in units of the full width, so both shapes fall to half their height at x = 0.5.
      // Beyond 12 widths the Gaussian is under e^-399 of its peak and its exponential is not
      // evaluated; the Lorentzian's slow tails are added at every point.
      const double g = std::abs(x) < 12 ? gauss * std::exp(-4 * ln2 * x * x) : 0.0;
      p[1] += l.intensity * (shape.eta * lorentz / (1 + 4 * x * x) + (1 - shape.eta) * g);
    }
  }
  return points;
}

}  // namespace latcalc
