// SPDX-License-Identifier: MIT
// latcalc with arguments: one question from the command line, answered in
// tab-separated lines for scripts.
#pragma once

#include <string>
#include <vector>

#include "console.h"

namespace latcalc {

// The statuses of a command: answered; a question without an answer; a usage error.
inline constexpr int answered = 0;
inline constexpr int unanswered = 1;
inline constexpr int misused = 2;

// Runs the command that `args` (without the program's name) names, reading
// index triples from `in` where the arguments give none.
int run_command(const std::vector<std::string>& args, Input& in, Output& out, Output& err);

}  // namespace latcalc
