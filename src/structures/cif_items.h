// SPDX-License-Identifier: MIT
// The items of a CIF as gemmi's reader parses them, copied out so that the
// reading of a structure needs none of gemmi's CIF types. gemmi 0.5's
// document model compiles as C++17 only under clang (its vector of
// incomplete items), so its parser lives in a translation unit of that
// standard, behind this header.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace latcalc::detail {

// A tag's values: one for a pair, a column of a loop, raw as in the file
// (quotes and uncertainties kept).
struct cif_column {
  std::string tag;
  std::vector<std::string> values;
  int line = 0;   // of the pair, or of the loop
  int loop = -1;  // the loop's number in its block; -1 for a pair
};

struct cif_block {
  std::string name;
  std::vector<cif_column> columns;
  // The column of a tag, in any case, or null.
  const cif_column* find(const std::string& tag) const;
};

// The blocks of a CIF's text; throws std::runtime_error with gemmi's
// message ("name:12:3: ...") where the text is not CIF.
std::vector<cif_block> read_cif(const char* text, std::size_t size, const std::string& name);

// A value's number ("5.4309(2)": 5.4309), or NaN; its text, unquoted; and
// whether it is null ('?' or '.').
double cif_number(const std::string& raw);
std::string cif_text(const std::string& raw);
bool cif_null(const std::string& raw);

}  // namespace latcalc::detail
