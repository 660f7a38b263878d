// SPDX-License-Identifier: MIT
// The probe table against the double-double reference of reference.h: where
// the entries fix an answer to six digits, the dialogue prints it.
#include "probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "geometry.h"
#include "reference.h"

namespace {

using reference::dd;

using runs::between;
using runs::printed;

// The printed text of a value known to a relative error e, or "" where the
// error could move a printed digit.
std::string fixed_text(double x, double e) {
  const std::string low = printed(x * (1 - e)), high = printed(x * (1 + e));
  return low == high ? low : "";
}

TEST(Probes, PrintWhatTheReferenceGives) {
  int checked = 0;
  for (const probes::Probe& p : probes::table()) {
    const probes::Outcome r = probes::run(p.answers);
    if (!p.check) continue;
    ASSERT_EQ(r.status, 0) << p.answers << "\n" << r.err;
    ASSERT_EQ(r.err, "") << p.answers;
    // The reference takes the edges to near 1 by a power of two, which
    // scales a spacing exactly and leaves the angles.
    const int k = -std::ilogb(std::max({p.a, p.b, p.c}));
    const auto radians = [](double degrees) { return dd(latcalc::radians_from_degrees(degrees)); };
    const auto L = reference::lattice_of(std::ldexp(p.a, k), std::ldexp(p.b, k), std::ldexp(p.c, k), radians(p.alpha),
                                         radians(p.beta), radians(p.gamma));
    const long long* t = p.t;
    if (p.question == '1') {
      const double d = std::ldexp(reference::spacing(L, t[0], t[1], t[2]).hi, -k);
      const std::string expected = fixed_text(d, p.tolerance);
      if (expected.empty()) continue;
      EXPECT_EQ(between(r.out, "the d spacing is: ", " Angstroms"), expected) << p.answers;
    } else {
      const bool planes = p.question == '2';
      const auto vector = [&](const long long* x) {
        return planes ? reference::plane(L, x[0], x[1], x[2]) : reference::direction(L, x[0], x[1], x[2]);
      };
      dd angle = reference::angle(vector(t), vector(t + 3));
      if (t[1] * t[5] == t[2] * t[4] && t[2] * t[3] == t[0] * t[5] && t[0] * t[4] == t[1] * t[3])
        angle = t[0] * t[3] + t[1] * t[4] + t[2] * t[5] > 0 ? dd(0.0) : reference::pi;
      const std::string radians_text = fixed_text(angle.hi, p.tolerance);
      const std::string degrees_text = fixed_text(reference::degrees(angle).hi, p.tolerance);
      if (radians_text.empty() || degrees_text.empty()) continue;
      EXPECT_EQ(between(r.out, " is: ", "radians"), radians_text) << p.answers;
      EXPECT_EQ(between(r.out, " or ", " degrees"), degrees_text) << p.answers;
    }
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
