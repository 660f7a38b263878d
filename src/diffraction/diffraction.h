// SPDX-License-Identifier: MIT
// What a crystal structure diffracts: scattering factors of X-rays,
// electrons and neutrons, structure factors, and powder patterns, their
// lines and their profile on a 2 theta grid.
//
//   const auto silicon = latcalc::structure::from_cif("si.cif");
//   const auto f = latcalc::structure_factor(*silicon, {1, 1, 1});  // 4 sqrt(2) f_Si(s) e^-Bs^2 ...
#pragma once

#if __cplusplus < 202002L
#error "latcalc needs C++20: compile with -std=c++20 or later"
#endif

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "errors.h"
#include "indices.h"
#include "space_group.h"
#include "structure.h"

namespace latcalc {

enum class radiation : unsigned char { xray, electron, neutron };
// "xray" (or "x-ray"), "electron", "neutron", in any case.
std::optional<radiation> radiation_named(std::string_view name);

// The scattering factor of an element (its atomic number) at
// s^2 = (sin theta / lambda)^2, in inverse square Angstroms:
// - X-rays: electrons; International Tables Vol. C, Table 6.1.1.4, its four
//   Gaussians and constant, neutral atoms;
// - electrons: Angstroms; Table 4.3.2.2, five Gaussians;
// - neutrons: the bound coherent scattering length, femtometres, whatever s
//   (Sears, Neutron News 3 (1992) 26).
// NaN where the table has no factor for the element.
double scattering_factor(int element, double stol2, radiation r = radiation::xray);

// F(hkl) = sum over the atoms of the cell of occupancy f(s) exp(-B s^2)
// exp(2 pi i h.x), s = 1 / 2d, in the unit of the radiation's factors.
expected<std::complex<double>, index_error> structure_factor(const structure& s, const indices& hkl,
                                                             radiation r = radiation::xray);
// The same for many reflections, bit for bit the single call's, the work
// shared among `workers` threads (below 1: one for each core).
span_result structure_factors(const structure& s, std::span<const indices> hkl, std::span<std::complex<double>> out,
                              radiation r = radiation::xray, int workers = 1);

// What a powder pattern is of: a wavelength (Angstroms; wavelength2 and
// its intensity ratio for a doublet, K-alpha2 at 1/2, say), a range of
// 2 theta in degrees, the radiation, and for X-rays the polarisation: an
// unpolarised beam, or one reflected by a monochromator at 2 theta_M
// (degrees) before the sample.
struct pattern_options {
  double wavelength = 1.54059292;
  double wavelength2 = 0;  // 0: one wavelength
  double ratio2 = 0;
  double two_theta_min = 0;
  double two_theta_max = 180;
  latcalc::radiation radiation = radiation::xray;
  double monochromator_two_theta = 0;
};

// A line of a structure's powder pattern, at one wavelength: its forms
// {hkl}, their multiplicity, the mean |F|^2 of its reflections, the
// Lorentz-polarisation factor and the intensity m |F|^2 LP (times the
// doublet's ratio for the second wavelength), scaled so that the
// strongest line of the pattern has 100.
struct pattern_line {
  double two_theta;
  double d;
  std::size_t multiplicity;
  indices hkl;
  std::vector<powder_form> forms;
  double f_squared;
  double lp;
  double intensity;
  int wavelength;  // 1, or 2 for the doublet's second
};

// The Lorentz-polarisation factor of a powder line at 2 theta (degrees):
// X-rays (1 + cos^2 2theta_M cos^2 2theta) / ((1 + cos^2 2theta_M)
// sin^2 theta cos theta), unpolarised where 2theta_M = 0; electrons and
// neutrons, unpolarised in effect, the Lorentz factor 1 / (sin^2 theta cos theta).
double lorentz_polarisation(double two_theta, radiation r, double monochromator_two_theta = 0);

// The lines in increasing 2 theta that the structure makes within the
// range, those of no intensity (|F| = 0 but for rounding, a part in 1e8
// of the strongest) left out.
expected<std::vector<pattern_line>, index_error> powder_pattern(
    const structure& s, const pattern_options& o, const std::function<void()>& progress = [] {});

// A line's shape: pseudo-Voigt, eta L + (1 - eta) G, of one full width at
// half maximum in degrees, or of Caglioti's H^2 = U tan^2 theta + V tan theta + W.
struct profile_shape {
  double u = 0, v = 0, w = 0;
  double fwhm = 0.05;  // where U, V and W are 0
  double eta = 0.5;
};
// The pattern's intensity on a grid of 2 theta from `from` to `to` (degrees)
// in steps of `step`: the sum of its lines, each of area equal to its
// intensity. Points: 2 theta, intensity.
std::vector<std::array<double, 2>> profile(const std::vector<pattern_line>& lines, double from, double to, double step,
                                           const profile_shape& shape = {});

}  // namespace latcalc
