// SPDX-License-Identifier: MIT
// gemmi's CIF reader (cif.hpp), compiled as C++17: see cif_items.h.
#include "cif_items.h"

#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>

namespace latcalc::detail {

namespace cif = gemmi::cif;

// Copies gemmi's parsed document into plain columns of raw strings, and wraps three of its value
// helpers, so that callers never meet its types. A lookup scans the block's columns in file order,
// ignoring case; the pointer it returns points into the block and lasts only as long as that block
// stays unchanged.
const cif_column* cif_block::find(const std::string& tag) const {
  for (const cif_column& c : columns) {
    if (gemmi::iequal(c.tag, gemmi::to_lower(tag))) return &c;
  }
  return nullptr;
}

std::vector<cif_block> read_cif(const char* text, std::size_t size, const std::string& name) {
  const cif::Document doc = cif::read_memory(text, size, name.c_str());
  std::vector<cif_block> blocks;
  for (const cif::Block& b : doc.blocks) {
    cif_block block{b.name, {}};
    int loops = 0;
    for (const cif::Item& item : b.items) {
      if (item.type == cif::ItemType::Pair) {
        block.columns.push_back({item.pair[0], {item.pair[1]}, item.line_number, -1});
      } else if (item.type == cif::ItemType::Loop) {
        const cif::Loop& loop = item.loop;
        const std::size_t width = loop.width();
        for (std::size_t t = 0; t < width; ++t) {
          cif_column c{loop.tags[t], {}, item.line_number, loops};
          // gemmi keeps a loop's values row by row, so a tag's column is every width-th value:
          // with three tags, tag 1 takes values 1, 4, 7.
          for (std::size_t v = t; v < loop.values.size(); v += width) c.values.push_back(loop.values[v]);
          block.columns.push_back(std::move(c));
        }
        // Counted per block from 0, so that equal numbers mean shared rows.
        ++loops;
      }
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

double cif_number(const std::string& raw) { return cif::as_number(raw); }
std::string cif_text(const std::string& raw) { return cif::as_string(raw); }
bool cif_null(const std::string& raw) { return cif::is_null(raw); }

}  // namespace latcalc::detail
