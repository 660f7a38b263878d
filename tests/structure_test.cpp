// SPDX-License-Identifier: MIT
// Crystal structures and what they diffract, through the library's own
// interface: the figures that a crystallographer checks by hand.
#include "structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "diffraction.h"
#include "radiation.h"

namespace {

// Checks the library's path from a CIF file to what the crystal diffracts, each step against
// figures worked out apart from the code under test. A structure read from a file gives its atoms,
// formula and density, then structure factors, then powder lines, and those lines feed a drawn
// profile. The wavelengths and the window of spacings are tested without a structure. Calls that
// can fail return a value or an error.
const std::string structures = LATCALC_SOURCE_DIR "/tests/structures/";

TEST(Structure, SiliconByHand) {
  const auto si = latcalc::structure::from_cif(structures + "silicon.cif");
  ASSERT_TRUE(si.has_value()) << latcalc::describe(si.error());
  // The formula is reduced to its smallest whole numbers and z counts those units in the cell, so
  // eight atoms give "Si" and 8, not "Si8" and 1.
  EXPECT_EQ(si->atoms().size(), 8u);
  EXPECT_EQ(si->formula(), "Si");
  EXPECT_EQ(si->z(), 8);
  // Atoms at 8a: F(111) = 4 (1 - i) f e^(-B s^2), F(220) = 8 f e^(-B s^2), F(222) = 0.
  for (const auto& [hkl, scale] : {std::pair(latcalc::indices{1, 1, 1}, std::complex<double>(4, -4)),
                                   std::pair(latcalc::indices{2, 2, 0}, std::complex<double>(8, 0)),
                                   std::pair(latcalc::indices{2, 2, 2}, std::complex<double>(0, 0))}) {
    // (sin theta / lambda)^2 is 1/(4 d^2), a quarter of d*^2: for (2 2 0) and a = 5.4309, 8 /
    // 29.495 / 4 = 0.0678.
    const double stol2 = *si->unit_cell().d_star_sq(hkl) / 4;
    const double f = latcalc::scattering_factor(14, stol2) * std::exp(-0.4632 * stol2);
    const auto F = latcalc::structure_factor(*si, hkl);
    ASSERT_TRUE(F.has_value());
    // The tolerance scales with f, not with the expected value, which is 0 for (2 2 2): there the
    // atoms cancel only to within rounding.
    EXPECT_NEAR(F->real(), scale.real() * f, 1e-12 * f);
    EXPECT_NEAR(F->imag(), scale.imag() * f, 1e-12 * f);
  }
  // 8 atoms of 28.0855 u in 5.4309^3 cubic Angstroms.
  EXPECT_NEAR(si->density(), 8 * 28.0855 / (0.602214076 * std::pow(5.4309, 3)), 1e-3);
}

TEST(Structure, SpecialPositionsAndRefusals) {
  const auto quartz = latcalc::structure::from_cif(structures + "quartz.cif");
  ASSERT_TRUE(quartz.has_value());
  EXPECT_EQ(quartz->images(0), 3u);  // Si on the 2-fold axis
  EXPECT_EQ(quartz->images(1), 6u);
  // Only a few units in the last place are allowed, so a z of 0.6667 would fail.
  EXPECT_DOUBLE_EQ(quartz->sites()[0].xyz[2], 2.0 / 3);
  // 3 Si and 6 O reduce to 1 and 2, with the elements in alphabetical order.
  EXPECT_EQ(quartz->formula(), "O2 Si");
  const auto bad =
      latcalc::structure::from_cif_text("data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c five\n", "x.cif");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "x.cif:4: _cell_length_c: 'five' is not a number");
  const auto none = latcalc::structure::from_cif(structures + "none.cif");
  ASSERT_FALSE(none.has_value());
  EXPECT_NE(none.error().message.find("none.cif: No such file or directory"), std::string::npos);
}

// An element that a radiation's table has no factor for (tennessine, for
// X-rays and electrons): the structure is read, its factors refused.
TEST(Structure, AnElementWithoutAFactor) {
  const auto st = latcalc::structure::from_cif_text(
      "data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
      "_cell_angle_gamma 90\n_space_group_IT_number 1\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nTs1 Ts 0 0 0\nO1 O 0.5 0.5 0.5\n",
      "x.cif");
  ASSERT_TRUE(st.has_value()) << latcalc::describe(st.error());
  EXPECT_TRUE(std::isnan(latcalc::scattering_factor(latcalc::element_of("Ts"), 0)));
  for (const auto r : {latcalc::radiation::xray, latcalc::radiation::electron}) {
    const auto F = latcalc::structure_factor(*st, {0, 0, 0}, r);
    ASSERT_FALSE(F.has_value());
    EXPECT_EQ(F.error(), latcalc::index_error::no_factor);
  }
}

TEST(Structure, PatternsAndTheirProfile) {
  const auto si = latcalc::structure::from_cif(structures + "silicon.cif");
  latcalc::pattern_options o;
  o.two_theta_min = 20, o.two_theta_max = 60;
  const auto lines = latcalc::powder_pattern(*si, o);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 3u);  // (1 1 1), (2 2 0), (3 1 1): (2 0 0) and (2 2 2) have no intensity
  EXPECT_EQ((*lines)[0].intensity, 100);
  EXPECT_EQ((*lines)[2].hkl.h, 3);
  // Each line of the profile has its intensity for area.
  const auto points = latcalc::profile(*lines, 0, 90, 0.001, {.fwhm = 0.1, .eta = 0});
  // At 0.001 a step the sum has 100 points across each width, close enough to an integral. With
  // eta 0 the peaks are Gaussian and die out well inside 0 to 90; Lorentzian tails would lose more
  // area than the tolerance allows.
  double area = 0;
  for (const auto& p : points) area += p[1] * 0.001;
  double total = 0;
  for (const auto& l : *lines) total += l.intensity;
  EXPECT_NEAR(area, total, 1e-6 * total);
}

TEST(Radiation, TheLinesOfTheAnodes) {
  EXPECT_EQ(*latcalc::wavelength("CuKa1"), 1.54059292);
  EXPECT_EQ(*latcalc::wavelength("cuka2"), 1.54439);
  EXPECT_EQ(*latcalc::wavelength("MOKB"), 0.63229);
  // The unresolved line is the mean of the doublet with alpha 1 counted twice, about 1.79026.
  EXPECT_EQ(*latcalc::wavelength("CoKa"), (2 * 1.78897 + 1.79285) / 3);
  EXPECT_FALSE(latcalc::wavelength("Cu").has_value());
  EXPECT_FALSE(latcalc::wavelength("CuKa3").has_value());
  const auto doublet = latcalc::alpha_doublet("Mo");
  ASSERT_TRUE(doublet.has_value());
  EXPECT_EQ(doublet->alpha2, 0.71359);
  EXPECT_EQ(doublet->ratio, 0.5);
  // The window of spacings of 2 theta 90 +- 1 degrees, lambda 1: d from 1/(2 sin 45.5) to 1/(2 sin 44.5).
  const auto w = latcalc::bragg_window(90, 1, 1);
  ASSERT_TRUE(w.has_value());
  // One degree of 2 theta is half a degree of theta. The ends are 0.70102 and 0.71336, so w->d is
  // their midpoint, 0.70719, and not the Bragg spacing at 90 degrees, 0.70711.
  const double low = 1 / (2 * std::sin(45.5 * std::numbers::pi / 180));
  const double high = 1 / (2 * std::sin(44.5 * std::numbers::pi / 180));
  EXPECT_DOUBLE_EQ(w->d - w->half_width, low);
  EXPECT_DOUBLE_EQ(w->d + w->half_width, high);
  // The upper end would be 180.5 degrees, past the largest possible 2 theta.
  EXPECT_FALSE(latcalc::bragg_window(179.5, 1, 1).has_value());
}

}  // namespace
