// SPDX-License-Identifier: MIT
// latcalc: spacing of lattice planes and angles between planes and between
// zone axes, for the seven crystal systems, in a console dialogue; with
// arguments, one question from the command line.
#include <sys/stat.h>  // fstat: whether two descriptors are one terminal
#include <unistd.h>    // isatty, the standard file descriptors

#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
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

int main(int argc, char** argv) {
  latcalc::Input in(STDIN_FILENO);
  latcalc::Output out(STDOUT_FILENO);
  latcalc::Output err(STDERR_FILENO);
  if (same_terminal(STDOUT_FILENO, STDERR_FILENO)) err.share_terminal_with(out);

  int status = 0;
  if (argc > 1) {
    status = latcalc::run_command(std::vector<std::string>(argv + 1, argv + argc), in, out, err);
  } else {
    out.deliver_at_once(::isatty(STDOUT_FILENO) == 1);  // each piece on the screen at once
    in.tie(out);                                        // every prompt delivered before its answer is read
    status = latcalc::run_dialogue(in, out, err);
  }
  if (out.error() != 0) {
    err.put_line(std::string("latcalc: error writing standard output: ") + std::strerror(out.error()));
    return latcalc::incomplete;
  }
  return status;
}
