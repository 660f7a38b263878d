// SPDX-License-Identifier: MIT
// latcalc: spacing of lattice planes and angles between planes and between
// zone axes, for the seven crystal systems, in a console dialogue.
#include <unistd.h>  // isatty, the standard file descriptors

#include <cstring>
#include <string_view>

#include "console.h"
#include "dialogue.h"

int main() {
  latcalc::Input in(STDIN_FILENO);
  latcalc::Output out(STDOUT_FILENO);
  latcalc::Output err(STDERR_FILENO);
  err.deliver_at_once(true);
  out.deliver_at_once(::isatty(STDOUT_FILENO) == 1);  // each piece on the screen at once
  in.tie(out);                                        // every prompt delivered before its answer is read

  const int status = latcalc::run_dialogue(in, out, err);
  if (out.error() != 0) {
    latcalc::write_all(err, "latcalc: error writing standard output: ", std::string_view(std::strerror(out.error())),
                       "\n");
    return latcalc::incomplete;
  }
  return status;
}
