// SPDX-License-Identifier: MIT
// The console rules: how the dialogue writes text and numbers and reads its
// answers. An Output writes a file descriptor (or memory, for tests); an Input
// reads one (or bytes in memory, for tests and fuzzers) and delivers the
// Output tied to it before every read, so that every prompt is on the screen
// when the program waits. A read that fails leaves the input failed: every
// later read then returns false at once, takes nothing and leaves its
// variable unchanged.
#pragma once

#include <poll.h>       // pollfd, nfds_t
#include <sys/types.h>  // ssize_t

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace latcalc {

// The system calls through which the console reads, writes and waits; tests
// put scripted ones in their place.
struct system_calls {
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*write)(int fd, const void* buffer, std::size_t size);
  int (*poll)(pollfd* fds, nfds_t count, int timeout);
};
extern const system_calls real_system;

class Output {
 public:
  explicit Output(int fd, const system_calls& sys = real_system) : fd_(fd), sys_(&sys) {}
  Output() = default;  // in memory
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() = default;

  // Every piece delivered as soon as it is written (for a terminal).
  void deliver_at_once(bool on) { at_once_ = on; }
  // After the first failed write nothing more is taken.
  void put(std::string_view text);
  // Hands all that was written to the file descriptor, retrying until it is
  // taken or a write fails; after a failure nothing more is written.
  void deliver();
  // One line, formed whole and delivered in one write. When `shared` is the
  // same terminal and its last text did not end a line, the line starts on a
  // fresh one.
  void put_line(std::string_view line);
  void share_terminal_with(Output& other) { shared_ = &other; }
  // The errno of the first write that failed, 0 while none has.
  int error() const { return error_; }
  // In memory: all that was written.
  const std::string& text() const { return memory_; }

 private:
  int fd_ = -1;
  const system_calls* sys_ = &real_system;
  bool at_once_ = false;
  bool at_line_start_ = true;
  Output* shared_ = nullptr;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[4096] = {};
  std::string memory_;
};

// Why the input failed. output_failed: the output tied to it could not be
// written, which ends the reading at once.
// out_of_range: a number beyond the range of a double; index_out_of_range: an
// index beyond -32768 to 32767.
enum class input_fault { none, ended, malformed, out_of_range, index_out_of_range, read_error, output_failed };

class Input {
 public:
  static constexpr std::size_t buffer_size = 4096;

  explicit Input(int fd, const system_calls& sys = real_system) : fd_(fd), sys_(&sys) {}
  explicit Input(std::string_view bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size()), ended_(true) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() = default;

  void tie(Output& out) { tied_ = &out; }
  Output* tied() const { return tied_; }

  bool failed() const { return fault_ != input_fault::none; }
  input_fault fault() const { return fault_; }
  // The start of the last entry, a few bytes as they came (for one that
  // failed, up to the white space after it, as far as it has been read).
  std::string_view found() const { return {found_, found_size_}; }
  // Whether found() holds the whole of the last entry read.
  bool found_whole() const { return entry_size_ <= found_limit; }
  // Whether the last number read had non-zero digits yet rounded to zero.
  bool rounded_to_zero() const { return rounded_to_zero_; }
  void set_rounded_to_zero() { rounded_to_zero_ = true; }
  // The errno of a read of the file descriptor (or of the wait for it) that failed.
  int read_errno() const { return errno_; }
  // Bytes taken from the input so far, and those read but not yet taken.
  std::size_t taken() const { return taken_; }
  std::string_view pending() const { return {next_, std::size_t(end_ - next_)}; }

  // The next byte, or -1 where the input has ended. Once a read of the file
  // descriptor has returned nothing, it is never read again.
  int peek() { return next_ != end_ || refill() ? static_cast<unsigned char>(*next_) : -1; }
  void take();
  // Starts an entry: what it takes from here is kept, a few bytes of it, to
  // say what was found if the entry fails.
  void begin_entry() {
    found_size_ = 0;
    entry_size_ = 0;
    rounded_to_zero_ = false;
  }
  // Fails the input for the rest of the run.
  void fail(input_fault why);

 private:
  bool refill();

  int fd_ = -1;
  const system_calls* sys_ = &real_system;
  const char* next_ = buffer_;
  const char* end_ = buffer_;
  bool ended_ = false;
  int errno_ = 0;
  std::size_t taken_ = 0;
  input_fault fault_ = input_fault::none;
  Output* tied_ = nullptr;
  static constexpr std::size_t found_limit = 8;
  char found_[found_limit] = {};
  std::size_t found_size_ = 0;
  std::size_t entry_size_ = 0;
  bool rounded_to_zero_ = false;
  char buffer_[buffer_size] = {};
};

// The first character after white space, whatever it is.
bool read_char(Input& in, char& value);

// An integer: optional sign, then 0x hexadecimal, 0 octal or decimal digits,
// accumulated in 32 bits with wrap-around and stored modulo 2^16 as a signed
// 16-bit value (65537 reads as 1, 32768 as -32768).
bool read_integer(Input& in, std::int16_t& value);

// An index: an integer of the same forms whose value lies within -32768 to
// 32767; any other value fails the read rather than wrap.
bool read_index(Input& in, std::int16_t& value);

// A decimal number: optional sign, digits with at most one point, optional
// exponent. No inf, nan or hexadecimal form. A magnitude beyond the double
// range fails the read; one below it rounds to a subnormal or to zero. The
// value is that of the whole entry, correctly rounded, whatever its length.
bool read_double(Input& in, double& value);

// Text exactly as given.
void write(Output& out, std::string_view text);
// Plain decimal, '-' for a negative value and nothing else.
void write(Output& out, std::int32_t value);
// Six significant digits, as printf's %g writes them; finite values only.
void write(Output& out, double value);

// The bytes of printf's %.*g for `digits` from 1 to 17, in the C locale,
// written from `first` (room for 32 bytes): the end of the text.
char* general_text(char* first, double value, int digits);

// Pieces one after another, with nothing between them.
template <typename... Pieces>
void write_all(Output& out, const Pieces&... pieces) {
  (write(out, pieces), ...);
}

}  // namespace latcalc
