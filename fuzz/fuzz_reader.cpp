// SPDX-License-Identifier: MIT
// The console reader on any bytes, with any sequence of reads: the first
// bytes choose the reads, the rest is the input.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console.h"

namespace {

void check(bool invariant) {
  if (!invariant) std::abort();
}

bool is_space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// The entry that a successful read consumed, without the white space before it.
std::string entry(const std::string& input, std::size_t from, std::size_t to) {
  while (from < to && is_space(input[from])) ++from;
  return input.substr(from, to - from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t ops = size == 0 ? 0 : std::min<std::size_t>(data[0] % 16, size - 1);
  const std::string input(reinterpret_cast<const char*>(data) + 1 + ops, size - (size == 0 ? 0 : 1 + ops));
  latcalc::Input in(input);
  bool failed = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < ops; ++i) {
    char ch = '?';
    std::int16_t integer = 77;
    double number = 77;
    bool ok = false;
    const int op = data[1 + i] % 4;
    switch (op) {
      case 0: ok = latcalc::read_char(in, ch); break;
      case 1: ok = latcalc::read_integer(in, integer); break;
      case 2: ok = latcalc::read_double(in, number); break;
      default: ok = latcalc::read_index(in, integer); break;
    }
    const std::size_t now = ok ? in.taken() : at;
    if (!ok) {
      check(ch == '?' && integer == 77 && number == 77);  // a failed read leaves its variable
      check(in.failed());
      failed = true;
      continue;
    }
    check(!failed);   // nothing succeeds after a failure
    check(now > at);  // a read takes at least its entry
    const std::string taken = entry(input, at, now);
    check(!taken.empty());
    if (op == 1 || op == 3) {
      // The low 16 bits of the typed value, whatever the 32-bit accumulation
      // wrapped; an index, the typed value itself, which lies in range.
      errno = 0;
      const long long typed = std::strtoll(taken.c_str(), nullptr, 0);
      if (errno == 0 && op == 1) check(integer == static_cast<std::int16_t>(static_cast<std::uint16_t>(typed)));
      if (op == 3) check(errno == 0 && typed >= -32768 && typed <= 32767 && integer == typed);
      // The read stops only where its form cannot go on.
      const std::string digits = taken.substr(taken[0] == '+' || taken[0] == '-' ? 1 : 0);
      const bool hexadecimal = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
      const bool octal = !hexadecimal && digits[0] == '0';
      const char* more = hexadecimal ? "0123456789abcdefABCDEF" : octal ? "01234567" : "0123456789";
      check(now == input.size() || std::string(more).find(input[now]) == std::string::npos);
    } else if (op == 2) {
      check(std::isfinite(number));
      check(taken.find_first_not_of("+-0123456789.eE") == std::string::npos);
      check(std::strtod(taken.c_str(), nullptr) == number);
    }
    at = now;
  }
  return 0;
}
