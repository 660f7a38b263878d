// SPDX-License-Identifier: MIT
#include "console.h"

#include <poll.h>    // waiting for a descriptor that would block
#include <unistd.h>  // read, write

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>  // std::to_chars: locale-independent number text
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace latcalc {

const system_calls real_system{::read, ::write, ::poll};

namespace {

bool is_space(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }
bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
bool is_octal_digit(int ch) { return ch >= '0' && ch <= '7'; }

int hex_value(int ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

bool fail(Input& in, input_fault why) {
  in.fail(why);
  return false;
}

// Waits until `fd` can be read or written, for a descriptor that is
// non-blocking: 0, or the errno of a wait that failed.
int wait_for(const system_calls& sys, int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    if (sys.poll(&p, 1, -1) >= 0) return 0;
    if (errno != EINTR && errno != EAGAIN) return errno;
  }
}

}  // namespace

void Output::put(std::string_view text) {
  if (!text.empty()) at_line_start_ = text.back() == '\n';
  if (fd_ < 0) {
    memory_ += text;
    return;
  }
  if (error_ != 0) return;
  while (!text.empty()) {
    if (used_ == sizeof buffer_) deliver();
    if (error_ != 0) return;
    const std::size_t n = std::min(text.size(), sizeof buffer_ - used_);
    text.copy(buffer_ + used_, n);
    used_ += n;
    text.remove_prefix(n);
  }
  if (at_once_) deliver();
}

void Output::deliver() {
  const char* next = buffer_;
  while (next < buffer_ + used_ && error_ == 0) {
    const ssize_t written = sys_->write(fd_, next, std::size_t(buffer_ + used_ - next));
    if (written >= 0) {
      next += written;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      error_ = wait_for(*sys_, fd_, POLLOUT);
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  used_ = 0;
}

void Output::put_line(std::string_view line) {
  const bool fresh_line = shared_ != nullptr && !shared_->at_line_start_;
  std::string whole;
  whole.reserve(line.size() + 2);
  if (fresh_line) whole += '\n';
  whole += line;
  whole += '\n';
  put(whole);
  deliver();
  if (shared_ != nullptr) shared_->at_line_start_ = true;
}

bool Input::refill() {
  while (!ended_) {
    const ssize_t n = sys_->read(fd_, buffer_, sizeof buffer_);
    if (n > 0) {
      next_ = buffer_;
      end_ = buffer_ + n;
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int wait_error = wait_for(*sys_, fd_, POLLIN)) {
        errno_ = wait_error;
        ended_ = true;
      }
    } else if (n == 0 || errno != EINTR) {
      if (n < 0) errno_ = errno;
      ended_ = true;
    }
  }
  return false;
}

void Input::take() {
  if (found_size_ < found_limit) found_[found_size_++] = *next_;
  ++entry_size_;
  ++next_;
  ++taken_;
}

void Input::fail(input_fault why) {
  if (why == input_fault::ended && errno_ != 0) why = input_fault::read_error;
  fault_ = why;
  // What follows the failed entry up to white space belongs to what was
  // found, as far as it has been read already: nothing more is waited for.
  while (next_ != end_ && found_size_ < found_limit && !is_space(*next_)) found_[found_size_++] = *next_++;
}

namespace {

// Delivers pending output and skips white space. False, taking nothing more,
// when the input has failed or ends before an entry.
bool start_read(Input& in) {
  Output* prompt = in.tied();
  if (prompt != nullptr) prompt->deliver();
  if (in.failed()) return false;
  if (prompt != nullptr && prompt->error() != 0) return fail(in, input_fault::output_failed);
  while (is_space(in.peek())) in.take();
  in.begin_entry();
  return in.peek() >= 0 || fail(in, input_fault::ended);
}

// Takes the current byte and returns the next.
int next(Input& in) {
  in.take();
  return in.peek();
}

// An entry that a read error cut off, rather than white space or the end of
// the input, may have been cut short: it is not taken as read.
bool whole_entry(Input& in, int after) {
  return after >= 0 || in.read_errno() == 0 || fail(in, input_fault::read_error);
}

}  // namespace

bool read_char(Input& in, char& value) {
  if (!start_read(in)) return false;
  value = static_cast<char>(in.peek());
  in.take();
  return true;
}

namespace {

// The sign and magnitude of an integer entry, the magnitude accumulated
// modulo 2^32, and whether it passed 2^32 on the way.
struct integer_entry {
  bool negative = false, huge = false;
  std::uint32_t n = 0;
};

bool read_integer_entry(Input& in, integer_entry& x) {
  if (!start_read(in)) return false;
  int ch = in.peek();
  x.negative = ch == '-';
  if (ch == '-' || ch == '+') ch = next(in);
  if (!is_digit(ch)) return fail(in, input_fault::malformed);
  std::uint64_t n = 0;
  const auto add = [&](unsigned base, int digit) {
    n = n * base + std::uint64_t(digit);
    x.huge = x.huge || n > 0xffffffffu;
    n &= 0xffffffffu;  // wraps modulo 2^32, as the accumulation must
  };
  if (ch != '0') {
    for (; is_digit(ch); ch = next(in)) add(10, ch - '0');
  } else if (ch = next(in); ch == 'x' || ch == 'X') {
    ch = next(in);
    if (hex_value(ch) < 0) return fail(in, input_fault::malformed);
    for (; hex_value(ch) >= 0; ch = next(in)) add(16, hex_value(ch));
  } else {
    for (; is_octal_digit(ch); ch = next(in)) add(8, ch - '0');
  }
  x.n = std::uint32_t(n);
  return whole_entry(in, ch);
}

}  // namespace

bool read_integer(Input& in, std::int16_t& value) {
  integer_entry x;
  if (!read_integer_entry(in, x)) return false;
  const std::uint32_t n = x.negative ? 0 - x.n : x.n;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));  // the low 16 bits, as signed
  return true;
}

bool read_index(Input& in, std::int16_t& value) {
  integer_entry x;
  if (!read_integer_entry(in, x)) return false;
  if (x.huge || x.n > (x.negative ? 32768u : 32767u)) return fail(in, input_fault::index_out_of_range);
  value = static_cast<std::int16_t>(x.negative ? -std::int32_t(x.n) : std::int32_t(x.n));
  return true;
}

// A decimal entry of any length is held in a fixed space: its first
// significant digits, enough to round it correctly, and the decimal exponent
// of the rest. A double lies halfway between two neighbours at a number of at
// most 767 significant digits, so 800 digits and a sticky 1 for any non-zero
// digit dropped after them round exactly as the whole entry does.
bool read_double(Input& in, double& value) {
  if (!start_read(in)) return false;
  constexpr std::size_t kept = 800;
  // Beyond these the value is out of range or zero, yet the digits of an entry
  // of any feasible length still move its exponent exactly.
  constexpr std::int64_t typed_limit = 1'000'000'000'000'000;
  constexpr std::int64_t exponent_limit = 1'000'000;
  char text[kept + 32];
  std::size_t length = 0;
  int ch = in.peek();
  if (ch == '-' || ch == '+') {
    if (ch == '-') text[length++] = '-';
    ch = next(in);
  }
  text[length++] = '0';
  text[length++] = '.';
  const std::size_t first_digit = length;
  bool digits = false;
  bool point = false;
  bool dropped_non_zero = false;
  std::int64_t exponent = 0;  // the entry is 0.<digits> times 10^exponent
  for (; is_digit(ch) || (ch == '.' && !point); ch = next(in)) {
    if (ch == '.') {
      point = true;
      continue;
    }
    digits = true;
    const bool leading_zero = ch == '0' && length == first_digit;
    if (leading_zero) {
      if (point) --exponent;
      continue;
    }
    if (!point) ++exponent;
    if (length - first_digit < kept) {
      text[length++] = char(ch);
    } else {
      dropped_non_zero = dropped_non_zero || ch != '0';
    }
  }
  if (!digits) return fail(in, input_fault::malformed);
  if (ch == 'e' || ch == 'E') {
    ch = next(in);
    const bool negative = ch == '-';
    if (ch == '-' || ch == '+') ch = next(in);
    if (!is_digit(ch)) return fail(in, input_fault::malformed);
    std::int64_t typed = 0;
    for (; is_digit(ch); ch = next(in)) typed = std::min(typed * 10 + (ch - '0'), typed_limit);
    exponent += negative ? -typed : typed;
  }
  if (!whole_entry(in, ch)) return false;
  if (dropped_non_zero) text[length++] = '1';
  const bool significant = length != first_digit;
  if (!significant) {
    length -= 2;  // no significant digit: the value is zero, signed as typed
    text[length++] = '0';
  } else {
    exponent = std::clamp(exponent, -exponent_limit, exponent_limit);
    text[length++] = 'e';
    length = std::size_t(std::to_chars(text + length, text + sizeof text, exponent).ptr - text);
  }
  text[length] = '\0';
  // A plain decimal number now, which strtod reads exactly in the "C" locale
  // that this program never leaves.
  errno = 0;
  const double number = std::strtod(text, nullptr);
  if (errno == ERANGE && std::isinf(number)) return fail(in, input_fault::out_of_range);
  if (significant && number == 0) in.set_rounded_to_zero();
  value = number;
  return true;
}

void write(Output& out, std::string_view text) { out.put(text); }

void write(Output& out, std::int32_t value) {
  char text[12];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.put({text, std::size_t(end - text)});
}

void write(Output& out, double value) {
  char text[32];
  const char* end = general_text(text, value, 6);
  out.put({text, std::size_t(end - text)});
}

namespace {

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// x 10^k as hi + lo, for |k| <= 22, where 10^|k| is exact: the product
// exactly (by fma), the quotient to some 2^-104 of itself.
struct scaled_value {
  double hi, lo;
};
scaled_value times_power_of_ten(double x, int k) {
  if (k >= 0) {
    const double p = powers_of_ten[k];
    const double hi = x * p;
    return {hi, std::fma(x, p, -hi)};
  }
  const double p = powers_of_ten[-k];
  const double hi = x / p;
  return {hi, -std::fma(hi, p, -x) / p};
}

// The significand of x rounded to `digits` digits as printf rounds it (to
// nearest, ties to even), with its decimal exponent; false where a quotient
// lies too near a tie or a power of ten to tell, or no single exact power of
// ten scales x.
struct decimal {
  std::uint64_t n;  // 10^(digits - 1) <= n < 10^digits
  int exponent;
};
bool rounded_decimal(double x, int digits, decimal& out) {
  const double low = powers_of_ten[digits - 1];
  const double high = powers_of_ten[digits];
  // log10(x) from the binary exponent, floored: one off at most.
  const int binary = int((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff) - 1023;
  int exponent = (binary * 78913) >> 18;  // 78913 / 2^18 = log10(2) to 2e-6
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = digits - 1 - exponent;
    if (k < -22 || k > 22) return false;
    const scaled_value s = times_power_of_ten(x, k);
    // A product is exact: the sign of each sum below is. A quotient may be
    // off by some 2^-104 of itself.
    const bool quotient = k < 0;
    const double margin = s.hi * 0x1p-96;
    const double below_low = (s.hi - low) + s.lo;  // s.hi - low is exact where it matters, near low
    const double above_high = (s.hi - high) + s.lo;
    if (quotient && (std::fabs(below_low) <= margin || std::fabs(above_high) <= margin)) return false;
    if (below_low < 0 || above_high >= 0) {
      exponent += below_low < 0 ? -1 : 1;
      continue;
    }
    // Below 2^53, so whole and s.hi - whole - 1/2 are exact, and a part of
    // s.lo alone decides a value of s.hi on the half.
    const auto integer = std::uint64_t(s.hi);
    const auto whole = double(integer);
    const double past_half = (s.hi - whole) - 0.5;
    const double side = past_half != 0 ? past_half : s.lo;
    if (quotient && past_half == 0 && std::fabs(s.lo) <= margin) return false;
    std::uint64_t n = integer;
    if (side > 0 || (side == 0 && (integer & 1) != 0)) n += 1;
    if (double(n) >= high) {
      n = std::uint64_t(low);
      exponent += 1;
    }
    out = {n, exponent};
    return true;
  }
  return false;
}

}  // namespace

// The digits are copied 16 bytes at a time, whatever is shown of them: a
// copy of constant length costs no call.
char* general_text(char* first, double value, int digits) {
  decimal d{};
  const double x = std::fabs(value);
  if (!(digits >= 1 && digits <= 15 && x >= 1e-300 && x <= 1e300) || !rounded_decimal(x, digits, d))
    return std::to_chars(first, first + 32, value, std::chars_format::general, digits).ptr;
  char* at = first;
  if (value < 0) *at++ = '-';
  char significand[32] = {};  // wider than its digits: the copies below read 16 bytes from any of them
  for (int i = digits - 1; i >= 0; --i, d.n /= 10) significand[i] = char('0' + d.n % 10);
  int shown = digits;  // but the trailing zeros, which the fraction drops
  while (shown > 1 && significand[shown - 1] == '0') --shown;
  if (d.exponent < -4 || d.exponent >= digits) {
    at[0] = significand[0];
    at[1] = '.';
    std::memcpy(at + 2, significand + 1, 15);
    at += shown > 1 ? shown + 1 : 1;
    *at++ = 'e';
    *at++ = d.exponent < 0 ? '-' : '+';
    const int e = std::abs(d.exponent);
    if (e < 10) *at++ = '0';
    return std::to_chars(at, at + 4, e).ptr;
  }
  if (d.exponent < 0) {
    constexpr char zeros[5] = {'0', '.', '0', '0', '0'};  // "0." and as many zeros as the exponent needs
    std::memcpy(at, zeros, sizeof zeros);
    at += 1 - d.exponent;
    std::memcpy(at, significand, 16);
    return at + shown;
  }
  const int whole = d.exponent + 1;  // digits before the point
  std::memcpy(at, significand, 16);
  if (shown <= whole) return at + whole;
  at[whole] = '.';
  std::memcpy(at + whole + 1, significand + whole, 15);  // whole >= 1
  return at + shown + 1;
}

}  // namespace latcalc
