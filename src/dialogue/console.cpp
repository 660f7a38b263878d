/*
 * Parses typed entries straight from the stream buffer and formats numbers with std::to_chars, so
 * the stream's locale and format flags play no part. Each reader enters through start_read; the
 * number readers then look ahead with sgetc and snextc, leaving the byte that ends a number for
 * the next read. A reader assigns its result only once the entry has parsed, and characters taken
 * by a failed entry are not put back.
 */
#include "console.h"

#include <cerrno>
#include <charconv>  // std::to_chars: locale-independent number text
#include <cmath>
#include <cstdlib>
#include <string>

namespace latcalc {
namespace {

using traits = std::istream::traits_type;

// The end-of-file value is negative and matches none of these tests, which is what ends the
// reading loops.
bool is_space(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }
bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
bool is_octal_digit(int ch) { return ch >= '0' && ch <= '7'; }

int hex_value(int ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

bool fail(std::istream& in) {
  in.setstate(std::ios::failbit);
  return false;
}

// Delivers pending output and skips white space. Returns the stream buffer
// positioned at the entry, or null when the input has failed or is empty.
std::streambuf* start_read(std::istream& in) {
  // Flushed before the state check, so a pending prompt goes out even when the input has already
  // failed.
  if (std::ostream* prompt = in.tie()) prompt->flush();
  std::streambuf* buf = in.rdbuf();
  if (!in.good() || buf == nullptr) {
    fail(in);
    return nullptr;
  }
  int ch = buf->sgetc();
  while (is_space(ch)) ch = buf->snextc();
  if (traits::eq_int_type(ch, traits::eof())) {
    fail(in);
    return nullptr;
  }
  return buf;
}

}  // namespace

bool read_char(std::istream& in, char& value) {
  std::streambuf* buf = start_read(in);
  if (buf == nullptr) return false;
  value = traits::to_char_type(buf->sbumpc());
  return true;
}

bool read_integer(std::istream& in, std::int16_t& value) {
  std::streambuf* buf = start_read(in);
  if (buf == nullptr) return false;
  int ch = buf->sgetc();
  const bool negative = ch == '-';
  if (ch == '-' || ch == '+') ch = buf->snextc();
  if (!is_digit(ch)) return fail(in);

  std::uint32_t n = 0;  // wraps modulo 2^32, as the accumulation must
  // A leading 0 selects the base: 0x1F reads as 31, 017 as 15, and 08 as 0 with the 8 left for the
  // next read.
  if (ch != '0') {
    for (; is_digit(ch); ch = buf->snextc()) n = n * 10 + std::uint32_t(ch - '0');
  } else if (ch = buf->snextc(); ch == 'x' || ch == 'X') {
    ch = buf->snextc();
    if (hex_value(ch) < 0) return fail(in);
    for (; hex_value(ch) >= 0; ch = buf->snextc()) n = n * 16 + std::uint32_t(hex_value(ch));
  } else {
    for (; is_octal_digit(ch); ch = buf->snextc()) n = n * 8 + std::uint32_t(ch - '0');
  }
  // Negated modulo 2^32 before the cut to 16 bits: -32769 becomes 0xffff7fff, whose low half
  // 0x7fff is 32767.
  if (negative) n = 0 - n;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(n));  // the low 16 bits, as signed
  return true;
}

bool read_double(std::istream& in, double& value) {
  std::streambuf* buf = start_read(in);
  if (buf == nullptr) return false;
  std::string text;
  int ch = buf->sgetc();
  if (ch == '-' || ch == '+') {
    text += traits::to_char_type(ch);
    ch = buf->snextc();
  }
  bool digits = false;
  bool point = false;
  // A second point ends the number: 1.2.3 reads as 1.2 and leaves .3 behind.
  for (; is_digit(ch) || (ch == '.' && !point); ch = buf->snextc()) {
    digits = digits || is_digit(ch);
    point = point || ch == '.';
    text += traits::to_char_type(ch);
  }
  if (!digits) return fail(in);
  if (ch == 'e' || ch == 'E') {
    text += 'e';
    ch = buf->snextc();
    if (ch == '-' || ch == '+') {
      text += traits::to_char_type(ch);
      ch = buf->snextc();
    }
    if (!is_digit(ch)) return fail(in);
    for (; is_digit(ch); ch = buf->snextc()) text += traits::to_char_type(ch);
  }
  // The text is a plain decimal number now, which strtod reads exactly in the
  // "C" locale that this program never leaves.
  errno = 0;
  const double number = std::strtod(text.c_str(), nullptr);
  // ERANGE can also mark underflow, so only an infinite result fails: 1e999 is refused, 1e-999
  // gives zero.
  if (errno == ERANGE && std::isinf(number)) return fail(in);
  value = number;
  return true;
}

void write(std::ostream& out, std::string_view text) { out.write(text.data(), std::streamsize(text.size())); }

void write(std::ostream& out, std::int16_t value) {
  char text[8];
  // No terminator is written, so the length comes from the returned end; the longest text, -32768,
  // takes 6 bytes.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.write(text, end - text);
}

void write(std::ostream& out, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  out.write(text, end - text);
}

}  // namespace latcalc
