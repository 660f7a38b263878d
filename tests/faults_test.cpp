// SPDX-License-Identifier: MIT
// The console under failing system calls: each read, write and poll of a
// run takes the next step of a script, so that interrupted, refused, short
// and failed calls meet the reader and the writer where they would.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "console.h"
#include "dialogue.h"
#include "transcript.h"

namespace {

using namespace transcript;

// A step: the bytes a read returns or the count a write takes (-1: all), or
// a failure with its errno.
struct Step {
  int error = 0;
  std::string bytes;
  long count = -1;
};

struct Script {
  std::deque<Step> reads, writes, polls;
  int read_calls = 0, write_calls = 0, poll_calls = 0;
  std::string written;
};
Script script;

ssize_t scripted_read(int, void* buffer, std::size_t size) {
  ++script.read_calls;
  if (script.reads.empty()) return 0;  // the end of the input
  const Step step = script.reads.front();
  script.reads.pop_front();
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  const std::size_t n = std::min(size, step.bytes.size());
  std::memcpy(buffer, step.bytes.data(), n);
  return ssize_t(n);
}

ssize_t scripted_write(int, const void* buffer, std::size_t size) {
  ++script.write_calls;
  Step step;
  if (!script.writes.empty()) {
    step = script.writes.front();
    script.writes.pop_front();
  }
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  const std::size_t n = step.count < 0 ? size : std::min(size, std::size_t(step.count));
  script.written.append(static_cast<const char*>(buffer), n);
  return ssize_t(n);
}

int scripted_poll(pollfd*, nfds_t, int) {
  ++script.poll_calls;
  if (script.polls.empty()) return 1;
  const Step step = script.polls.front();
  script.polls.pop_front();
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  return 1;
}

const latcalc::system_calls scripted{scripted_read, scripted_write, scripted_poll};

struct Case {
  const char* name;
  std::deque<Step> reads, writes, polls;
  std::string out;  // what reached the output
  std::string err;
  int status;
  int most_calls;  // of read, write and poll together: no spinning
  int write_error = 0;
};

Step fails(int error) { return {error, "", -1}; }
Step bytes(const std::string& b) { return {0, b, -1}; }
Step takes(long n) { return {0, "", n}; }

TEST(Faults, ScriptedSystemCalls) {
  const std::string cubic_run = opening(a) + plane_prompts + spacing_report("2") + cubic_echo_4;
  const std::string cubic_cut = opening(a) + plane_prompts + cubic_echo_4;
  const std::string read_error = "latcalc: no value for ";
  const Case cases[] = {
      {"an interrupted read is tried again", {fails(EINTR), bytes("1 4 1 2 0 0")}, {}, {}, cubic_run, "", 0, 40},
      {"a read that would block waits, once", {fails(EAGAIN), bytes("1 4 1 2 0 0")}, {}, {}, cubic_run, "", 0, 40},
      {"the wait fails: named, no spinning",
       {fails(EAGAIN), fails(EAGAIN), fails(EAGAIN)},
       {},
       {fails(ENOMEM)},
       opening("") + echo("0", "0", "0", "0", "0", "0"),
       read_error + "the crystal system: error reading standard input: Cannot allocate memory\n",
       1,
       10},
      {"an interrupted wait is waited again",
       {fails(EAGAIN), bytes("1 4 1 2 0 0")},
       {},
       {fails(EINTR)},
       cubic_run,
       "",
       0,
       40},
      {"a read error right after the last entry may have cut it short",
       {bytes("1 4 1 2 0 0"), fails(EIO)},
       {},
       {},
       cubic_cut,
       read_error + "'l': error reading standard input: Input/output error\n",
       1,
       40},
      {"a read error after white space cuts nothing",
       {bytes("1 4 1 2 0 0\n"), fails(EIO)},
       {},
       {},
       cubic_run,
       "",
       0,
       40},
      {"a read error mid-run",
       {bytes("1 4 1 2 "), fails(EIO)},
       {},
       {},
       cubic_cut,
       read_error + "'k': error reading standard input: Input/output error\n",
       1,
       40},
      {"short writes deliver every byte",
       {bytes("1 4 1 2 0 0")},
       {takes(3), takes(1), takes(7), takes(2), takes(0), takes(5)},
       {},
       cubic_run,
       "",
       0,
       60},
      {"an interrupted write is tried again", {bytes("1 4 1 2 0 0")}, {fails(EINTR)}, {}, cubic_run, "", 0, 40},
      {"a write that would block waits", {bytes("1 4 1 2 0 0")}, {fails(EAGAIN)}, {}, cubic_run, "", 0, 40},
      // The first failed write ends the run: nothing more is read or written.
      {"no space for the output", {bytes("1 4 1 2 0 0")}, {fails(ENOSPC)}, {}, "", "", 1, 1, ENOSPC},
      {"the wait for the output fails", {bytes("1 4 1 2 0 0")}, {fails(EAGAIN)}, {fails(ENOMEM)}, "", "", 1, 2, ENOMEM},
      {"the output fails after the banner",
       {bytes("1 4 1 2 0 0")},
       {takes(-1), fails(EIO)},
       {},
       "A program to calculate the spacing between the\n",
       "",
       1,
       2,
       EIO},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.reads = c.reads, script.writes = c.writes, script.polls = c.polls;
    latcalc::Input in(0, scripted);
    latcalc::Output out(1, scripted);
    latcalc::Output err;
    in.tie(out);
    const int status = latcalc::run_dialogue(in, out, err);
    EXPECT_EQ(script.written, c.out) << c.name;
    EXPECT_EQ(err.text(), c.err) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(out.error(), c.write_error) << c.name;
    EXPECT_LE(script.read_calls + script.write_calls + script.poll_calls, c.most_calls) << c.name;
  }
}

// A diagnostic is formed first and leaves in one write, so that runs sharing
// one standard error never mix their lines; on a terminal that standard
// output shares, it starts on a fresh line.
TEST(Faults, ADiagnosticLeavesInOneWrite) {
  script = Script{};
  latcalc::Output out(1, scripted);
  latcalc::Output err(2, scripted);
  err.deliver_at_once(true);
  err.share_terminal_with(out);
  out.put("prompt:");
  out.deliver();
  const int writes = script.write_calls;
  err.put_line("latcalc: no value for 'a': the input ended");
  EXPECT_EQ(script.write_calls, writes + 1);
  EXPECT_EQ(script.written, "prompt:\nlatcalc: no value for 'a': the input ended\n");
  // The line ended the screen's line: the next one needs no fresh start.
  err.put_line("latcalc: x");
  EXPECT_EQ(script.write_calls, writes + 2);
  EXPECT_EQ(script.written, "prompt:\nlatcalc: no value for 'a': the input ended\nlatcalc: x\n");
}

}  // namespace
