// SPDX-License-Identifier: MIT
// The calculator's dialogue, run once from start to end: on standard input
// and output in the program, on bytes in memory in tests and fuzzers.
#pragma once

#include "console.h"

namespace latcalc {

// Exit status of a run.
inline constexpr int completed = 0;
inline constexpr int incomplete = 1;  // a read failed, or a calculation had no finite result

// Runs the whole dialogue: answers come from `in`, which delivers the output
// tied to it before every read; the dialogue goes to `out` and the reports of
// failed reads and faults to `err`, one line each. Returns `completed` or
// `incomplete`.
int run_dialogue(Input& in, Output& out, Output& err);

}  // namespace latcalc
