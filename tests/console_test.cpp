// SPDX-License-Identifier: MIT
// The console reader and writer, rule by rule.
#include "console.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using latcalc::read_char;
using latcalc::read_double;
using latcalc::read_index;
using latcalc::read_integer;

// What a read left: whether it succeeded, the value, and what stays in the input.
template <typename T>
struct Read {
  bool ok;
  T value;
  std::string rest;
};

template <typename T, typename Reader>
Read<T> read_from(const std::string& input, Reader reader, T initial) {
  latcalc::Input in(input);
  T value = initial;
  const bool ok = reader(in, value);
  return {ok, value, ok ? std::string(in.pending()) : ""};
}

struct IntegerCase {
  const char* input;
  bool ok;
  std::int16_t value;  // 77 stands for "left as it was"
  const char* rest;
};

template <std::size_t N>
void expect_reads(const IntegerCase (&cases)[N], bool (*reader)(latcalc::Input&, std::int16_t&)) {
  for (const auto& c : cases) {
    const auto r = read_from<std::int16_t>(c.input, reader, 77);
    EXPECT_EQ(r.ok, c.ok) << '"' << c.input << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.input << '"';
    EXPECT_EQ(r.rest, c.rest) << '"' << c.input << '"';
  }
}

TEST(ReadInteger, FollowsTheIntegerRule) {
  const IntegerCase cases[] = {
      {"42", true, 42, ""},        {"  \t\n\v\f\r 42 next", true, 42, " next"},
      {"+7", true, 7, ""},         {"-12", true, -12, ""},
      {"0", true, 0, ""},          {"08", true, 0, "8"},  // a 0 before a non-octal digit is zero
      {"0779", true, 077, "9"},    {"-010", true, -8, ""},
      {"0x1F", true, 0x1F, ""},    {"0XaBg", true, 0xAB, "g"},
      {"-0x10", true, -16, ""},    {"65537", true, 1, ""},  // modulo 2^16
      {"65538", true, 2, ""},      {"32768", true, -32768, ""},
      {"32767", true, 32767, ""},  {"-32769", true, 32767, ""},
      {"4294967297", true, 1, ""},  // 2^32 + 1 wraps in the 32-bit accumulation
      {"12abc", true, 12, "abc"},  {"1.5", true, 1, ".5"},
      {"0x", false, 77, ""},  // no hexadecimal digit after the x
      {"0xg", false, 77, ""},      {"-", false, 77, ""},
      {"+ 5", false, 77, ""},      {"--5", false, 77, ""},
      {"x", false, 77, ""},        {"", false, 77, ""},
      {" \n\n ", false, 77, ""},
  };
  expect_reads(cases, read_integer);
}

// An index takes the integer's forms, and refuses a value beyond -32768 to
// 32767 where the integer wraps.
TEST(ReadIndex, RefusesWhatTheIntegerWraps) {
  const IntegerCase cases[] = {
      {"32767", true, 32767, ""},    {"-32768", true, -32768, ""}, {"0x7fff", true, 32767, ""},
      {"-0x8000", true, -32768, ""}, {"08", true, 0, "8"},         {"1.5", true, 1, ".5"},
      {"-0", true, 0, ""},           {"32768", false, 77, ""},     {"-32769", false, 77, ""},
      {"65537", false, 77, ""},      {"0x8000", false, 77, ""},    {"4294967297", false, 77, ""},
      {"x", false, 77, ""},
  };
  expect_reads(cases, read_index);
  const std::string typed = "70000 1";  // the input reads it in place
  latcalc::Input in(typed);
  std::int16_t value = 0;
  EXPECT_FALSE(read_index(in, value));
  EXPECT_EQ(in.fault(), latcalc::input_fault::index_out_of_range);
  EXPECT_EQ(in.found(), "70000");
}

struct DoubleCase {
  const char* input;
  bool ok;
  double value;  // 77 stands for "left as it was"
  const char* rest;
};

TEST(ReadDouble, FollowsTheDecimalRule) {
  const DoubleCase cases[] = {
      {"4", true, 4, ""},         {"  -2.5 x", true, -2.5, " x"},
      {"+3", true, 3, ""},        {".5", true, 0.5, ""},
      {"5.", true, 5, ""},        {"-.5e-3", true, -0.0005, ""},
      {"1E3", true, 1000, ""},    {"2e+2,", true, 200, ","},
      {"1.2.3", true, 1.2, ".3"}, {"7e1.5", true, 70, ".5"},
      {"1e-400", true, 0, ""},  // below the double range: rounds to zero
      {"1e", false, 77, ""},      {"1e+", false, 77, ""},
      {"1ex", false, 77, ""},     {".", false, 77, ""},
      {"-.e1", false, 77, ""},    {"e5", false, 77, ""},
      {"inf", false, 77, ""},     {"nan", false, 77, ""},
      {"0x1p3", true, 0, "x1p3"},  // no hexadecimal floats
      {"1e400", false, 77, ""},    // beyond the double range
      {"-1e400", false, 77, ""},  {"", false, 77, ""},
  };
  for (const auto& c : cases) {
    const auto r = read_from<double>(c.input, read_double, 77);
    EXPECT_EQ(r.ok, c.ok) << '"' << c.input << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.input << '"';
    EXPECT_EQ(r.rest, c.rest) << '"' << c.input << '"';
  }
  EXPECT_TRUE(std::signbit(read_from<double>("-0", read_double, 77).value));
  EXPECT_EQ(read_from<double>("1.7976931348623157e308", read_double, 77).value, std::numeric_limits<double>::max());
  EXPECT_EQ(read_from<double>("4.9e-324", read_double, 77).value, std::numeric_limits<double>::denorm_min());
}

TEST(ReadChar, TakesTheFirstCharacterAfterWhiteSpace) {
  const auto r = read_from<char>(" \n\t12", read_char, '?');
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, '1');
  EXPECT_EQ(r.rest, "2");
  EXPECT_EQ(read_from<char>("\n\n", read_char, '?').value, '?');
}

TEST(Reader, ManyAnswersOnOneLineAndEmptyLinesBetween) {
  latcalc::Input in("5 0x10 2.5\n\n\n  -3");
  char ch = 0;
  std::int16_t i = 0;
  double x = 0;
  std::int16_t j = 0;
  EXPECT_TRUE(read_char(in, ch) && read_integer(in, i) && read_double(in, x) && read_integer(in, j));
  EXPECT_EQ(ch, '5');
  EXPECT_EQ(i, 16);
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(j, -3);
}

TEST(Reader, StaysFailedAfterOneFailure) {
  latcalc::Input in("x 5 6.5 z");
  std::int16_t i = 9;
  EXPECT_FALSE(read_integer(in, i));
  EXPECT_EQ(i, 9);
  // The input still holds " 5 6.5 z", but nothing more is taken from it.
  double x = 1;
  char ch = '?';
  std::int16_t j = 3;
  EXPECT_FALSE(read_double(in, x));
  EXPECT_FALSE(read_char(in, ch));
  EXPECT_FALSE(read_integer(in, j));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(ch, '?');
  EXPECT_EQ(j, 3);
  EXPECT_EQ(in.pending(), " 5 6.5 z");  // what the failure was told by ("x") is gone, nothing more
  EXPECT_EQ(in.found(), "x");
}

// Each read delivers the output tied to its input first, even a read that
// fails at the end of the input.
TEST(Reader, DeliversTheTiedOutputBeforeReading) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  latcalc::Output out(fds[1]);
  latcalc::Input in("1 2");
  in.tie(out);
  std::int16_t i = 0;
  std::string delivered;
  for (const char* prompt : {"h:", "k:", "l:"}) {
    latcalc::write(out, prompt);
    read_integer(in, i);
    char got[8];
    const ssize_t n = ::read(fds[0], got, sizeof got);
    delivered.append(got, std::size_t(std::max<ssize_t>(n, 0)));
  }
  EXPECT_EQ(delivered, "h:k:l:");
  ::close(fds[0]);
  ::close(fds[1]);
}

// What a failed read found, for the report: the entry up to white space, a few bytes.
TEST(Reader, SaysWhatAFailedReadFound) {
  struct Case {
    const char* input;
    int read;  // 0 a character, 1 an integer, 2 a double
    latcalc::input_fault fault;
    const char* found;
  };
  using F = latcalc::input_fault;
  const Case cases[] = {
      {"", 1, F::ended, ""},
      {" \n", 2, F::ended, ""},
      {"", 0, F::ended, ""},
      {"x 5", 1, F::malformed, "x"},
      {"--5", 1, F::malformed, "--5"},
      {"0xg1", 1, F::malformed, "0xg1"},
      {"1ex", 2, F::malformed, "1ex"},
      {"abcdefghijk", 2, F::malformed, "abcdefgh"},
      {"1e400 2", 2, F::out_of_range, "1e400"},
  };
  for (const auto& c : cases) {
    latcalc::Input in(c.input);
    char ch = 0;
    std::int16_t i = 0;
    double x = 0;
    const bool ok = c.read == 0 ? read_char(in, ch) : c.read == 1 ? read_integer(in, i) : read_double(in, x);
    EXPECT_FALSE(ok) << c.input;
    EXPECT_EQ(in.fault(), c.fault) << c.input;
    EXPECT_EQ(in.found(), c.found) << c.input;
  }
}

std::string written(double value) {
  latcalc::Output out;
  latcalc::write(out, value);
  return out.text();
}

TEST(WriteDouble, SixSignificantDigitsAsPercentG) {
  const std::pair<double, const char*> cases[] = {
      {3.141593, "3.14159"},
      {180, "180"},
      {0.5, "0.5"},
      {2, "2"},
      {2.5, "2.5"},
      {-0.75, "-0.75"},
      {0, "0"},
      {-0.0, "-0"},
      {1e-7, "1e-07"},
      {2.5e-5, "2.5e-05"},
      {1e6, "1e+06"},
      {999999.5, "1e+06"},  // rounds up into the exponent form
      {999999.4, "999999"},
      {1e-4, "0.0001"},
      {1.570796, "1.5708"},
      {2.094395, "2.0944"},
      {1e100, "1e+100"},
      {1.23456789e-300, "1.23457e-300"},
      {123456.5, "123456"},
      {0.125, "0.125"},
      {-1.5e300, "-1.5e+300"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(written(value), text) << value;
}

// The text of any number at any precision is printf's, to the byte: ties
// of products (which round to even) and of quotients, values next to
// them and to powers of ten, and numbers of every magnitude and sign.
TEST(GeneralText, IsPrintfsPercentStarG) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values = {
      0.0,  -0.0, 5e-324,   1e-310,    1e-300,    1e300,  1.7e308, 0.5,  1.5,   2.5,      9.5,
      1e15, 1e16, 999999.5, 9999995.0, 1234565.0, 0.0001, 1e-5,    12.5, 0.125, 0.000125, 123456789012345678.0};
  for (int i = 0; i < 40'000; ++i) {
    values.push_back((rng() % 2 ? -1 : 1) * std::pow(10.0, unit(rng) * 60 - 30));
    const double decimal = double(rng() % 20'000'000) / std::pow(10.0, double(rng() % 14)) + (rng() % 2 ? 0.5 : 0);
    values.insert(values.end(), {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e300),
                                 double(rng() % 100'000'000) * std::pow(10.0, double(int(rng() % 24) - 12))});
  }
  int wrong = 0;
  for (const double x : values) {
    for (int digits = 1; digits <= 17; ++digits) {
      char expected[64];
      char text[32];
      std::snprintf(expected, sizeof expected, "%.*g", digits, x);
      const std::string ours(text, latcalc::general_text(text, x, digits));
      if (ours != expected && ++wrong < 10) ADD_FAILURE() << x << " to " << digits << ": " << ours << " " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(WriteInteger, PlainDecimal) {
  const std::pair<std::int16_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& [value, text] : cases) {
    latcalc::Output out;
    latcalc::write(out, value);
    EXPECT_EQ(out.text(), text);
  }
}

TEST(WriteAll, JoinsPiecesWithNothingBetween) {
  latcalc::Output out;
  latcalc::write_all(out, "x", std::int16_t{1}, std::int16_t{-1}, std::int16_t{0}, " is: ", 0.5, "radians");
  EXPECT_EQ(out.text(), "x1-10 is: 0.5radians");
}

// Bytes written to a pipe by a thread of their own, in pieces, so that the
// reader sees them across its buffer boundaries and never holds them all.
class Feed {
 public:
  template <typename Write>
  explicit Feed(Write write) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    read_end_ = fds[0];
    writer_ = std::thread([write, fd = fds[1]] {
      write([fd](std::string_view piece) {
        while (!piece.empty()) {
          const ssize_t n = ::write(fd, piece.data(), piece.size());
          if (n <= 0) return;
          piece.remove_prefix(std::size_t(n));
        }
      });
      ::close(fd);
    });
  }
  ~Feed() {
    ::close(read_end_);
    writer_.join();
  }
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;
  int fd() const { return read_end_; }

 private:
  int read_end_ = -1;
  std::thread writer_;
};

long peak_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Regression: the text of a number was kept whole, 985 MB for a 10^9-digit
// edge. Now 4 * 10^-(N+1) * 10^N is read from N + 10 bytes in fixed space, and
// an N-digit index or exponent likewise.
TEST(Reader, EntriesOfAnyLengthInBoundedMemory) {
  constexpr std::size_t N = 30'000'000;
  const std::string zeros(1 << 16, '0');
  auto repeat = [&](auto& put, std::size_t n, const std::string& block) {
    for (; n >= block.size(); n -= block.size()) put(block);
    put(std::string_view(block).substr(0, n));
  };
  const long before = peak_kb();
  Feed feed([&](auto put) {
    put("0.");
    repeat(put, N, zeros);
    put("4e");
    put(std::to_string(N));
    put(" 1");  // 0.4 and the start of an index
    repeat(put, N, std::string(1 << 16, '1'));
    put(" 7.5e-");  // an index of N ones, then an exponent of N digits
    repeat(put, N, zeros);
    put("1 end");
  });
  latcalc::Input in(feed.fd());
  double x = 0;
  std::int16_t i = 0;
  double y = 0;
  EXPECT_TRUE(read_double(in, x));
  EXPECT_EQ(x, 0.4);
  EXPECT_TRUE(read_integer(in, i));
  // 111...1 (N ones) modulo 2^32, then the low 16 bits: N = 30e6 is 0 modulo 2^5.
  std::uint32_t ones = 0;
  for (std::size_t k = 0; k < N; ++k) ones = ones * 10 + 1;
  EXPECT_EQ(i, static_cast<std::int16_t>(static_cast<std::uint16_t>(ones)));
  EXPECT_TRUE(read_double(in, y));
  EXPECT_EQ(y, 0.75);
  EXPECT_EQ(in.pending().substr(0, 4), " end");
  EXPECT_LT(peak_kb() - before, 4 * 1024) << "kB of peak memory grew";
}

// The correct rounding of a long entry: a digit far beyond the 800 kept
// still decides between two doubles when the rest sits exactly halfway.
TEST(Reader, ADigitFarAwayStillRounds) {
  // 1 + 2^-53 is halfway between 1 and the next double; ties go to even (1).
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(read_from<double>(halfway, read_double, 0).value, 1.0);
  const std::string above = std::string(halfway).append(5000, '0').append(1, '1');
  EXPECT_EQ(read_from<double>(above, read_double, 0).value, std::nextafter(1.0, 2.0));
  EXPECT_EQ(read_from<double>(above, read_double, 0).value, std::strtod(above.c_str(), nullptr));
  const std::string negative_zero = std::string(1, '-').append(900, '0');
  EXPECT_EQ(read_from<double>(negative_zero + ".000", read_double, 1).value, 0.0);
  EXPECT_TRUE(std::signbit(read_from<double>(negative_zero, read_double, 1).value));
}

// An entry cut by the input's buffer boundary reads as one.
TEST(Reader, AnEntryAcrossTheBufferBoundary) {
  const std::string padding(latcalc::Input::buffer_size - 3, ' ');
  Feed feed([&](auto put) {
    put(padding + "123.25 -0x7f");  // "123.25" starts 3 bytes before the boundary
  });
  latcalc::Input in(feed.fd());
  double x = 0;
  std::int16_t i = 0;
  EXPECT_TRUE(read_double(in, x));
  EXPECT_EQ(x, 123.25);
  EXPECT_TRUE(read_integer(in, i));
  EXPECT_EQ(i, -127);
}

}  // namespace
