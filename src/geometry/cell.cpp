// SPDX-License-Identifier: MIT
// Whether a set of cell parameters describes a cell.
#include "arithmetic.h"
#include "geometry.h"

namespace latcalc {

cell_defect find_cell_defect(double a, double b, double c, double alpha, double beta, double gamma, char system) {
  return detail::defect_of(a, b, c, alpha, beta, gamma, system);
}

}  // namespace latcalc
