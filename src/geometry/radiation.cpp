// SPDX-License-Identifier: MIT
// Wavelengths for Bragg angles, with the sources of their constants.
#include "radiation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <utility>

#include "errors.h"

namespace latcalc {
namespace {

// The constants, in one table:
// - the lines: International Tables for Crystallography Vol. C (2006),
//   Table 4.2.2.1, in Angstroms; K-alpha1 of Cu and Mo to more digits from
//   Table 4.2.2.6;
// - the ratio of K-alpha2 to K-alpha1, 1/2: the lines' statistical weights,
//   2p1/2 to 2p3/2 (ibid., 4.2.2.1);
// - h, e and c: exact in the SI since 2019; hc / e = 12.398419843320026
//   keV Angstrom;
// - the electron's mass: CODATA 2018.
struct anode {
  std::string_view symbol;
  double alpha1, alpha2, beta1;
};
constexpr anode anodes[] = {
    {"Cr", 2.28970, 2.29361, 2.08487},    {"Fe", 1.93604, 1.93998, 1.75661},    {"Co", 1.78897, 1.79285, 1.62079},
    {"Cu", 1.54059292, 1.54439, 1.39222}, {"Mo", 0.70931713, 0.71359, 0.63229}, {"Ag", 0.55941, 0.56380, 0.49707},
};
constexpr double alpha2_ratio = 0.5;
constexpr double hc_keV_angstrom = 12.398419843320026;
constexpr double planck = 6.62607015e-34;              // J s
constexpr double elementary_charge = 1.602176634e-19;  // C
constexpr double speed_of_light = 299792458;           // m / s
constexpr double electron_mass = 9.1093837015e-31;     // kg

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool same_word(std::string_view x, std::string_view y) {
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) { return lower(p) == lower(q); });
}

// A line's name: the anode's symbol, then K and the line, "a1", "a2", "b",
// "b1" or "a" ("alpha" and "beta" spelled out too), in any case.
enum class k_line { alpha1, alpha2, beta1, alpha };
struct named_line {
  const anode* of = nullptr;
  k_line is = k_line::alpha;
};
named_line line_named(std::string_view name) {
  for (const anode& a : anodes) {
    if (name.size() < a.symbol.size() || !same_word(name.substr(0, a.symbol.size()), a.symbol)) continue;
    const std::string_view rest = name.substr(a.symbol.size());
    if (rest.empty()) return {&a, k_line::alpha};
    constexpr std::pair<std::string_view, k_line> lines[] = {
        {"Ka1", k_line::alpha1},   {"Ka2", k_line::alpha2},     {"Kb", k_line::beta1},       {"Kb1", k_line::beta1},
        {"Ka", k_line::alpha},     {"Kalpha1", k_line::alpha1}, {"Kalpha2", k_line::alpha2}, {"Kbeta", k_line::beta1},
        {"Kbeta1", k_line::beta1}, {"Kalpha", k_line::alpha}};
    for (const auto& [word, line] : lines) {
      if (same_word(rest, word)) return {&a, line};
    }
  }
  return {};
}

bool positive(double x) { return x > 0 && x <= std::numeric_limits<double>::max(); }

}  // namespace

expected<double, index_error> wavelength(std::string_view line) {
  const named_line l = line_named(line);
  if (l.of == nullptr || line.size() == l.of->symbol.size()) return index_error::unknown_line;
  switch (l.is) {
    case k_line::alpha1: return l.of->alpha1;
    case k_line::alpha2: return l.of->alpha2;
    case k_line::beta1: return l.of->beta1;
    case k_line::alpha: break;
  }
  return (2 * l.of->alpha1 + l.of->alpha2) / 3;
}

expected<doublet, index_error> alpha_doublet(std::string_view anode) {
  const named_line l = line_named(anode);
  if (l.of == nullptr) return index_error::unknown_line;
  return doublet{l.of->alpha1, l.of->alpha2, alpha2_ratio};
}

// d = lambda / (2 sin theta), decreasing in theta: the window's ends are
// the spacings at 2 theta + tolerance and 2 theta - tolerance.
expected<spacing_window, index_error> bragg_window(double two_theta, double tolerance, double wavelength) {
  if (!positive(wavelength)) return index_error::bad_wavelength;
  const double low = two_theta - tolerance;
  const double high = two_theta + tolerance;
  if (!(tolerance >= 0 && low > 0 && high <= 180)) return index_error::bad_resolution;
  const auto d = [&](double angle) { return wavelength / (2 * std::sin(angle * std::numbers::pi / 360)); };
  return spacing_window{(d(low) + d(high)) / 2, (d(low) - d(high)) / 2};
}

expected<double, index_error> checked_wavelength(double angstroms) {
  if (!positive(angstroms)) return index_error::bad_wavelength;
  return angstroms;
}

expected<double, index_error> xray_wavelength(double kiloelectronvolts) {
  if (!positive(kiloelectronvolts)) return index_error::bad_wavelength;
  const double lambda = hc_keV_angstrom / kiloelectronvolts;
  if (lambda > std::numeric_limits<double>::max()) return index_error::overflow;
  if (!(lambda >= std::numeric_limits<double>::min())) return index_error::underflow;
  return lambda;
}

// lambda = h / sqrt(2 m e U (1 + e U / (2 m c^2))), in metres, times 1e10;
// as K / (sqrt(U) sqrt(1 + r U)) with U in kV, so that no voltage takes a
// product out of the double range on the way.
expected<double, index_error> electron_wavelength(double kilovolts) {
  if (!positive(kilovolts)) return index_error::bad_wavelength;
  const double K = 1e10 * planck / std::sqrt(2 * electron_mass * elementary_charge * 1e3);           // Angstrom kV^1/2
  const double r = 1e3 * elementary_charge / (2 * electron_mass * speed_of_light * speed_of_light);  // 1 / kV
  const double lambda = K / (std::sqrt(kilovolts) * std::sqrt(1 + r * kilovolts));
  if (!(lambda >= std::numeric_limits<double>::min())) return index_error::underflow;
  return lambda;
}

}  // namespace latcalc
