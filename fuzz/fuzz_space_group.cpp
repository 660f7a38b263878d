// SPDX-License-Identifier: MIT
// Space groups by any name or Hall symbol: the bytes, read as a name or as
// a Hall symbol, find a group or an error that names them. A group found
// is found again by its own symbols, and its reflection questions agree:
// an orbit's members share absence, multiplicity and epsilon, and an
// orbit's size times epsilon is the point group's order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "space_group.h"

namespace {

void check(bool invariant) {
  if (!invariant) std::abort();
}

void check_group(const latcalc::space_group& g, const std::uint8_t* data, std::size_t size) {
  check(latcalc::space_group::named(g.hm()).has_value() && *latcalc::space_group::named(g.hm()) == g);
  check(latcalc::space_group::from_hall(g.hall()).has_value() && *latcalc::space_group::from_hall(g.hall()) == g);
  const auto index = [&](std::size_t i) { return i < size ? std::int32_t(std::int8_t(data[i])) / 8 : 1; };
  const latcalc::indices h{index(0), index(1), index(2)};
  if (h.h == 0 && h.k == 0 && h.l == 0) return;
  const std::size_t points = g.equivalents({1, 2, 3}, false).size();
  const auto orbit = g.equivalents(h, false);
  check(orbit.size() * std::size_t(g.epsilon(h)) == points);
  for (const latcalc::indices& t : g.equivalents(h, true)) {
    check(g.is_absent(t) == g.is_absent(h) && g.multiplicity(t) == g.multiplicity(h) && g.epsilon(t) == g.epsilon(h));
  }
  const latcalc::indices a = g.to_asymmetric_unit(h);
  check(g.in_asymmetric_unit(a) && g.multiplicity(a) == g.multiplicity(h));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);  // NOLINT
  // The last byte's parity says which reader takes the rest.
  if (size == 0) return 0;
  const bool hall = (data[size - 1] & 1) != 0;
  const std::string_view given = bytes.substr(0, size - 1);
  const auto g = hall ? latcalc::space_group::from_hall(given) : latcalc::space_group::named(given);
  if (g) {
    check_group(*g, data, size);
  } else {
    check(!g.error().message.empty() && g.error().nearest.size() <= 3);
  }
  return 0;
}
