// SPDX-License-Identifier: MIT
// Wavelengths for Bragg angles, with the sources of their constants.
#include "radiation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "errors.h"

namespace latcalc {
namespace {

// The constants, in one table:
// - the lines: International Tables for Crystallography Vol. C (2006),
//   Table 4.2.2.6, in Angstroms;
// - h, e and c: exact in the SI since 2019; hc / e = 12.398419843320026
//   keV Angstrom;
// - the electron's mass: CODATA 2018.
struct line {
  // cppcheck-suppress unusedStructMember ; read through find_if
  std::string_view name;
  // cppcheck-suppress unusedStructMember ; read through find_if
  double angstroms;
};
constexpr line lines[] = {{"CuKa1", 1.54059292}, {"MoKa1", 0.70931713}};
constexpr double hc_keV_angstrom = 12.398419843320026;
constexpr double planck = 6.62607015e-34;              // J s
constexpr double elementary_charge = 1.602176634e-19;  // C
constexpr double speed_of_light = 299792458;           // m / s
constexpr double electron_mass = 9.1093837015e-31;     // kg

bool positive(double x) { return x > 0 && x <= std::numeric_limits<double>::max(); }

}  // namespace

expected<double, index_error> wavelength(std::string_view line) {
  const auto* found = std::find_if(std::begin(lines), std::end(lines), [&](const auto& l) { return l.name == line; });
  if (found == std::end(lines)) return index_error::unknown_line;
  return found->angstroms;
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
