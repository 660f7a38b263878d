// SPDX-License-Identifier: MIT
// Wavelengths, in Angstroms, for Bragg angles: named X-ray lines, X-rays of
// an energy, and the electrons of a microscope's accelerating voltage.
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <string_view>

#include "errors.h"

namespace latcalc {

// A wavelength in Angstroms as given: an error unless finite and positive.
expected<double, index_error> checked_wavelength(double angstroms);
// "CuKa1" or "MoKa1"; an error for any other name.
expected<double, index_error> wavelength(std::string_view line);
// lambda = hc / E, E in keV.
expected<double, index_error> xray_wavelength(double kiloelectronvolts);
// lambda = h / sqrt(2 m e U (1 + e U / (2 m c^2))), U in kV, relativistic.
expected<double, index_error> electron_wavelength(double kilovolts);

}  // namespace latcalc
