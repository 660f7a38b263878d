// SPDX-License-Identifier: MIT
// The whole dialogue on any input bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue.h"

namespace {

void check(bool invariant) {
  if (!invariant) std::abort();
}

struct Run {
  std::string out, err;
  int status;
  bool input_failed;
};

Run run(const std::string& input) {
  latcalc::Input in(input);
  latcalc::Output out;
  latcalc::Output err;
  in.tie(out);
  const int status = latcalc::run_dialogue(in, out, err);
  return {out.text(), err.text(), status, in.failed()};
}

constexpr std::string_view banner = "A program to calculate the spacing between the\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const Run r = run(input);
  check(r.out.rfind(banner, 0) == 0);  // the banner first
  // The echo last, with nothing after the value of gamma. (After a fault it
  // follows the last prompt directly, since no report is written.)
  const std::size_t angles = r.out.rfind("\nalpha = ");
  check(angles != std::string::npos && r.out.find('\n', angles + 1) == std::string::npos);
  check(r.out.find(", beta = ", angles) != std::string::npos && r.out.find(", gamma = ", angles) != std::string::npos);
  const std::size_t edges = r.out.rfind("a = ", angles);
  check(edges != std::string::npos && r.out.find(", b = ", edges) < r.out.find(", c = ", edges));
  check(r.out.find("nan") == std::string::npos && r.out.find("inf") == std::string::npos);
  check(r.status == 0 || r.status == 1);
  check((r.status == 1) == (r.input_failed || !r.err.empty()));
  // One line on err for a failed read, one for a fault; a request that read
  // all its indices is the only one that can fault.
  const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
  check(lines <= 2 && (lines == 0 || r.err.back() == '\n'));
  check(r.input_failed == (r.err.rfind("latcalc: no value for ", 0) == 0));
  const Run again = run(input);
  check(again.out == r.out && again.err == r.err && again.status == r.status);
  return 0;
}
