// SPDX-License-Identifier: MIT
// A powder pattern as an SVG picture, for any browser: the profile, the
// lines as sticks, axes in degrees 2 theta and in intensity, and the
// strongest lines labelled with their indices.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "diffraction.h"

namespace latcalc {

std::string pattern_picture(const std::vector<pattern_line>& lines, const std::vector<std::array<double, 2>>& profile,
                            double from, double to, const std::string& title, int labels = 8);

}  // namespace latcalc
