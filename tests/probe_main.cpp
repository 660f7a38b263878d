// SPDX-License-Identifier: MIT
// Prints every run of the probe table, whole: its answers, exit status,
// standard output and standard error. The cross-architecture check compares
// what each machine prints with the native build, byte for byte.
#include <cstdio>
#include <string>

#include "probes.h"

int main() {
  std::string all;
  for (const probes::Probe& p : probes::table()) {
    const probes::Outcome r = probes::run(p.answers);
    all += "== " + p.answers + "\nstatus " + std::to_string(r.status) + "\n" + r.out + "\n-- stderr\n" + r.err;
  }
  return std::fwrite(all.data(), 1, all.size(), stdout) == all.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
