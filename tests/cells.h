// SPDX-License-Identifier: MIT
// Seeded random cells of each crystal system, for property and oracle tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace cells {

struct Cell {
  double a, b, c, alpha, beta, gamma;  // Angstroms, radians
};

struct Triple {
  std::int16_t h, k, l;
};

inline constexpr char systems[] = {'1', '2', '3', '4', '5', '6', '7'};

// cos^2 + cos^2 + cos^2 - 2 cos cos cos < 1: the three angles close a cell.
inline bool closes_a_cell(double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
  return 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg > 0.05;
}

// A cell of `system` with the symmetry the dialogue gives it: the fixed right
// angles and the hexagonal 120 degrees as exact radians.
inline Cell random_cell(char system, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> edge(2.0, 20.0);
  std::uniform_real_distribution<double> angle(50.0, 130.0);
  const double deg = std::numbers::pi / 180;
  const double right = std::numbers::pi / 2;
  const double a = edge(rng), b = edge(rng), c = edge(rng);
  switch (system) {
    case '1': return {a, a, a, right, right, right};
    case '2': return {a, a, c, right, right, right};
    case '3': return {a, b, c, right, right, right};
    case '4': return {a, a, c, right, right, 2 * std::numbers::pi / 3};
    case '5': {
      const double alpha = std::uniform_real_distribution<double>(30.0, 110.0)(rng) * deg;
      return {a, a, a, alpha, alpha, alpha};
    }
    case '6': return {a, b, c, right, angle(rng) * deg, right};
    default:
      for (;;) {
        const double alpha = angle(rng) * deg, beta = angle(rng) * deg, gamma = angle(rng) * deg;
        if (closes_a_cell(alpha, beta, gamma)) return {a, b, c, alpha, beta, gamma};
      }
  }
}

inline Triple random_triple(std::mt19937_64& rng, int limit = 6) {
  std::uniform_int_distribution<int> index(-limit, limit);
  for (;;) {
    const Triple t{std::int16_t(index(rng)), std::int16_t(index(rng)), std::int16_t(index(rng))};
    if (t.h != 0 || t.k != 0 || t.l != 0) return t;
  }
}

}  // namespace cells
