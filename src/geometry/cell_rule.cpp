// SPDX-License-Identifier: MIT
// Whether the free parameters of a crystal system describe a cell, and the
// conversion of the angles between degrees and radians.
#include "cell_rule.h"

#include "geometry.h"
#include "precision.h"

namespace latcalc {

cell_defect find_cell_defect(double a, double b, double c, double alpha, double beta, double gamma, char system) {
  return detail::defect_of(a, b, c, alpha, beta, gamma, system);
}

double radians_from_degrees(double degrees) { return (detail::radians_per_degree_dd * degrees).hi; }
double degrees_from_radians(double radians) { return (detail::degrees_per_radian_dd * radians).hi; }

}  // namespace latcalc
