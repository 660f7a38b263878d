// The calculator's dialogue, run once from start to end on any pair of
// streams: standard input and output in the program, string streams in tests.
#pragma once

#include <istream>
#include <ostream>

namespace latcalc {

// Exit status of a run.
inline constexpr int completed = 0;
inline constexpr int incomplete = 1;  // a read failed, or a calculation had no finite result

// Runs the whole dialogue: answers come from `in`, which delivers the output
// stream tied to it before every read; the dialogue goes to `out` and fault
// reports to `err`. Returns `completed` or `incomplete`.
int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace latcalc
