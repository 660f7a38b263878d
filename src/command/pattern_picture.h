// SPDX-License-Identifier: MIT
// Diffraction patterns as SVG pictures, for any browser. A powder
// pattern: the profile, the lines as sticks, axes in degrees 2 theta and
// in intensity, and the strongest lines labelled with their indices.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "diffraction.h"
#include "microscope.h"

namespace latcalc {

std::string pattern_picture(const std::vector<pattern_line>& lines, const std::vector<std::array<double, 2>>& profile,
                            double from, double to, const std::string& title, int labels = 8);

// A zone-axis pattern as SVG: the spots as discs of area in proportion to
// their intensity (all alike where there is none), forbidden spots as rings,
// the transmitted beam at the centre, the nearest spots labelled, and a
// scale bar in mm or inverse Angstroms.
std::string zone_picture(const zone_pattern& p, bool millimetres, const std::string& title);

// A stereographic projection as SVG: the primitive circle, each pole a
// dot labelled with its indices, in parentheses for planes and brackets
// for directions.
// The zones' traces, great circles, drawn under the poles.
std::string stereogram_picture(const std::vector<pole>& poles, bool directions,
                               const std::vector<std::vector<std::array<double, 2>>>& traces, const std::string& title);

}  // namespace latcalc
