// SPDX-License-Identifier: MIT
// Whether the free parameters of a crystal system describe a cell, and the
// conversion of the angles between degrees and radians.
#include "cell_rule.h"

#include "double_double.h"
#include "geometry.h"

namespace latcalc {

cell_defect find_cell_defect(double a, double b, double c, double alpha, double beta, double gamma, char system) {
  return detail::defect_of(a, b, c, alpha, beta, gamma, system);
}

const char* describe(cell_defect defect) {
  switch (defect) {
    case cell_defect::edge_a: return "the edge a is not a finite positive length";
    case cell_defect::edge_b: return "the edge b is not a finite positive length";
    case cell_defect::edge_c: return "the edge c is not a finite positive length";
    case cell_defect::angle_alpha: return "the angle alpha is not between 0 and 180 degrees";
    case cell_defect::angle_beta: return "the angle beta is not between 0 and 180 degrees";
    case cell_defect::angle_gamma: return "the angle gamma is not between 0 and 180 degrees";
    case cell_defect::no_volume: return "the angles enclose no volume";
    case cell_defect::none: break;
  }
  return "no defect";
}

double radians_from_degrees(double degrees) { return (detail::radians_per_degree_dd * degrees).hi; }
double degrees_from_radians(double radians) { return detail::degrees_of(radians); }

}  // namespace latcalc
