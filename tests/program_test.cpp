// SPDX-License-Identifier: MIT
// The installed program end to end: redirected output, write errors, exit
// statuses, and prompt delivery on a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>  // forkpty
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "transcript.h"

namespace {

namespace fs = std::filesystem;
using namespace transcript;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Result {
  int status;
  std::string out, err;
};

// Runs the program with standard input and output redirected to files.
Result run_redirected(const std::string& answers, const std::string& out_path = "") {
  const fs::path dir = fs::temp_directory_path() / ("latcalc-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << answers;
  const std::string out = out_path.empty() ? (dir / "out").string() : out_path;
  const std::string command =
      std::string(LATCALC_BINARY) + " < " + (dir / "in").string() + " > " + out + " 2> " + (dir / "err").string();
  const int raw = std::system(command.c_str());
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out_path.empty() ? slurp(out) : "", slurp(dir / "err")};
  fs::remove_all(dir);
  return r;
}

TEST(Program, RedirectedOutputHoldsExactlyTheDialogue) {
  const Result r = run_redirected("1\n4\n1\n2\n0\n0\n");
  EXPECT_EQ(r.out, opening(a) + plane_prompts + spacing_report("2") + cubic_echo_4);  // no line end after gamma
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Program, ExitStatusSaysWhetherTheRunWasComplete) {
  EXPECT_EQ(run_redirected("1 4 9").status, 0);
  EXPECT_EQ(run_redirected("1 4").status, 1);          // the input ended early
  EXPECT_EQ(run_redirected("1 q 9").status, 1);        // a letter for a number
  const Result fault = run_redirected("1 4 1 0 0 0");  // the optimised build keeps the fault
  EXPECT_EQ(fault.status, 1);
  EXPECT_EQ(fault.err, "latcalc: the plane (0 0 0) has no spacing\n");
  EXPECT_EQ(fault.out, opening(a) + plane_prompts + cubic_echo_4);
  const Result impossible = run_redirected("7 1 1 1 10 10 170 3 3 3 -1 1 0 0");
  EXPECT_EQ(impossible.status, 1);
  EXPECT_EQ(impossible.err, "latcalc: no such cell: the angles enclose no volume.\n");
}

TEST(Program, AFailedWriteIsReported) {
  const Result r = run_redirected("1 4 9", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "latcalc: error writing standard output: No space left on device\n");
}

// On a terminal, each prompt must be on the screen while the program waits
// for its answer: the test types nothing until it has seen the prompt.
class Terminal {
 public:
  Terminal() {
    termios raw{};
    cfmakeraw(&raw);  // no echo of what the test types, no \n to \r\n
    pid_ = forkpty(&fd_, nullptr, &raw, nullptr);
    if (pid_ == 0) {
      ::execl(LATCALC_BINARY, LATCALC_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

  // Reads until the screen ends with `text`; false after five quiet seconds.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (screen_.size() < text.size() || screen_.compare(screen_.size() - text.size(), text.size(), text) != 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      screen_.append(chunk, std::size_t(n));
    }
    return true;
  }

  void type(const std::string& answer) {
    ASSERT_EQ(::write(fd_, answer.data(), answer.size()), ssize_t(answer.size()));
  }

  int exit_status() {
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  const std::string& screen() const { return screen_; }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

TEST(Program, EachPromptIsOnTheTerminalBeforeTheRead) {
  Terminal t;
  ASSERT_TRUE(t.started());
  const std::vector<std::pair<std::string, std::string>> steps = {
      {system_menu, "6\n"},      {a, "3\n"},       {b, "4\n"},       {c, "5\n"},       {beta, "100\n"},
      {calculation_menu, "3\n"}, {"\nu1:", "1\n"}, {"\nv1:", "0\n"}, {"\nw1:", "0\n"}, {"\nu2:", "0\n"},
      {"\nv2:", "0\n"},          {"\nw2:", "1\n"},
  };
  for (const auto& [prompt, answer] : steps) {
    ASSERT_TRUE(t.wait_for(prompt)) << "no prompt " << prompt << " on the screen:\n" << t.screen();
    t.type(answer);
  }
  // The last line has no line end and is delivered all the same.
  ASSERT_TRUE(t.wait_for(", gamma = 1.5708")) << t.screen();
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.screen(), opening(a + b + c + beta) + two_zone_prompts + angle_report("100", "001", "1.74533", "100") +
                            echo("3", "4", "5", "1.5708", "1.74533", "1.5708"));
}

// Starts the program with the given descriptors as its standard input and
// output (stderr to /dev/null); returns its pid.
pid_t start(int in, int out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(LATCALC_BINARY, LATCALC_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Regression: a non-blocking standard input with no data yet was taken as
// the end of the input.
TEST(Program, WaitsForANonBlockingInput) {
  int in[2], out[2];  // close-on-exec: the program holds only its own ends
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
  const pid_t pid = start(in[0], out[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::usleep(300'000);
  ASSERT_EQ(::write(in[1], "1 4 9", 5), 5);
  ::close(in[1]);
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) got.append(chunk, std::size_t(n));
  ::close(out[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  EXPECT_EQ(got, opening(a) + cubic_echo_4);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
}

// When the reader of a pipe has gone, the program ends by SIGPIPE, as a filter does.
TEST(Program, EndsBySigpipeWhenTheReaderIsGone) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ::close(out[0]);
  const int in = ::open("/dev/null", O_RDONLY);
  const pid_t pid = start(in, out[1]);
  ::close(in);
  ::close(out[1]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE);
}

// Regression: a 4 MB number under a 16 MB address-space limit aborted the
// run (std::bad_alloc, status 134) and lost the rest of the dialogue.
TEST(Program, AHugeEntryInLittleMemory) {
#ifdef LATCALC_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
  const std::string command =
      "ulimit -v 16384 && { printf '1 0.'; head -c 4000000 /dev/zero | tr '\\0' 0; "
      "printf '15e4000001 9'; } | " LATCALC_BINARY " | tail -n 2";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string got;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) got.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(got, "Input (1, 2, 3): " + echo("1.5", "1.5", "1.5", "1.5708", "1.5708", "1.5708"));
}

// Regression: on a terminal the input went on after the end of input, and a
// third Ctrl-D was needed. One Ctrl-D on an empty line ends it for the run.
TEST(Program, OneEndOfInputOnATerminalEndsTheRun) {
  termios cooked{};
  cooked.c_iflag = ICRNL;
  cooked.c_lflag = ICANON;  // lines and Ctrl-D, no echo
  cooked.c_cc[VEOF] = 4;
  cooked.c_cc[VMIN] = 1;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, &cooked, nullptr);
  if (pid == 0) {
    ::execl(LATCALC_BINARY, LATCALC_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string screen;
  auto screen_ends_with = [&](const std::string& text) {
    for (;;) {
      if (screen.size() >= text.size() && screen.compare(screen.size() - text.size(), text.size(), text) == 0)
        return true;
      pollfd p{fd, POLLIN, 0};
      char chunk[4096];
      if (::poll(&p, 1, 5000) <= 0) return false;
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return false;
      screen.append(chunk, std::size_t(n));
    }
  };
  ASSERT_TRUE(screen_ends_with(system_menu));
  ASSERT_EQ(::write(fd, "1 4\x04", 4), 4);  // the line without its end, then
  ASSERT_TRUE(screen_ends_with(a));
  ASSERT_EQ(::write(fd, "\x04", 1), 1);  // Ctrl-D on the empty line
  // Standard error is the same terminal: its line starts on a fresh one.
  EXPECT_TRUE(
      screen_ends_with(calculation_menu + "\nlatcalc: no value for the calculation: the input ended\n" + cubic_echo_4))
      << screen;
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ::close(fd);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
}

std::string shell_output(const std::string& command, int& status) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string got;
  if (pipe == nullptr) return got;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) got.append(chunk, n);
  const int raw = ::pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return got;
}

// The command line as a filter: a read error of standard input named, the
// first failed write the end of the run, and rows streamed in bounded memory.
TEST(Program, TheCommandLineStreamsItsRows) {
  struct run {
    std::string command, output;
    int status;
  };
  const std::string program = LATCALC_BINARY;
  const run runs[] = {
      {program + " spacing cubic 4 <&- 2>&1 >/dev/null", "latcalc: error reading standard input: Bad file descriptor\n",
       1},
      {program + " spacing cubic 4 < / 2>&1 >/dev/null", "latcalc: error reading standard input: Is a directory\n", 1},
      // The list stops at the first failed write (the timeout only guards a hang).
      {"timeout 60 " + program + " --d-min 0.03 reflections cubic 4 2>&1 >/dev/full",
       "latcalc: error writing standard output: No space left on device\n", 1},
#ifndef LATCALC_SANITIZED
      // 5 million rows under an address-space limit the whole input would pass.
      {"ulimit -v 65536 && yes '1 2 3' | head -n 5000000 | " + program + " spacing cubic 4 | tail -n 1",
       "1\t2\t3\t1.06904\n", 0},
#endif
  };
  for (const run& r : runs) {
    int status = -1;
    EXPECT_EQ(shell_output(r.command, status), r.output) << r.command;
    EXPECT_EQ(status, r.status) << r.command;
  }
}

}  // namespace
