/* SPDX-License-Identifier: MIT */
/* The least a scripted run can cost: a static program that reads its input
   and writes as many bytes as the calculator does for it (BYTES). */
#include <string.h>
#include <unistd.h>

int main(void) {
  static char buffer[BYTES > 4096 ? BYTES : 4096];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  memset(buffer, 'x', BYTES);
  return write(1, buffer, BYTES) == BYTES ? 0 : 1;
}
