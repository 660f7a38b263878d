// SPDX-License-Identifier: MIT
// Crystal structures from the bytes of a CIF: read, or refused with a
// message that names the input; a structure read answers its formula,
// density and structure factors, every atom of its cell lies in [0, 1),
// and F(000) is the sum of its atoms' scattering factors at s = 0, or
// refused where an element has none.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diffraction.h"
#include "structure.h"

namespace {

void check(bool invariant) {
  if (!invariant) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);  // NOLINT
  const auto st = latcalc::structure::from_cif_text(text, "fuzz.cif");
  if (!st) {
    check(latcalc::describe(st.error())[0] != '\0');
    return 0;
  }
  check(!st->formula().empty() && st->z() >= 1);
  double f0 = 0;
  for (const latcalc::cell_atom& a : st->atoms()) {
    for (const double x : a.xyz) check(x >= 0 && x < 1);
    const latcalc::atom_site& s = st->sites()[a.site];
    f0 += s.occupancy * latcalc::scattering_factor(latcalc::element_of(s.type), 0);
  }
  const auto f = latcalc::structure_factor(*st, {0, 0, 0});
  if (std::isnan(f0)) {
    // An element without a factor in the table: refused.
    check(!f.has_value() && f.error() == latcalc::index_error::no_factor);
  } else {
    check(f.has_value() && std::abs(f->real() - f0) <= 1e-9 * std::abs(f0) + 1e-9 && f->imag() == 0);
  }
  (void)st->density();
  (void)latcalc::structure_factor(*st, {1, 2, 3}, latcalc::radiation::electron);
  return 0;
}
