// The console rules: how the dialogue writes text and numbers and reads its
// answers. The reader works on any input stream; before each read it delivers
// the output stream tied to that input, so that every prompt is on the screen
// when the program waits. A read that fails sets the stream's failbit: every
// later read then returns false at once, takes nothing and leaves its
// variable unchanged.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string_view>

namespace latcalc {

// The first character after white space, whatever it is.
bool read_char(std::istream& in, char& value);

// An integer: optional sign, then 0x hexadecimal, 0 octal or decimal digits,
// accumulated in 32 bits with wrap-around and stored modulo 2^16 as a signed
// 16-bit value (65537 reads as 1, 32768 as -32768).
bool read_integer(std::istream& in, std::int16_t& value);

// A decimal number: optional sign, digits with at most one point, optional
// exponent. No inf, nan or hexadecimal form. A magnitude beyond the double
// range fails the read; one below it rounds to a subnormal or to zero.
bool read_double(std::istream& in, double& value);

// Text exactly as given.
void write(std::ostream& out, std::string_view text);
// Plain decimal, '-' for a negative value and nothing else.
void write(std::ostream& out, std::int16_t value);
// Six significant digits, as printf's %g writes them; finite values only.
void write(std::ostream& out, double value);

// Pieces one after another, with nothing between them.
template <typename... Pieces>
void write_all(std::ostream& out, const Pieces&... pieces) {
  (write(out, pieces), ...);
}

}  // namespace latcalc
