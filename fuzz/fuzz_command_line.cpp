// SPDX-License-Identifier: MIT
// The command line on any arguments and standard input: the bytes up to the
// first two NULs in a row are the arguments, split at NULs; the rest is
// standard input. Every run ends with a status of 0, 1 or 2, every line of
// standard error is one "latcalc: " line, a usage error writes nothing to
// standard output, and every line of an answer has the header's columns.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "console.h"

namespace {

void check(bool invariant) {
  if (!invariant) std::abort();
}

std::size_t columns(std::string_view line) { return 1 + std::size_t(std::count(line.begin(), line.end(), '\t')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);  // NOLINT
  const std::size_t end = bytes.find(std::string_view("\0\0", 2));
  const std::string_view given = bytes.substr(0, end);
  const std::string_view input = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 2);
  std::vector<std::string> args;
  for (std::size_t from = 0; from <= given.size() && args.size() < 16;) {
    const std::size_t to = std::min(given.find('\0', from), given.size());
    args.emplace_back(given.substr(from, to - from));
    from = to + 1;
  }
  if (args.empty() || args[0].empty()) return 0;  // no arguments is the dialogue, fuzzed apart
  // Long lists are the library's to test; here they would only slow the search.
  if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.find("d-min") != std::string::npos; }))
    return 0;
  latcalc::Input in(input);
  latcalc::Output out;
  latcalc::Output err;
  const int status = latcalc::run_command(args, in, out, err);
  check(status >= 0 && status <= 2);
  const std::string& e = err.text();
  check(e.empty() == (status == 0));
  for (std::size_t from = 0; from < e.size();) {
    const std::size_t to = e.find('\n', from);
    check(to != std::string::npos);
    const std::string_view line(e.data() + from, to - from);
    check(line.rfind("latcalc: ", 0) == 0 || line == "Try 'latcalc --help' for more information.");
    from = to + 1;
  }
  if (status == 2) check(out.text().empty());
  const std::string& o = out.text();
  const bool table = !o.empty() && o.rfind("Usage:", 0) != 0 && o.rfind("latcalc ", 0) != 0;
  if (table) {
    const std::size_t first = o.find('\n');
    check(first != std::string::npos && o.back() == '\n');
    const std::size_t width = columns(std::string_view(o).substr(0, first));
    // metric's rows name their tensor first: every row of a question has the header's width.
    for (std::size_t from = first + 1; from < o.size();) {
      const std::size_t to = o.find('\n', from);
      check(columns(std::string_view(o).substr(from, to - from)) == width);
      from = to + 1;
    }
  }
  return 0;
}
