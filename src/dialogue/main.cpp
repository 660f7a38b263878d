// SPDX-License-Identifier: MIT
// latcalc: spacing of lattice planes and angles between planes and between
// zone axes, for the seven crystal systems, in a console dialogue.
#include <sys/stat.h>  // fstat: whether two descriptors are one terminal
#include <unistd.h>    // isatty, the standard file descriptors

#include <cstring>
#include <string>

#include "console.h"
#include "dialogue.h"

namespace {

bool same_terminal(int fd1, int fd2) {
  struct stat s1 {};
  struct stat s2 {};
  return ::isatty(fd1) == 1 && ::isatty(fd2) == 1 && ::fstat(fd1, &s1) == 0 && ::fstat(fd2, &s2) == 0 &&
         s1.st_rdev == s2.st_rdev;
}

}  // namespace

int main() {
  latcalc::Input in(STDIN_FILENO);
  latcalc::Output out(STDOUT_FILENO);
  latcalc::Output err(STDERR_FILENO);
  out.deliver_at_once(::isatty(STDOUT_FILENO) == 1);  // each piece on the screen at once
  in.tie(out);                                        // every prompt delivered before its answer is read
  if (same_terminal(STDOUT_FILENO, STDERR_FILENO)) err.share_terminal_with(out);

  const int status = latcalc::run_dialogue(in, out, err);
  if (out.error() != 0) {
    err.put_line(std::string("latcalc: error writing standard output: ") + std::strerror(out.error()));
    return latcalc::incomplete;
  }
  return status;
}
