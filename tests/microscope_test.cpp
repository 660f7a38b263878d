// SPDX-License-Identifier: MIT
// Zone-axis patterns and spot indexing through the library's interface.
#include "microscope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "radiation.h"

namespace {

TEST(Microscope, SiliconDownOneOneZero) {
  const auto si = latcalc::cell::cubic(5.4309);
  const auto group = latcalc::space_group::named("Fd-3m");
  latcalc::zone_options o;
  o.wavelength = *latcalc::electron_wavelength(200);
  o.camera_length = 1000;
  o.d_min = 1.5;
  const auto p = latcalc::zone_axis_pattern(*si, {1, 1, 0}, o, &*group);
  ASSERT_TRUE(p.has_value());
  // {1 1 1} four, {2 2 0} two, {3 1 1} four, {2 2 2} four (allowed, however weak); no {2 0 0}.
  ASSERT_EQ(p->spots.size(), 14u);
  for (const latcalc::zone_spot& z : p->spots) {
    EXPECT_EQ(z.hkl.h + z.hkl.k, 0);
    EXPECT_NEAR(std::hypot(z.x, z.y), o.wavelength * 1000 / z.d, 1e-12);
    EXPECT_FALSE(z.hkl.h == 0 && z.hkl.k == 0);
  }
  EXPECT_EQ(p->x_along.h, 1);
  EXPECT_EQ(p->x_along.k, -1);
  // The first-order Laue zone: the layer h + k = 1 holds no reflection of the F lattice, whose
  // indices are all odd or all even; h + k = 2 holds (1 1 1). H = 2 / |[1 1 0]|, the ring's radius
  // sqrt(2 H / lambda - H^2) times lambda L.
  const double height = 2 / (5.4309 * std::sqrt(2.0));
  EXPECT_NEAR(p->folz_radius, o.wavelength * 1000 * std::sqrt(2 * height / o.wavelength - height * height), 1e-9);
  EXPECT_FALSE(latcalc::zone_axis_pattern(*si, {0, 0, 0}, o).has_value());
}

TEST(Microscope, ASpotPairIndexedOnce) {
  const auto si = latcalc::cell::cubic(5.4309);
  const auto group = latcalc::space_group::named("Fd-3m");
  const auto m = latcalc::index_spots(*si, 3.14, 1.92, 35.3, {}, &*group);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 1u);
  const latcalc::spot_match& x = m->front();
  EXPECT_EQ(x.g1.h + x.g1.k + x.g1.l, 3);
  EXPECT_EQ(x.zone.h, 0);
  EXPECT_EQ(x.zone.k, -1);
  EXPECT_NEAR(x.angle, 35.26438968, 1e-8);
}

}  // namespace
