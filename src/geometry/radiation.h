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
// A characteristic line of an X-ray tube's anode, Cr, Fe, Co, Cu, Mo or Ag:
// K-alpha1, K-alpha2, K-beta1, or K-alpha (the mean of the doublet weighted
// 2:1), named in any case: "CuKa1", "cuka2", "MoKb", "CoKa"; an error for
// any other name.
expected<double, index_error> wavelength(std::string_view line);
// The K-alpha doublet of an anode, for a pattern of both lines: the two
// wavelengths and the intensity of K-alpha2 over that of K-alpha1.
struct doublet {
  double alpha1, alpha2, ratio;
};
// By the anode's symbol or any of its line names ("Cu", "CuKa"); an error
// for any other.
expected<doublet, index_error> alpha_doublet(std::string_view anode);
// The spacings whose Bragg angles for a wavelength lie within `tolerance`
// degrees of a measured 2 theta, as their middle and half-width: a window
// for cell::lines_at. An error where the range leaves 0 to 180 degrees.
struct spacing_window {
  double d, half_width;
};
expected<spacing_window, index_error> bragg_window(double two_theta, double tolerance, double wavelength);
// lambda = hc / E, E in keV.
expected<double, index_error> xray_wavelength(double kiloelectronvolts);
// lambda = h / sqrt(2 m e U (1 + e U / (2 m c^2))), U in kV, relativistic.
expected<double, index_error> electron_wavelength(double kilovolts);

}  // namespace latcalc
