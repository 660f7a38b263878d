/* SPDX-License-Identifier: MIT */
/* Runs two programs in turn, each on the same standard input with standard
   output to /dev/null, and prints the median wall time of a run of each and
   the minimum, median and maximum of the per-pair ratios. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Measures what a program costs beyond a minimal one by running both alternately and comparing
   neighbouring runs. main collects times from run_once, which ends the whole process with status 2
   if a run fails, and then summarizes them with median. The children inherit this environment. */
extern char** environ;

static double run_once(const char* program, const char* input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {(char*)program, NULL};
  struct timespec start, end;
  /* The clock covers the spawn and the wait, so process start and exit are part of the result. */
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0 || waitpid(pid, &status, 0) < 0) {
    perror(program);
    exit(2);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s: run failed\n", program);
    exit(2);
  }
  /* Microseconds. The nanosecond difference may be negative: 1 s and -999,000,000 ns make 1,000. */
  return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int by_value(const void* x, const void* y) {
  const double a = *(const double*)x, b = *(const double*)y;
  /* Gives -1, 0 or 1; returning a - b as an int would turn 0.3 into 0. */
  return (a > b) - (a < b);
}

/* Sorts the caller's array in place, so n must be at least 1 and pairing by index is lost
   afterwards. Four values average the second and third. */
static double median(double* values, int n) {
  qsort(values, (size_t)n, sizeof *values, by_value);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s RUNS INPUT PROGRAM FLOOR\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  double* program = malloc(sizeof(double) * (size_t)runs);
  double* floor = malloc(sizeof(double) * (size_t)runs);
  double* ratio = malloc(sizeof(double) * (size_t)runs);
  for (int i = 0; i < 20; ++i) run_once(argv[3], argv[2]), run_once(argv[4], argv[2]); /* warm-up */
  for (int i = 0; i < runs; ++i) {
    program[i] = run_once(argv[3], argv[2]);
    floor[i] = run_once(argv[4], argv[2]);
    ratio[i] = program[i] / floor[i];
  }
  const double mid = median(ratio, runs); /* sorts the ratios too */
  printf("%d runs each; median run %.1f us latcalc, %.1f us floor; ratio latcalc/floor min %.3f, median %.3f, max %.3f\n",
         runs, median(program, runs), median(floor, runs), ratio[0], mid, ratio[runs - 1]);
  return 0;
}
