// SPDX-License-Identifier: MIT
// A run of the dialogue in the process, on answers in memory, and the
// pieces of its output that the tests read.
#pragma once

#include <string>

#include "console.h"
#include "dialogue.h"

namespace runs {

struct Outcome {
  std::string out, err;
  int status;
};

inline Outcome run(const std::string& answers) {
  latcalc::Input in(answers);
  latcalc::Output out, err;
  in.tie(out);
  const int status = latcalc::run_dialogue(in, out, err);
  return {out.text(), err.text(), status};
}

// A number as the dialogue prints it.
inline std::string printed(double x) {
  latcalc::Output out;
  latcalc::write(out, x);
  return out.text();
}

// What stands between the first `start` in `out` and the next `end`.
inline std::string between(const std::string& out, const std::string& start, const std::string& end) {
  const std::size_t at = out.find(start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + start.size();
  return out.substr(from, out.find(end, from) - from);
}

}  // namespace runs
