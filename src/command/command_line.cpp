// SPDX-License-Identifier: MIT
// The command line: QUESTION [SYSTEM PARAMETER...] [INDEX...], with GNU
// options, answered in tab-separated lines under a header line. Every
// question is one entry of `questions`, from which the parser, the help and
// the header of each answer are read. Rows from standard input are read,
// answered and written one at a time.
#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "console.h"
#include "diffraction.h"
#include "index_reader.h"
#include "microscope.h"
#include "notation.h"
#include "pattern_picture.h"
#include "questions.h"
#include "radiation.h"
#include "space_group.h"
#include "structure.h"
#include "version.h"

namespace latcalc {
namespace {

// Why a command cannot run: a usage error.
struct misuse {
  // The text after "latcalc: " on standard error. run_command adds the line that points to --help
  // and returns misused, so this holds only what was wrong with the words or options.
  std::string why;
};
// Standard output could not be written: the run ends at once.
struct output_failed {};
// A structure's file that cannot be read: no question is answered.
struct unreadable {
  // Printed like a misuse but without the hint at --help, and the status is unanswered: the
  // command was well formed, its file was not readable as a structure.
  std::string why;
};

// --- The crystal systems ------------------------------------------------------

struct system_entry {
  // Also the text that a typed prefix is matched against, so a new entry must differ from the
  // others within its first three letters.
  std::string_view name;
  // The value that cell_of switches on and that is compared with latcalc::hexagonal when four
  // indices or the centring R are asked for.
  char code;
  // How many words after the system are read as parameters. The words after those are indices,
  // measured values or a zone axis, so this count decides where they begin. It may not exceed 6,
  // the size of the array in parsed.
  int parameters;
  // Used in the message that tells how many parameters a system takes.
  std::string_view named;
};
constexpr system_entry systems[] = {{"cubic", latcalc::cubic, 1, "a"},
                                    {"tetragonal", latcalc::tetragonal, 2, "a c"},
                                    {"orthorhombic", latcalc::orthorhombic, 3, "a b c"},
                                    {"hexagonal", latcalc::hexagonal, 2, "a c"},
                                    {"rhombohedral", latcalc::rhombohedral, 2, "a alpha"},
                                    {"monoclinic", latcalc::monoclinic, 4, "a b c beta"},
                                    {"triclinic", latcalc::triclinic, 6, "a b c alpha beta gamma"}};

bool same_letters(char x, char y) {
  // The casts matter where char is signed: tolower is undefined for a negative value other than
  // EOF, and a byte above 0x7f in a typed word would be one.
  return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

// A system by its name or the first three letters or more of it, in any case.
const system_entry* system_named(std::string_view word) {
  // Three letters tell the seven names apart (cub, tet, ort, hex, rho, mon, tri), so find_if has
  // at most one match and the order of the table does not matter. Anything shorter is refused,
  // even where it would fit one name alone.
  if (word.size() < 3) return nullptr;
  const auto* s = std::find_if(std::begin(systems), std::end(systems), [&](const system_entry& e) {
    // The length is compared first because std::equal reads word.size() letters from the name. It
    // also refuses a word that runs past the name, such as "cubics".
    return word.size() <= e.name.size() && std::equal(word.begin(), word.end(), e.name.begin(), same_letters);
  });
  return s == std::end(systems) ? nullptr : s;
}

// The array p must hold as many values as the system has parameters, in the order of `named`. A
// code that no case lists is taken as triclinic and reads six. Bad values come back as a
// cell_defect, which parsed throws as it is: that ends with the status unanswered, not as a usage
// error.
expected<cell, cell_defect> cell_of(char system, const double* p) {
  switch (system) {
    case latcalc::cubic: return cell::cubic(p[0]);
    case latcalc::tetragonal: return cell::tetragonal(p[0], p[1]);
    case latcalc::orthorhombic: return cell::orthorhombic(p[0], p[1], p[2]);
    case latcalc::hexagonal: return cell::hexagonal(p[0], p[1]);
    case latcalc::rhombohedral: return cell::rhombohedral(p[0], p[1]);
    case latcalc::monoclinic: return cell::monoclinic(p[0], p[1], p[2], p[3]);
    default: return cell::triclinic(p[0], p[1], p[2], p[3], p[4], p[5]);
  }
}

// --- Numbers ------------------------------------------------------------------

// A decimal number: optional sign, digits with at most one point, optional
// exponent; no hexadecimal, inf or nan.
double number_of(const std::string& text, std::string_view what) {
  // Builds the error without throwing it; the callers write `throw refused(...)`. The text reads,
  // for example, "'1x' is not a number (a cell parameter)".
  const auto refused = [&](std::string_view why) {
    return misuse{"'" + text + "' " + std::string(why) + " (" + std::string(what) + ")"};
  };
  std::size_t i = 0;
  // Moves i past a run of digits and returns its length. A run of zero digits is no error here,
  // since either side of the point may be empty.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" have a mantissa of
  // one digit and pass, while "." and "-" have none and are refused.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') ++i, mantissa += digits();
  bool whole = mantissa > 0;
  // An exponent is looked for only after a digit, so "e5" is refused. Once the e is passed, digits
  // must follow: "1e" and "1e+" set whole back to false.
  if (whole && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    whole = digits() > 0;
  }
  // The scan must end at the end of the text. For "1.2.3" it stops at i = 3, the second point,
  // while the size is 5, so the word is refused rather than read as 1.2.
  if (!whole || i != text.size()) throw refused("is not a number");
  // strtod sets errno on failure but does not clear it on success, so an old ERANGE would
  // otherwise be taken for this call's.
  errno = 0;
  const double x = std::strtod(text.c_str(), nullptr);
  // ERANGE is also set for numbers too small for a double. Those are let through as the tiny value
  // or zero that strtod gives, so 1e-999 is accepted and 1e999 is refused.
  if (errno == ERANGE && std::isinf(x)) throw refused("is beyond the range of a double");
  return x;
}

// An index as typed: optional sign and decimal digits, of any length.
struct index_entry {
  std::int64_t value = 0;  // saturated beyond the int64 range
  // False for an empty word, a lone sign or any stray character. The value must not be used then;
  // callers test this first.
  bool integer = false;
  std::string text;  // the first bytes as typed, for messages
  bool cut = false;  // text holds only the start of the entry
};

// Bounds what is kept of one entry, so a word of any length on standard input takes a fixed amount
// of memory.
constexpr std::size_t shown_limit = 24;

// Reads an index one character at a time: take for each character, then done once. Its state is a
// few flags, a saturating magnitude and the first 24 bytes, so the word itself need not be held.
// Arguments and standard input both go through it and so accept the same spellings.
class index_parser {
 public:
  void take(char ch) {
    const bool digit = std::isdigit(static_cast<unsigned char>(ch)) != 0;
    if (entry_.text.size() < shown_limit) {
      entry_.text.push_back(ch);
    } else {
      entry_.cut = true;
    }
    if (digit) {
      digits_ = true;
      const std::int64_t d = ch - '0';
      // Tests before multiplying, as signed overflow is undefined. With a magnitude of
      // 922337203685477580, d = 7 gives INT64_MAX exactly, while d = 8 lowers the bound to
      // 922337203685477579 and saturates. A saturated magnitude is above any such bound, so it
      // stays saturated however many digits follow.
      magnitude_ = magnitude_ > (INT64_MAX - d) / 10 ? INT64_MAX : magnitude_ * 10 + d;
    } else if ((ch == '+' || ch == '-') && length_ == 0) {
      negative_ = ch == '-';
    } else {
      malformed_ = true;
    }
    ++length_;
  }
  index_entry done() {
    entry_.integer = digits_ && !malformed_;
    // The negation cannot overflow: the magnitude is at most INT64_MAX, so the lowest value is
    // -INT64_MAX and INT64_MIN does not arise.
    entry_.value = negative_ ? -magnitude_ : magnitude_;
    return entry_;
  }

 private:
  index_entry entry_;
  std::int64_t magnitude_ = 0;
  // Counts every character taken, unlike the stored text, which stops growing at shown_limit.
  std::size_t length_ = 0;
  bool negative_ = false;
  bool digits_ = false;
  bool malformed_ = false;
};

index_entry index_entry_of(std::string_view word) {
  index_parser p;
  for (const char ch : word) p.take(ch);
  return p.done();
}

// Text for a message of one line: control bytes escaped, as \xNN.
std::string printable(std::string_view given) {
  std::string text;
  for (const char ch : given) {
    // Through unsigned char, bytes from 0x80 up compare as large values and pass unchanged, so
    // UTF-8 text stays readable. As a negative char they would be taken for control bytes.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7f) {
      text.push_back(ch);
    } else {
      // Room for the four characters of "\x09", say, and the terminator.
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
      text += escaped;
    }
  }
  return text;
}

std::string quoted(const index_entry& e) {
  std::string text(1, '\'');
  // Escapes the text here although no_answer escapes its whole line again. The second pass changes
  // nothing, because an escape is itself made of printable characters.
  text.append(printable(e.text)).append(e.cut ? "...'" : "'");
  return text;
}

// --- The questions ------------------------------------------------------------

struct options {
  // Widens the triples whose role is marked hexagonal and has no width of its own; four_wide
  // decides. With a cell, parsed allows it for hexagonal ones alone.
  bool four = false;
  bool directions = false;
  // In Angstroms, whichever of --wavelength, --energy and --voltage gave it.
  std::optional<double> wavelength;
  std::optional<double> d_min;
  // Left empty when not given, rather than set to P, so that parsed can refuse a centring that
  // contradicts the space group. The computations put P in its place.
  std::optional<centring> lattice;
  latcalc::merge merged = latcalc::merge::none;
  std::optional<std::string> group;  // as given
  int digits = 6;
  std::optional<std::string> cif;        // the structure's file
  std::optional<std::string> line_name;  // -w as an X-ray line's name
  // LO and HI in degrees, with 0 <= LO < HI <= 180 checked as the option is read. parsed also
  // requires a wavelength with it, so code that finds it set may read the wavelength.
  std::optional<std::pair<double, double>> two_theta;
  latcalc::radiation radiation = latcalc::radiation::xray;
  bool doublet = false;
  // Zero stands for no monochromator; parsed takes any other value as the option given.
  double monochromator = 0;
  std::optional<std::string> svg;
  double step = 0.02;
  profile_shape shape;
  // The options it speaks of have defaults, so their values cannot show whether one was given.
  // parsed uses this both to tell that and to name the option in its refusal.
  std::string shape_option;  // the first of --step, --fwhm, --caglioti and --eta given
  // Empty when not given, as the default depends on the question: 0.05 degrees or 0.01 Angstroms
  // for `which`, 0.02 relative for index-spots, 0.01 for index-rings.
  std::optional<double> tolerance;
  // Zero stands for not given, which is unambiguous because the option itself must be positive.
  double camera_length = 0;
  std::optional<double> camera_constant;
  bool ratio = false;
  bool double_diffraction = false;
  double angle_tolerance = 1;
  // Empty when not given: index-spots then takes 10, the angle table and the stereogram 2.
  std::optional<int> max_index;
  bool fit_camera_constant = false;
  std::optional<indices> view;
  std::optional<indices> up;
  std::vector<indices> zones;  // whose traces a stereogram's picture draws
  std::optional<indices> x_along;
};

struct command;
class answering;

// One row's answer: a number, a triple, or a word.
struct row_answer {
  // Tells which of the other members count: `number` reads x, more and numbers; `triple` reads t;
  // `word` reads word.
  enum class form { number, triple, word } is = form::number;
  double x = 0;
  // cppcheck-suppress unusedStructMember ; read where a triple is written
  indices t{};
  // Not owned. The text must outlive the answer, as the string literals "yes" and "no" do.
  const char* word = "";
  // cppcheck-suppress unusedStructMember ; read where numbers are written
  double more[2] = {0, 0};  // the second and third of a row of three numbers
  // How many numbers the row has, 1 to 3: the first is x, the others come from `more`. The
  // question's columns must name as many.
  int numbers = 1;
};
using row_result = expected<row_answer, index_error>;

// How the command line answers a question of the table: row by row, or
// for the cell as a whole.
struct computation {
  std::string_view name;
  // Gets the triples already read, converted from four indices where needed and checked for range.
  // An error is returned, not printed: answer_row adds the row to the message.
  row_result (*row)(const command& c, const indices* t);
  // Writes its own header and lines, and reports its own failures through no_answer.
  void (*whole)(const command& c, answering& a);
};

// Everything a computation reads. parsed fills it and checks what the question needs, then it is
// const. Computations therefore dereference the optionals their question requires without asking
// again; a new need has to be checked in parsed first.
struct command {
  options opt;
  // Points into the constant table `questions`, as `how` does into `computations`; neither is
  // owned. Both are set before parsed returns.
  const question_entry* q = nullptr;
  const computation* how = nullptr;
  std::optional<cell> the_cell;
  // From --space-group, from the CIF, or from the words of the space-group question. Without one,
  // lists go by the centring alone.
  std::optional<space_group> group;
  std::optional<structure> crystal;        // read from --cif
  std::vector<double> measured;            // the values of `which` and `index-spots`
  indices zone{};                          // the axis of `zone-pattern`
  // Empty means that the rows come from standard input.
  std::vector<std::string> indices_given;  // the index arguments
};

using kind = triple_kind;
constexpr triple_role plane = roles::plane;

row_answer number(double x) { return {row_answer::form::number, x, {}, "", {0, 0}, 1}; }
// Carries a library result over into a row's answer and leaves the error as a code, so that
// answer_row can word it for the question and row at hand.
row_result number_or(const expected<double, index_error>& x) {
  if (!x) return x.error();
  return number(*x);
}
row_answer triple(const indices& t) { return {row_answer::form::triple, 0, t, "", {0, 0}, 1}; }
row_result triple_or(const expected<indices, index_error>& x) {
  if (!x) return x.error();
  return triple(*x);
}

// Gathers a line field by field in a fixed buffer and hands it to the output at end_line, or
// earlier when the buffer fills. Fields place their own tabs, so callers only list fields and end
// the line. Failures go to the error stream through no_answer and are remembered in status. It
// keeps references: the command and both streams must outlive it.
class answering {
 public:
  answering(const command& c, Output& out, Output& err) : c_(c), out_(out), err_(err) {}

  // A line of fields; the first failed write ends the run.
  void field(std::string_view text) {
    separate();
    // room promises space for a quarter of the buffer at most, 1024 bytes, so a longer text
    // bypasses it. What is buffered, the tab just added included, must go out first to keep the
    // order.
    if (text.size() > sizeof line_ / 4) {  // a long text goes out as it is, after the line so far
      out_.put({line_, length_});
      out_.put(text);
      length_ = 0;
      return;
    }
    char* at = room(text.size());
    for (const char ch : text) *at++ = ch;  // short: a call to memcpy would cost more
    length_ = std::size_t(at - line_);
  }
  // The bytes of printf's %.*g; a list's equal spacings, which come
  // together, take the last one's text.
  void field(double x) {
    separate();
    // Asks for 32 bytes though a number takes at most 24 at 17 digits: the memcpy below copies the
    // whole array, a fixed size, and only last_length_ bytes are counted.
    char* at = room(32);
    // A length of zero means that nothing is kept yet. Without that test a first field of 0 would
    // match last_, which starts as the bits of +0, and be written as empty text.
    if (std::bit_cast<std::uint64_t>(x) != last_ || last_length_ == 0) {  // by its bits: -0 is not 0
      last_ = std::bit_cast<std::uint64_t>(x);
      last_length_ = std::size_t(general_text(last_text_, x, c_.opt.digits) - last_text_);
    }
    std::memcpy(at, last_text_, sizeof last_text_);
    length_ += last_length_;
  }
  void field(std::int64_t x) {
    separate();
    // An int64 takes at most 20 characters with its sign, so to_chars cannot run out of room and
    // its error code is not looked at.
    char* at = room(24);
    length_ = std::size_t(std::to_chars(at, at + 24, x).ptr - line_);
  }
  void end_line() {
    *room(1) = '\n';
    out_.put({line_, length_ + 1});
    length_ = 0;
    // Makes the next field the first of a new line, so that no tab precedes it.
    fields_ = false;
    // Checked at each line, so a long list ends soon after its reader has gone instead of being
    // computed to the end for nobody.
    if (out_.error() != 0) throw output_failed{};
  }
  void fields(std::string_view words) {
    for (std::size_t from = 0; from < words.size();) {
      // After the last word find returns npos, which min turns into the end; from then becomes
      // size + 1 and the loop stops. Words must be parted by one space, as two in a row would give
      // an empty field.
      const std::size_t to = std::min(words.find(' ', from), words.size());
      field(words.substr(from, to - from));
      from = to + 1;
    }
  }
  // Reports and returns; it does not throw. The caller decides whether to go on, as `which` does
  // with its next value, or to stop.
  void no_answer(std::string_view why) {
    err_.put_line("latcalc: " + printable(why));
    status = unanswered;
  }
  // The run's exit status. It goes only from answered to unanswered, so one failure among many
  // rows is not hidden by later successes.
  int status = answered;

 private:
  // A tab before every field but a line's first.
  void separate() {
    // Goes by fields_ and not by length_, because length_ falls back to 0 when a full buffer is
    // sent out in the middle of a line.
    if (fields_) *room(1) = '\t', ++length_;
    fields_ = true;
  }
  // Room for n more bytes of the line (n at most a quarter of the buffer),
  // where the line so far goes out first if it must.
  char* room(std::size_t n) {
    // Does not advance length_; the caller adds what it wrote. The pointer must be used before the
    // next call, which may send the buffer out and start again at its beginning.
    if (length_ + n > sizeof line_) {
      out_.put({line_, length_});
      length_ = 0;
    }
    return line_ + length_;
  }

  const command& c_;
  Output& out_;
  Output& err_;
  char line_[4096] = {};
  std::size_t length_ = 0;
  bool fields_ = false;
  std::uint64_t last_ = 0;
  char last_text_[32] = {};
  std::size_t last_length_ = 0;
};

bool four_wide(const command& c, const triple_role& r) {
  // A width fixed by the role wins over the option: 4 is four-index notation, any other nonzero
  // width is not. Only a role of width 0 follows --four-index, and then only if it is marked
  // hexagonal.
  return r.width != 0 ? r.width == 4 : c.opt.four && r.hexagonal;
}
// With --directions, a question that can be turned swaps both ways: its planes become directions
// and its directions planes. Reading, headers and writing all ask here, which keeps them in
// agreement.
kind kind_of(const command& c, const triple_role& r) {
  if (!c.q->turns || !c.opt.directions) return r.is;
  return r.is == kind::plane ? kind::direction : kind::plane;
}

// The names of a triple's columns.
void name_triple(const command& c, const triple_role& r, std::string_view suffix, answering& a) {
  static constexpr const char* names[2][2][4] = {{{"h", "k", "l", ""}, {"h", "k", "i", "l"}},
                                                 {{"u", "v", "w", ""}, {"u", "v", "t", "w"}}};
  const bool four = four_wide(c, r);
  // Picked by kind first, then by notation: a direction in four indices gets u v t w. The
  // three-index rows are padded with an empty name that the loop below does not reach.
  const auto& n = names[kind_of(c, r) == kind::plane ? 0 : 1][four ? 1 : 0];
  for (int i = 0; i < (four ? 4 : 3); ++i) {
    std::string name = n[i];
    if (r.capitals) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    a.field(name.append(suffix));
  }
}

// Writes as many fields as name_triple writes names, since both go by four_wide and kind_of.
// Triples are held in three indices throughout and become four only here and in triple_text; the
// plane 1 0 0 is written 1 0 -1 0.
void write_triple(const command& c, const triple_role& r, const indices& t, answering& a) {
  if (!four_wide(c, r)) {
    a.field(std::int64_t(t.h)), a.field(std::int64_t(t.k)), a.field(std::int64_t(t.l));
    return;
  }
  const four_indices f = kind_of(c, r) == kind::plane ? plane_to_four(t) : direction_to_four(t);
  a.field(std::int64_t(f.h)), a.field(std::int64_t(f.k)), a.field(std::int64_t(f.i)), a.field(std::int64_t(f.l));
}

// A triple as it is written in a field of its own: "1 0 -1 0".
std::string triple_text(const command& c, const triple_role& r, const indices& t) {
  std::string text;
  const auto put = [&](std::int32_t x) { text.append(text.empty() ? "" : " ").append(std::to_string(x)); };
  if (!four_wide(c, r)) {
    put(t.h), put(t.k), put(t.l);
    return text;
  }
  const four_indices f = kind_of(c, r) == kind::plane ? plane_to_four(t) : direction_to_four(t);
  put(f.h), put(f.k), put(f.i), put(f.l);
  return text;
}

// Names the columns in the order in which answer_row writes them: the triples read, then the
// answer.
void header(const command& c, answering& a) {
  // Two triples of one kind are told apart by their number.
  const bool numbered = c.q->triples == 2 && c.q->reads[0].is == c.q->reads[1].is;
  for (int t = 0; t < c.q->triples; ++t) name_triple(c, c.q->reads[t], numbered ? std::to_string(t + 1) : "", a);
  // No column names in the table means that the answer is itself a triple, named by its role and
  // suffix.
  if (c.q->columns.empty()) {
    name_triple(c, c.q->writes, c.q->suffix, a);
  } else {
    a.fields(c.q->columns);
  }
  a.end_line();
}

// The questions of a cell on rows of triples.
row_result spacing_row(const command& c, const indices* t) { return number_or(c.the_cell->spacing(t[0])); }
row_result d_star_sq_row(const command& c, const indices* t) { return number_or(c.the_cell->d_star_sq(t[0])); }
// Reads the wavelength unchecked, so the question's table entry must ask for one; parsed then
// refuses the command without it.
row_result two_theta_row(const command& c, const indices* t) {
  return number_or(c.the_cell->two_theta(t[0], *c.opt.wavelength));
}
row_result plane_angle_row(const command& c, const indices* t) {
  return number_or(c.the_cell->plane_angle(t[0], t[1]));
}
row_result zone_angle_row(const command& c, const indices* t) { return number_or(c.the_cell->zone_angle(t[0], t[1])); }

// F(hkl) of the structure: its real and imaginary parts and |F|^2.
row_result structure_factor_row(const command& c, const indices* t) {
  const auto f = structure_factor(*c.crystal, t[0], c.opt.radiation);
  if (!f) return f.error();
  // std::norm is the squared magnitude, not its root: F = 3 + 4i gives the fields 3, 4 and 25.
  return row_answer{row_answer::form::number, f->real(), {}, "", {f->imag(), std::norm(*f)}, 3};
}

// The conversions, with no cell.
row_result zone_axis_row(const command&, const indices* t) { return triple_or(zone_axis(t[0], t[1])); }
row_result zone_plane_row(const command&, const indices* t) { return triple_or(zone_plane(t[0], t[1])); }
row_result in_zone_row(const command&, const indices* t) {
  return row_answer{row_answer::form::word, 0, {}, in_zone(t[0], t[1]) ? "yes" : "no"};
}
row_result to_four_row(const command&, const indices* t) { return triple(t[0]); }  // written in four
// Any change from four indices to three was made by answer_row while reading, so the triple only
// has to be handed on.
row_result from_four_row(const command&, const indices* t) { return triple(t[0]); }
row_result to_hexagonal_axes_row(const command& c, const indices* t) {
  return triple(c.opt.directions ? direction_to_hexagonal(t[0]) : plane_to_hexagonal(t[0]));
}
row_result to_rhombohedral_axes_row(const command& c, const indices* t) {
  // This conversion returns a plain triple, while that of a plane may refuse its indices; hence
  // triple_or below.
  if (c.opt.directions) return triple(direction_to_rhombohedral(t[0]));
  return triple_or(plane_to_rhombohedral(t[0]));
}

// The questions of a cell alone.
void reciprocal_whole(const command& c, answering& a) {
  const auto r = c.the_cell->reciprocal();
  // Refused before the header is written, so that a failure leaves nothing on standard output. The
  // other questions of a cell alone keep the same order.
  if (!r) return a.no_answer(describe(r.error()));
  a.fields("a* b* c* alpha* beta* gamma*");
  a.end_line();
  for (const double x : {r->a(), r->b(), r->c(), r->alpha(), r->beta(), r->gamma()}) a.field(x);
  a.end_line();
}

void metric_whole(const command& c, answering& a) {
  const auto G = c.the_cell->metric_tensor();
  const auto R = c.the_cell->reciprocal_metric_tensor();
  if (!G) return a.no_answer(describe(G.error()));
  if (!R) return a.no_answer(describe(R.error()));
  a.fields("tensor 1 2 3");
  a.end_line();
  // The loop goes over pointers to the two tensors, so comparing with &*G tells which one is being
  // written: three rows named G, then three named G*.
  for (const auto* t : {&*G, &*R}) {
    for (const auto& row : *t) {
      a.field(t == &*G ? "G" : "G*");
      for (const double x : row) a.field(x);
      a.end_line();
    }
  }
}

void to_hexagonal_whole(const command& c, answering& a) {
  const auto h = c.the_cell->to_hexagonal();
  if (!h) return a.no_answer(describe(h.error()));
  a.fields("a c");
  a.end_line();
  a.field(h->a()), a.field(h->c());
  a.end_line();
}

// With a wavelength, a list goes down to lambda / 2 at most: the planes
// beyond it cannot reflect.
// A range of 2 theta stands for d_min: the spacing at its top.
double list_limit(const command& c) {
  if (c.opt.two_theta) {
    // Half of HI in radians, thus pi / 360. Bragg's law gives the spacing there as lambda / (2 sin
    // theta): for HI = 60, theta is 30 degrees and the spacing equals lambda.
    const double top = c.opt.two_theta->second * std::numbers::pi / 360;
    // Lowered by one part in 10^12 so that rounding does not drop a line lying exactly at HI. The
    // max keeps the limit from falling below lambda / 2, as it would at HI = 180.
    return std::max(*c.opt.wavelength / (2 * std::sin(top)) * (1 - 1e-12), *c.opt.wavelength / 2);
  }
  // With d_min 0.5 and a wavelength of 1.54 the limit is 0.77. d_min may be read unchecked: parsed
  // refuses a list that has neither it nor a range of 2 theta.
  return c.opt.wavelength ? std::max(*c.opt.d_min, *c.opt.wavelength / 2) : *c.opt.d_min;
}
// Below the range of 2 theta, where one is given.
bool below_range(const command& c, double two_theta) { return c.opt.two_theta && two_theta < c.opt.two_theta->first; }

void list_indices_header(const command& c, answering& a) { name_triple(c, plane, "", a); }

// Why a list has no answer; a group that does not fit names both.
std::string list_refusal(const command& c, index_error e) {
  if (e != index_error::misfit) return describe(e, question::reflections);
  // Reads the group unchecked, so a misfit may come only from a call that was given one.
  return describe_misfit(*c.group, *c.the_cell);
}

// Writes each reflection from inside the walk over the lattice, through visit. The status of the
// walk is known only once it returns.
void reflections_whole(const command& c, answering& a) {
  // Streamed: a long list is never held whole. Its refusals come before
  // the first reflection, so the header waits for that.
  const cell& x = *c.the_cell;
  const bool bragg = c.opt.wavelength.has_value();
  bool started = false;
  // Called at the first reflection, or after the walk if there was none, so an empty list still
  // answers with its header.
  const auto head = [&] {
    list_indices_header(c, a);
    a.field("d");
    if (bragg) a.field("two_theta");
    a.end_line();
  };
  const auto visit = [&](const reflection& r) {
    if (!started) head();
    started = true;
    // At the limit d = lambda / 2 the sine of theta is 1, the edge of what has an angle. Where
    // two_theta gives none, 180 stands for it.
    const double two_theta = bragg ? x.two_theta(r.hkl, *c.opt.wavelength).value_or(180) : 0;
    if (below_range(c, two_theta)) return;
    write_triple(c, plane, r.hkl, a);
    a.field(r.d);
    if (bragg) a.field(two_theta);
    a.end_line();
  };
  // The group's walk takes any kind of merging. The cell's own knows only Friedel pairs, which is
  // enough because parsed refuses --merge=laue without a group.
  const index_error e = c.group ? for_each_reflection(x, list_limit(c), *c.group, c.opt.merged, visit)
                                : x.for_each_reflection(list_limit(c), c.opt.lattice.value_or(centring::P),
                                                        c.opt.merged == latcalc::merge::friedel, visit);
  if (e != index_error::none) return a.no_answer(list_refusal(c, e));
  if (!started) head();
}

// A line's forms {hkl}, each with its multiplicity: "{1 0 1} 6, {0 1 1} 6".
std::string forms_text(const command& c, const std::vector<powder_form>& forms) {
  std::string text;
  for (const powder_form& f : forms) {
    text.append(text.empty() ? "{" : ", {").append(triple_text(c, plane, f.hkl)).append("} ");
    text.append(std::to_string(f.multiplicity));
  }
  return text;
}

// A number as the answers write it, six digits, for messages.
std::string format_number(double x) {
  char text[32];
  // general_text returns the end of what it wrote, so the braces build the string from a pair of
  // pointers and need no terminator.
  return {text, general_text(text, x, 6)};
}

// The lines of a crystal: each with its forms {hkl} and theirs multiplicities.
void crystal_lines_whole(const command& c, answering& a) {
  const cell& x = *c.the_cell;
  // Called by lines_whole only when there is a group. The lines are held whole, unlike the
  // reflections, so that all refusals are known before the header.
  const auto lines = powder_lines(x, list_limit(c), *c.group);
  if (!lines) return a.no_answer(list_refusal(c, lines.error()));
  const bool bragg = c.opt.wavelength.has_value();
  a.fields("d multiplicity");
  list_indices_header(c, a);
  if (bragg) a.field("two_theta");
  a.field("forms");
  a.end_line();
  for (const crystal_line& l : *lines) {
    const double two_theta = bragg ? x.two_theta(l.hkl, *c.opt.wavelength).value_or(180) : 0;
    if (below_range(c, two_theta)) continue;
    a.field(l.d), a.field(std::int64_t(l.multiplicity));
    write_triple(c, plane, l.hkl, a);
    if (bragg) a.field(two_theta);
    a.field(forms_text(c, l.forms));
    a.end_line();
  }
}

void lines_whole(const command& c, answering& a) {
  // With a group, absences come from the whole group and a line lists its forms. Without one, the
  // code below goes by the centring and has no forms column.
  if (c.group) return crystal_lines_whole(c, a);
  const cell& x = *c.the_cell;
  const auto lines = x.powder_lines(list_limit(c), c.opt.lattice.value_or(centring::P));
  if (!lines) return a.no_answer(describe(lines.error(), question::reflections));
  const bool bragg = c.opt.wavelength.has_value();
  a.fields("d multiplicity");
  list_indices_header(c, a);
  if (bragg) a.field("two_theta");
  a.end_line();
  for (const powder_line& l : *lines) {
    const double two_theta = bragg ? x.two_theta(l.hkl, *c.opt.wavelength).value_or(180) : 0;
    if (below_range(c, two_theta)) continue;
    a.field(l.d), a.field(std::int64_t(l.multiplicity));
    write_triple(c, plane, l.hkl, a);
    if (bragg) a.field(two_theta);
    a.end_line();
  }
}

// The options of a structure's pattern: the wavelength or the doublet of
// an anode's K-alpha, and the range of 2 theta (`from` to 180 by default).
pattern_options pattern_of(const command& c, double from) {
  // The parameter `from` is the start of the range when --two-theta is not given: 0 for a pattern,
  // 5 for a profile.
  pattern_options o;
  o.wavelength = *c.opt.wavelength;
  if (c.opt.doublet) {
    // Both optionals were checked by parsed for --doublet. The doublet's first wavelength replaces
    // the one from -w, so a weighted mean such as CuKa is not mixed with the two separate lines.
    const auto d = alpha_doublet(*c.opt.line_name);
    o.wavelength = d->alpha1, o.wavelength2 = d->alpha2, o.ratio2 = d->ratio;
  }
  o.two_theta_min = c.opt.two_theta ? c.opt.two_theta->first : from;
  o.two_theta_max = c.opt.two_theta ? c.opt.two_theta->second : 180;
  o.radiation = c.opt.radiation;
  o.monochromator_two_theta = c.opt.monochromator;
  return o;
}

// Reports a refusal itself and returns nothing, so the callers just return.
std::optional<std::vector<pattern_line>> pattern_lines(const command& c, const pattern_options& o, answering& a) {
  const auto lines = powder_pattern(*c.crystal, o);
  if (!lines) {
    a.no_answer(lines.error() == index_error::misfit ? describe_misfit(c.crystal->group(), *c.the_cell)
                                                     : describe(lines.error(), question::reflections));
    return std::nullopt;
  }
  return *lines;
}

// The picture of --svg, written whole.
void write_picture(const command& c, const std::string& svg, answering& a) {
  // Binary, so that the bytes of the picture are written as they are on every platform.
  std::ofstream file(*c.opt.svg, std::ios::binary);
  file << svg;
  // Closed before the test: a full disk may show only when the last buffer is written, and the
  // state of the stream then covers that too. The table has been written by this point, so a
  // failure here changes only the message and the status.
  file.close();
  if (!file) a.no_answer("cannot write the picture " + *c.opt.svg + ": " + std::strerror(errno));
}

// A table of one value under its name.
void single_value(std::string_view name, double value, answering& a) {
  a.field(name);
  a.end_line();
  a.field(value);
  a.end_line();
}

// The picture of --svg, of the pattern's lines and its profile.
void picture(const command& c, const std::vector<pattern_line>& lines, const pattern_options& o, answering& a) {
  if (!c.opt.svg) return;
  // The picture begins at 1 degree or above, even where the pattern's own range begins at 0.
  const double from = std::max(o.two_theta_min, 1.0);
  const auto points = profile(lines, from, o.two_theta_max, c.opt.step, c.opt.shape);
  std::string title = c.crystal->formula() + ", " + c.crystal->group().short_name() + ", ";
  // std::to_string writes six decimals, so a wavelength given as 1.5 appears as "lambda = 1.500000
  // A".
  title += c.opt.line_name ? *c.opt.line_name : "lambda = " + std::to_string(o.wavelength) + " A";
  write_picture(c, pattern_picture(lines, points, from, o.two_theta_max, title), a);
}

void pattern_whole(const command& c, answering& a) {
  const pattern_options o = pattern_of(c, 0);
  const auto lines = pattern_lines(c, o, a);
  if (!lines) return;
  a.fields("two_theta d intensity multiplicity");
  name_triple(c, plane, "", a);
  a.fields("f_squared lp forms");
  // The same test guards the field in each row below; the two must change together or the columns
  // shift.
  if (c.opt.doublet) a.field("wavelength");
  a.end_line();
  for (const pattern_line& l : *lines) {
    a.field(l.two_theta), a.field(l.d), a.field(l.intensity), a.field(std::int64_t(l.multiplicity));
    write_triple(c, plane, l.hkl, a);
    a.field(l.f_squared), a.field(l.lp);
    a.field(forms_text(c, l.forms));
    if (c.opt.doublet) a.field(std::int64_t(l.wavelength));
    a.end_line();
  }
  picture(c, *lines, o, a);
}

void profile_whole(const command& c, answering& a) {
  const pattern_options o = pattern_of(c, 5);
  const auto lines = pattern_lines(c, o, a);
  if (!lines) return;
  a.fields("two_theta intensity");
  a.end_line();
  // The points cover the question's own range; picture computes the profile again, as it may start
  // at another angle.
  for (const auto& p : profile(*lines, o.two_theta_min, o.two_theta_max, c.opt.step, c.opt.shape)) {
    a.field(p[0]), a.field(p[1]);
    a.end_line();
  }
  picture(c, *lines, o, a);
}

// The lines at each measured spacing, or Bragg angle where a wavelength is
// given, nearest first; a value that no line is near has no row.
void which_whole(const command& c, answering& a) {
  const bool bragg = c.opt.wavelength.has_value();
  // The unit follows the meaning of the values: degrees of 2 theta with a wavelength, Angstroms
  // without.
  const double tolerance = c.opt.tolerance.value_or(bragg ? 0.05 : 0.01);
  a.fields(bragg ? "measured two_theta d error multiplicity" : "measured d error multiplicity");
  name_triple(c, plane, "", a);
  if (c.group) a.field("forms");
  a.end_line();
  for (const double value : c.measured) {
    // Null stands for no group; the lines then follow the centring.
    const auto lines = lines_at_measured(*c.the_cell, value, tolerance, c.opt.wavelength, c.group ? &*c.group : nullptr,
                                         c.opt.lattice.value_or(centring::P));
    if (!lines) {
      std::string why = bragg ? "2 theta " : "d ";
      why.append(format_number(value)).append(" within ").append(format_number(tolerance)).append(": ");
      a.no_answer(why + (lines.error() == index_error::bad_resolution
                             ? "the window leaves the range of spacings or angles"
                             : list_refusal(c, lines.error())));
      // One refused value does not stop the others. Its message goes to the error stream and the
      // status stays unanswered at the end.
      continue;
    }
    for (const measured_line& m : *lines) {
      a.field(value);
      if (bragg) a.field(m.two_theta);
      a.field(m.line.d), a.field(m.error), a.field(std::int64_t(m.line.multiplicity));
      write_triple(c, plane, m.line.hkl, a);
      if (c.group) a.field(forms_text(c, m.line.forms));
      a.end_line();
    }
  }
}

// The spots of a zone-axis pattern, and with --svg their picture.
void zone_pattern_whole(const command& c, answering& a) {
  zone_options o;
  o.wavelength = *c.opt.wavelength;
  o.camera_length = c.opt.camera_length;
  // Unlike a list, a zone pattern does not require --d-min and goes down to 0.5 Angstroms without
  // it.
  o.d_min = c.opt.d_min.value_or(0.5);
  o.double_diffraction = c.opt.double_diffraction;
  o.x_along = c.opt.x_along;
  const auto p =
      zone_axis_pattern(*c.the_cell, c.zone, o, c.group ? &*c.group : nullptr, c.crystal ? &*c.crystal : nullptr);
  if (!p) {
    if (p.error() == index_error::misfit) return a.no_answer(describe_misfit(*c.group, *c.the_cell));
    // Worded here because the generic text for parallel would not name the option at fault.
    if (p.error() == index_error::parallel) return a.no_answer("--x-along does not lie in the zone");
    return a.no_answer(describe(p.error(), question::zone_angle));
  }
  name_triple(c, plane, "", a);
  a.fields("x y d angle");
  if (c.crystal) a.field("intensity");
  if (c.opt.double_diffraction) a.field("forbidden");
  a.end_line();
  for (const zone_spot& z : p->spots) {
    write_triple(c, plane, z.hkl, a);
    a.field(z.x), a.field(z.y), a.field(z.d), a.field(z.angle);
    if (c.crystal) a.field(z.intensity);
    if (c.opt.double_diffraction) a.field(z.forbidden ? "yes" : "no");
    a.end_line();
  }
  if (!c.opt.svg) return;
  std::string title = "[" + triple_text(c, roles::direction, c.zone) + "]";
  if (c.crystal) title = c.crystal->formula() + ", " + c.crystal->group().short_name() + ", " + title;
  // With a camera length x and y are lengths on the film, without one they are not; the flag tells
  // the picture which it is drawing.
  write_picture(c, zone_picture(*p, c.opt.camera_length > 0, title), a);
}

void folz_radius_whole(const command& c, answering& a) {
  const auto r =
      folz_radius(*c.the_cell, c.zone, *c.opt.wavelength, c.opt.camera_length, c.group ? &*c.group : nullptr);
  if (!r) return a.no_answer(describe(r.error(), question::zone_angle));
  single_value("folz_radius", *r, a);
}

// The pairs of planes that index two measured spots, best first.
void index_spots_whole(const command& c, answering& a) {
  // parsed accepts any number of values above zero, so the count is checked here. It is therefore
  // a question without an answer and not a usage error.
  if (c.measured.size() != 3) {
    return a.no_answer("index-spots reads three values, d1 d2 angle (or R1 R2 angle); " +
                       std::to_string(c.measured.size()) + " were given");
  }
  index_options o;
  o.tolerance_d = c.opt.tolerance.value_or(0.02);
  o.tolerance_angle = c.opt.angle_tolerance;
  o.max_index = c.opt.max_index.value_or(10);
  o.ratio = c.opt.ratio;
  o.camera_constant = c.opt.camera_constant;
  const auto found =
      index_spots(*c.the_cell, c.measured[0], c.measured[1], c.measured[2], o, c.group ? &*c.group : nullptr);
  if (!found) {
    if (found.error() == index_error::misfit) return a.no_answer(describe_misfit(*c.group, *c.the_cell));
    return a.no_answer("no spots to index: the spacings must be positive, the angle 0 to 180 degrees");
  }
  // The columns are the two planes, their zone, the spacings and angle, then a third plane with
  // its spacing and the error. The rows below must keep this order.
  name_triple(c, plane, "1", a);
  name_triple(c, plane, "2", a);
  name_triple(c, roles::direction, "", a);
  a.fields("d1 d2 angle");
  name_triple(c, plane, "3", a);
  a.fields("d3 error");
  a.end_line();
  for (const spot_match& m : *found) {
    write_triple(c, plane, m.g1, a);
    write_triple(c, plane, m.g2, a);
    write_triple(c, roles::direction, m.zone, a);
    a.field(m.d1), a.field(m.d2), a.field(m.angle);
    write_triple(c, plane, m.g3, a);
    a.field(m.d3), a.field(m.error);
    a.end_line();
  }
}

// The lines at each ring, by its d or its radius; with --fit-camera-constant
// the radii are those of a known standard, and the constant comes first.
void index_rings_whole(const command& c, answering& a) {
  const cell& x = *c.the_cell;
  // A copy, because the radii may be turned into spacings below while the output still shows the
  // values as measured.
  std::vector<double> d = c.measured;
  std::optional<double> constant = c.opt.camera_constant;
  if (c.opt.fit_camera_constant) {
    const auto fit = fit_camera_constant(x, c.measured, c.group ? &*c.group : nullptr);
    if (!fit) return a.no_answer("the rings' radii must be positive");
    // A table of its own, header and value, before the table of rings; a reader of the output has
    // to expect two headers.
    single_value("camera_constant", fit->camera_constant, a);
    constant = fit->camera_constant;
  }
  // A ring of radius r has the spacing constant / r: a constant of 20 and a radius of 10 give 2.
  // Without a constant the values are spacings already.
  if (constant) std::transform(d.begin(), d.end(), d.begin(), [&](double r) { return *constant / r; });
  a.fields(constant ? "ring radius d error multiplicity" : "ring d_measured d error multiplicity");
  name_triple(c, plane, "", a);
  a.end_line();
  const double tolerance = c.opt.tolerance.value_or(0.01);
  for (std::size_t i = 0; i < d.size(); ++i) {
    const auto lines = lines_at_measured(x, d[i], tolerance, std::nullopt, c.group ? &*c.group : nullptr,
                                         c.opt.lattice.value_or(centring::P));
    if (!lines) {
      a.no_answer("ring " + std::to_string(i + 1) + ": " +
                  (lines.error() == index_error::bad_resolution ? std::string("the window leaves the range of spacings")
                                                                : list_refusal(c, lines.error())));
      continue;
    }
    for (const measured_line& m : *lines) {
      // Rings are numbered from 1 in the order given, and the number is repeated on each line that
      // fits.
      a.field(std::int64_t(i + 1)), a.field(c.measured[i]);
      a.field(m.line.d), a.field(m.error), a.field(std::int64_t(m.line.multiplicity));
      write_triple(c, plane, m.line.hkl, a);
      a.end_line();
    }
  }
}

void angle_table_whole(const command& c, answering& a) {
  const auto rows = angle_table(*c.the_cell, c.opt.max_index.value_or(2), c.group ? &*c.group : nullptr);
  if (!rows) {
    if (rows.error() == index_error::misfit) return a.no_answer(describe_misfit(*c.group, *c.the_cell));
    // --max-index itself is accepted up to 64, as index-spots uses it too; the narrower limit
    // shows only here.
    return a.no_answer("--max-index must be 1 to 12 for an angle table");
  }
  name_triple(c, plane, "1", a);
  name_triple(c, plane, "2", a);
  a.field("angle");
  name_triple(c, plane, "m", a);
  a.end_line();
  for (const family_angle& r : *rows) {
    write_triple(c, plane, r.family1, a);
    write_triple(c, plane, r.family2, a);
    a.field(r.angle);
    write_triple(c, plane, r.member2, a);
    a.end_line();
  }
}

void stereogram_whole(const command& c, answering& a) {
  const indices view = c.opt.view.value_or(indices{0, 0, 1});
  const auto poles = stereogram(*c.the_cell, c.opt.max_index.value_or(2), view, c.opt.up, c.opt.directions);
  if (!poles) {
    if (poles.error() == index_error::parallel) return a.no_answer("--up lies along the view");
    if (poles.error() == index_error::zero_axis) return a.no_answer("the view [0 0 0] is no direction");
    return a.no_answer("--max-index must be 1 to 12 for a stereogram");
  }
  // With --directions the poles are directions, so names and values both have to go by that role.
  const triple_role& r = c.opt.directions ? roles::direction : plane;
  name_triple(c, r, "", a);
  a.fields("x y");
  a.end_line();
  for (const pole& p : *poles) {
    write_triple(c, r, p.hkl, a);
    a.field(p.x), a.field(p.y);
    a.end_line();
  }
  if (!c.opt.svg) return;
  const std::string title = std::string(system_name(c.the_cell->system())) + " cell, seen along [" +
                            triple_text(c, roles::direction, view) + "]";
  std::vector<std::vector<std::array<double, 2>>> traces;
  // The traces get the same view and up as the poles, so that both lie in one projection. The
  // dereference relies on options_of having refused the zone 0 0 0 and on stereogram having
  // accepted this view and up.
  std::transform(c.opt.zones.begin(), c.opt.zones.end(), std::back_inserter(traces),
                 [&](const indices& z) { return *zone_trace(*c.the_cell, z, view, c.opt.up); });
  write_picture(c, stereogram_picture(*poles, c.opt.directions, traces, title), a);
}

void volume_whole(const command& c, answering& a) {
  const auto v = c.the_cell->volume();
  if (!v) return a.no_answer(describe(v.error(), question::volume));
  single_value("volume", *v, a);
}

void density_whole(const command& c, answering& a) {
  const structure& s = *c.crystal;
  a.fields("formula z volume density");
  a.end_line();
  // A volume that cannot be computed is written as nan rather than failing the question.
  a.field(s.formula()), a.field(std::int64_t(s.z())), a.field(c.the_cell->volume().value_or(NAN)), a.field(s.density());
  a.end_line();
}

// A space group: what it is, one property a line, then its operations.
void space_group_whole(const command& c, answering& a) {
  const space_group& g = *c.group;
  a.fields("property value");
  a.end_line();
  const auto line = [&](std::string_view name, const std::string& value) {
    a.field(name), a.field(value);
    a.end_line();
  };
  line("number", std::to_string(g.number()));
  line("hermann_mauguin", g.hm());
  line("short", g.short_name());
  line("hall", g.hall());
  line("crystal_system", g.crystal_system());
  line("point_group", g.point_group());
  line("laue_class", g.laue_class());
  line("centring", std::string(1, g.centring()));
  line("centrosymmetric", g.is_centrosymmetric() ? "yes" : "no");
  line("order", std::to_string(g.order()));
  // The property name repeats, one line for each operation, so a reader must not take the first
  // column for a unique key.
  for (const symmetry_operation& op : g.operations()) line("operation", op.triplet());
}

// Each question's computation, by its name in the table.
constexpr computation computations[] = {
    {"spacing", spacing_row, nullptr},
    {"d-star-sq", d_star_sq_row, nullptr},
    {"two-theta", two_theta_row, nullptr},
    {"plane-angle", plane_angle_row, nullptr},
    {"zone-angle", zone_angle_row, nullptr},
    {"reflections", nullptr, reflections_whole},
    {"lines", nullptr, lines_whole},
    {"structure-factors", structure_factor_row, nullptr},
    {"pattern", nullptr, pattern_whole},
    {"profile", nullptr, profile_whole},
    {"density", nullptr, density_whole},
    {"which", nullptr, which_whole},
    {"zone-pattern", nullptr, zone_pattern_whole},
    {"folz-radius", nullptr, folz_radius_whole},
    {"index-spots", nullptr, index_spots_whole},
    {"index-rings", nullptr, index_rings_whole},
    {"angle-table", nullptr, angle_table_whole},
    {"stereogram", nullptr, stereogram_whole},
    {"volume", nullptr, volume_whole},
    {"space-group", nullptr, space_group_whole},
    {"reciprocal", nullptr, reciprocal_whole},
    {"metric", nullptr, metric_whole},
    {"to-hexagonal", nullptr, to_hexagonal_whole},
    {"zone-axis", zone_axis_row, nullptr},
    {"zone-plane", zone_plane_row, nullptr},
    {"in-zone", in_zone_row, nullptr},
    {"to-four", to_four_row, nullptr},
    {"from-four", from_four_row, nullptr},
    {"to-hexagonal-axes", to_hexagonal_axes_row, nullptr},
    {"to-rhombohedral-axes", to_rhombohedral_axes_row, nullptr},
};

// A linear search, constexpr so that the assertion below can run it at compile time. It returns
// null for a name the table lacks.
constexpr const computation* computation_of(std::string_view name) {
  const auto* found = std::find_if(std::begin(computations), std::end(computations),
                                   [&](const computation& x) { return x.name == name; });
  return found == std::end(computations) ? nullptr : found;
}

// Lets parsed use the result of computation_of without a test. It checks names only: whether an
// entry has `row` or `whole` as its question's count of triples demands is left to whoever adds
// one.
constexpr bool every_question_computed() {
  return std::all_of(std::begin(questions), std::end(questions),
                     [](const question_entry& q) { return computation_of(q.name) != nullptr; });
}
static_assert(every_question_computed(), "a question of the table has no computation");

int width_of(const command& c, const triple_role& r) { return four_wide(c, r) ? 4 : 3; }
// The number of entries in one row: two triples are 6, or 8 when both are in four indices. The
// buffer in answer_rows has room for those 8.
int row_width(const command& c) {
  int n = 0;
  for (int t = 0; t < c.q->triples; ++t) n += width_of(c, c.q->reads[t]);
  return n;
}

// --- Options ------------------------------------------------------------------

enum option_code : int {
  help_option = 'h',
  wavelength_option = 'w',
  space_group_option = 'g',
  // Options without a letter start above the range of a char, so they cannot collide with a letter
  // or with the ':' and '?' that getopt_long returns. options_of also uses 256 to tell a letter
  // from a long option.
  four_index_option = 256,
  directions_option,
  energy_option,
  voltage_option,
  d_min_option,
  centring_option,
  merge_friedel_option,
  merge_option,
  digits_option,
  cif_option,
  radiation_option,
  two_theta_option,
  doublet_option,
  monochromator_option,
  svg_option,
  step_option,
  fwhm_option,
  caglioti_option,
  eta_option,
  tolerance_option,
  camera_length_option,
  camera_constant_option,
  ratio_option,
  double_diffraction_option,
  angle_tolerance_option,
  max_index_option,
  fit_camera_constant_option,
  view_option,
  up_option,
  zone_option,
  x_along_option,
  // Must stay the last and largest code: the array `seen` in options_of is sized by it.
  version_option,
};

// Options that also have a letter use that letter as their code, so both spellings reach the same
// case. getopt_long needs the closing entry of zeros, and loops over this table must skip its null
// name.
constexpr option long_options[] = {
    {"four-index", no_argument, nullptr, four_index_option},
    {"directions", no_argument, nullptr, directions_option},
    {"wavelength", required_argument, nullptr, wavelength_option},
    {"energy", required_argument, nullptr, energy_option},
    {"voltage", required_argument, nullptr, voltage_option},
    {"d-min", required_argument, nullptr, d_min_option},
    {"centring", required_argument, nullptr, centring_option},
    {"merge-friedel", no_argument, nullptr, merge_friedel_option},
    {"merge", required_argument, nullptr, merge_option},
    {"space-group", required_argument, nullptr, space_group_option},
    {"digits", required_argument, nullptr, digits_option},
    {"cif", required_argument, nullptr, cif_option},
    {"radiation", required_argument, nullptr, radiation_option},
    {"two-theta", required_argument, nullptr, two_theta_option},
    {"doublet", no_argument, nullptr, doublet_option},
    {"monochromator", required_argument, nullptr, monochromator_option},
    {"svg", required_argument, nullptr, svg_option},
    {"step", required_argument, nullptr, step_option},
    {"fwhm", required_argument, nullptr, fwhm_option},
    {"caglioti", required_argument, nullptr, caglioti_option},
    {"eta", required_argument, nullptr, eta_option},
    {"tolerance", required_argument, nullptr, tolerance_option},
    {"camera-length", required_argument, nullptr, camera_length_option},
    {"camera-constant", required_argument, nullptr, camera_constant_option},
    {"ratio", no_argument, nullptr, ratio_option},
    {"double-diffraction", no_argument, nullptr, double_diffraction_option},
    {"angle-tolerance", required_argument, nullptr, angle_tolerance_option},
    {"max-index", required_argument, nullptr, max_index_option},
    {"fit-camera-constant", no_argument, nullptr, fit_camera_constant_option},
    {"view", required_argument, nullptr, view_option},
    {"up", required_argument, nullptr, up_option},
    {"zone", required_argument, nullptr, zone_option},
    {"x-along", required_argument, nullptr, x_along_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};
// The '+' makes getopt_long stop at the first word, which leaves the gathering of words to
// options_of. The ':' makes a missing argument come back as ':' and not as '?', so it gets its own
// message.
constexpr const char short_options[] = "+:hw:g:";

std::string help_text() {
  std::string text =
      "Usage: latcalc\n"
      "  or:  latcalc [OPTION]... QUESTION SYSTEM PARAMETER... [INDEX...]\n"
      "  or:  latcalc [OPTION]... CONVERSION [INDEX...]\n"
      "With no argument, the dialogue: spacings of lattice planes and angles between planes and zones.\n"
      "With arguments, one question for scripts, answered in tab-separated lines under a header line;\n"
      "index triples (or pairs of them) come after the parameters, or else from standard input, one\n"
      "row at a time.\n";
  const auto list = [&](bool of_a_cell) {
    for (const question_entry& q : questions) {
      if (q.of_a_cell != of_a_cell) continue;
      std::string name(q.name);
      // Pads to 22 columns, or to one space after a longer name, so that the help text does not
      // run into it.
      name.resize(std::max<std::size_t>(name.size() + 1, 22), ' ');
      text.append("  ").append(name).append(q.help).append("\n");
    }
  };
  text += "\nQuestions of a cell:\n";
  list(true);
  text +=
      "Systems and their parameters (edges in Angstroms, angles in degrees):\n"
      "  cubic a, tetragonal a c, orthorhombic a b c, hexagonal a c, rhombohedral a alpha,\n"
      "  monoclinic a b c beta (unique axis b), triclinic a b c alpha beta gamma\n"
      "  (in any case, or the first three letters or more: Cubic, hex)\n"
      "Conversions of indices, with no cell:\n";
  list(false);
  text +=
      "\n"
      "Options:\n"
      "      --four-index       indices of hexagonal axes in four-index notation\n"
      "      --directions       the conversions' indices are directions, not planes\n"
      "  -w, --wavelength=L     the wavelength, Angstroms, or an X-ray line: CuKa1, CuKa2, CuKb, CuKa\n"
      "                         (K-alpha weighted 2:1) of Cr, Fe, Co, Cu, Mo and Ag, in any case\n"
      "      --energy=KEV       the wavelength of X-rays of this energy\n"
      "      --voltage=KV       the wavelength of electrons accelerated through this voltage\n"
      "      --d-min=D          the resolution of a list, Angstroms (with a wavelength, lambda/2 at least)\n"
      "      --centring=X       the centring of a list: P (default), A, B, C, I, F; R for hexagonal axes\n"
      "  -g, --space-group=SG   the space group of a list: its number, Hermann-Mauguin symbol (Fd-3m,\n"
      "                         P 1 21/c 1, R-3c:R); absences by the whole group, lines by their forms\n"
      "      --merge=HOW        merge a list of reflections: friedel (one of each Friedel pair), or\n"
      "                         laue (one of each orbit of the Laue class, in its asymmetric unit)\n"
      "      --merge-friedel    the same as --merge=friedel\n"
      "      --digits=N         significant digits of the answers, 1 to 17 (6 by default)\n"
      "      --cif=FILE         the crystal structure of a small-molecule CIF, for the questions of a\n"
      "                         cell (in place of SYSTEM PARAMETER...) and of a structure\n"
      "      --radiation=R      xray (default), electron or neutron, for structure factors and patterns\n"
      "      --two-theta=LO:HI  the range of a pattern, or of a list in place of --d-min, degrees\n"
      "      --doublet          K-alpha1 and K-alpha2 (at half its intensity) of the anode of -w\n"
      "      --monochromator=A  the 2 theta of a monochromator before the sample, degrees (X-rays)\n"
      "      --svg=FILE         write the pattern as an SVG picture too\n"
      "      --step=S           the step of a profile's grid, degrees (0.02 by default)\n"
      "      --fwhm=H           the full width at half maximum of a profile's lines (0.05 degrees)\n"
      "      --caglioti=U,V,W   widths H^2 = U tan^2 theta + V tan theta + W in place of --fwhm\n"
      "      --eta=E            the Lorentzian part of the pseudo-Voigt lines, 0 to 1 (0.5)\n"
      "      --tolerance=T      how near a line must be to a value of which: Angstroms (0.01), or\n"
      "                         degrees of 2 theta where a wavelength is given (0.05); of index-spots,\n"
      "                         of d, relative (0.02)\n"
      "      --camera-length=MM the camera length of a zone-axis pattern: spots in mm, R = lambda L / d\n"
      "      --camera-constant=C lambda L in Angstrom mm: index-spots reads the spots' distances R1 R2 in mm\n"
      "      --ratio            index-spots reads R1 R2 in any one unit and fits their ratio alone\n"
      "      --angle-tolerance=A the angle's tolerance of index-spots, degrees (1)\n"
      "      --max-index=N      the largest index of index-spots (10), angle-table and stereogram (2)\n"
      "      --fit-camera-constant  index-rings reads the radii of a known standard, fits lambda L\n"
      "      --view=U,V,W       the direction a stereogram is seen along (0,0,1)\n"
      "      --up=U,V,W         the direction upward in a stereogram\n"
      "      --zone=U,V,W       a zone whose trace a stereogram's picture draws (again for more)\n"
      "      --x-along=H,K,L    the reflection along x of a zone-axis pattern (the shortest allowed)\n"
      "      --double-diffraction  forbidden spots that double diffraction reaches, marked\n"
      "  -h, --help             this help, then exit\n"
      "      --version          the version, then exit\n"
      "\n"
      "Numbers are decimal: indices are integers, parameters and option values may have a point\n"
      "and an exponent (1.5e-3). Each option is given once.\n"
      "Exit status: 0 when every question was answered, 1 when one had no answer, 2 for a usage error.\n"
      "Examples:\n"
      "  latcalc spacing hexagonal 4.9134 5.4052 1 0 1\n"
      "  latcalc -w CuKa1 two-theta cubic 5.4309 1 1 1 2 2 0\n"
      "  latcalc --d-min 1 -g Fd-3m lines cubic 5.4309\n"
      "  latcalc space-group P21/c\n"
      "  latcalc --cif quartz.cif -w CuKa1 --two-theta 20:70 --svg quartz.svg pattern\n"
      "  printf '1 0 0\\n1 1 0\\n' | latcalc --digits 17 spacing cubic 4\n";
  return text;
}

// Prefers the long name, so an error with -w speaks of --wavelength. A code with no long name is
// taken as a letter.
std::string option_name(int code) {
  const auto* o = std::find_if(std::begin(long_options), std::end(long_options),
                               [&](const option& x) { return x.name != nullptr && x.val == code; });
  if (o != std::end(long_options)) return std::string("--") + o->name;
  std::string name = "-";
  name.push_back(char(code));
  return name;
}

double wavelength_value(int code, const std::string& v) {
  const std::string what = option_name(code);
  // Begins as an error only because it needs some value; both branches below set it before it is
  // read.
  expected<double, index_error> lambda = index_error::bad_wavelength;
  if (code == wavelength_option) {
    // The name of a line is tried first. Anything else must be a number, so a misspelt line is
    // reported as not being one.
    const auto line = wavelength(v);
    if (line) return *line;
    lambda = checked_wavelength(number_of(v, "the wavelength"));
  } else {
    const double x = number_of(v, code == energy_option ? "the energy" : "the voltage");
    lambda = code == energy_option ? xray_wavelength(x) : electron_wavelength(x);
  }
  if (!lambda) throw misuse{what + " '" + v + "': " + describe(lambda.error())};
  return *lambda;
}

// What the options say; the words that follow them, negative numbers among them.
struct parsed_options {
  options opt;
  bool help = false;
  bool version = false;
  std::vector<std::string> words;
};

// Sorts the arguments into options and words, where options may stand before, between or after the
// words. Values are checked here for form and range; whether an option suits the question is left
// to parsed, as the question may come later. Throws misuse at the first error.
parsed_options options_of(const std::vector<std::string>& args) {
  parsed_options p;
  // getopt_long skips the first entry as the program's name, so one is put in front.
  std::vector<std::string> storage(1, "latcalc");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  // The pointers go into the strings of `storage`, which must not be changed or grown from here
  // on.
  std::transform(storage.begin(), storage.end(), std::back_inserter(argv), [](std::string& x) { return x.data(); });
  argv.push_back(nullptr);
  const int argc = int(storage.size());
  // Indexed by option code, letters included.
  bool seen[version_option + 1] = {};
  const auto once = [&](int code) {
    // The three ways of giving a wavelength are one option, and the two of merging.
    int as = code == energy_option || code == voltage_option ? wavelength_option : code;
    if (code == merge_friedel_option) as = merge_option;
    if (code == fwhm_option) as = caglioti_option;
    if (seen[as]) {
      const char* other = as == wavelength_option ? "another wavelength option"
                          : as == caglioti_option ? "another width option"
                                                  : "--merge-friedel";
      throw misuse{"option '" + option_name(code) + "' given twice, or with " + other};
    }
    seen[as] = true;
  };
  optind = 0;  // a fresh scan, as the C library's reset
  // Silences getopt's own messages; they are worded below and leave through the caller's error
  // stream.
  opterr = 0;
  while (true) {
    // A negative number is a word, not an option.
    if (optind >= 1 && optind < argc) {
      const char* a = argv[std::size_t(optind)];
      // Covers "-5" and "-.5". getopt_long would take the digit for an unknown option, so such a
      // word is gathered and optind moved on by hand.
      if (a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) != 0 || a[1] == '.')) {
        p.words.emplace_back(a);
        ++optind;
        continue;
      }
    }
    // Where this call starts looking; an optind of 0 means a fresh scan, which starts at 1.
    const int before = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
    // -1 has three causes: the arguments are used up, "--" was passed, or a word is next.
    if (code == -1) {
      if (optind >= argc) break;
      // The comparison with `before` proves that this call passed the "--". In `--svg -- pattern`
      // the "--" is the file's name: the next call starts at 3 and stops there, entry 2 is "--",
      // but 2 < 3, so "pattern" is an ordinary word and options may still follow.
      if (std::strcmp(argv[std::size_t(optind - 1)], "--") == 0 && optind - 1 >= before) {
        for (int i = optind; i < argc; ++i) p.words.emplace_back(argv[std::size_t(i)]);
        break;
      }
      // A word; options may follow it.
      p.words.emplace_back(argv[std::size_t(optind)]);
      ++optind;
      continue;
    }
    const std::string value = optarg != nullptr ? optarg : "";
    switch (code) {
      case help_option: p.help = true; break;
      case version_option: p.version = true; break;
      case four_index_option: p.opt.four = true; break;
      case directions_option: p.opt.directions = true; break;
      case merge_friedel_option:
        once(code);
        p.opt.merged = latcalc::merge::friedel;
        break;
      case merge_option:
        once(code);
        if (value == "friedel") {
          p.opt.merged = latcalc::merge::friedel;
        } else if (value == "laue") {
          p.opt.merged = latcalc::merge::laue;
        } else {
          throw misuse{"--merge '" + value + "' is neither friedel nor laue"};
        }
        break;
      case space_group_option:
        once(code);
        p.opt.group = value;
        break;
      case wavelength_option:
      case energy_option:
      case voltage_option:
        once(code);
        p.opt.wavelength = wavelength_value(code, value);
        // Kept only where the text names a line; a wavelength given as a number has no anode and
        // so no doublet.
        if (code == wavelength_option && wavelength(value)) p.opt.line_name = value;
        break;
      case cif_option:
        once(code);
        p.opt.cif = value;
        break;
      case radiation_option: {
        once(code);
        const auto r = radiation_named(value);
        if (!r) throw misuse{"--radiation '" + value + "' is none of xray, electron, neutron"};
        p.opt.radiation = *r;
        break;
      }
      case two_theta_option: {
        once(code);
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos) throw misuse{"--two-theta '" + value + "' is not LO:HI"};
        const double lo = number_of(value.substr(0, colon), "2 theta");
        const double hi = number_of(value.substr(colon + 1), "2 theta");
        if (!(lo >= 0 && lo < hi && hi <= 180)) {
          throw misuse{"--two-theta '" + value + "': the range must lie within 0 to 180 degrees, LO below HI"};
        }
        p.opt.two_theta = std::pair(lo, hi);
        break;
      }
      case doublet_option: p.opt.doublet = true; break;
      case monochromator_option:
        once(code);
        p.opt.monochromator = number_of(value, "the monochromator's 2 theta");
        if (!(p.opt.monochromator >= 0 && p.opt.monochromator < 180)) {
          throw misuse{"--monochromator '" + value + "' is not from 0 to 180 degrees"};
        }
        break;
      case svg_option:
        once(code);
        p.opt.svg = value;
        break;
      case step_option:
        once(code);
        p.opt.step = number_of(value, "the step");
        if (p.opt.shape_option.empty()) p.opt.shape_option = option_name(code);
        if (!(p.opt.step > 0)) throw misuse{"--step '" + value + "' is not positive"};
        break;
      case fwhm_option:
        once(code);
        p.opt.shape.fwhm = number_of(value, "the width");
        if (p.opt.shape_option.empty()) p.opt.shape_option = option_name(code);
        if (!(p.opt.shape.fwhm > 0)) throw misuse{"--fwhm '" + value + "' is not positive"};
        break;
      case caglioti_option: {
        once(code);
        double uvw[3] = {};
        std::size_t from = 0;
        for (int i = 0; i < 3; ++i) {
          const std::size_t comma = value.find(',', from);
          // The first two values must be followed by a comma and the third must not. "1,2" fails
          // at i = 1 and "1,2,3,4" at i = 2.
          if ((i < 2) != (comma != std::string::npos)) throw misuse{"--caglioti '" + value + "' is not U,V,W"};
          uvw[i] = number_of(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from),
                             "a Caglioti parameter");
          from = comma + 1;
        }
        p.opt.shape.u = uvw[0], p.opt.shape.v = uvw[1], p.opt.shape.w = uvw[2];
        if (p.opt.shape_option.empty()) p.opt.shape_option = option_name(code);
        break;
      }
      case tolerance_option:
        once(code);
        p.opt.tolerance = number_of(value, "the tolerance");
        if (!(*p.opt.tolerance >= 0)) throw misuse{"--tolerance '" + value + "' is negative"};
        break;
      case camera_length_option:
        once(code);
        p.opt.camera_length = number_of(value, "the camera length");
        if (!(p.opt.camera_length > 0)) throw misuse{"--camera-length '" + value + "' is not positive"};
        break;
      case camera_constant_option:
        once(code);
        p.opt.camera_constant = number_of(value, "the camera constant");
        if (!(*p.opt.camera_constant > 0)) throw misuse{"--camera-constant '" + value + "' is not positive"};
        break;
      case ratio_option: p.opt.ratio = true; break;
      case double_diffraction_option: p.opt.double_diffraction = true; break;
      case angle_tolerance_option:
        once(code);
        p.opt.angle_tolerance = number_of(value, "the angle's tolerance");
        if (!(p.opt.angle_tolerance >= 0)) throw misuse{"--angle-tolerance '" + value + "' is negative"};
        break;
      case max_index_option: {
        once(code);
        const index_entry n = index_entry_of(value);
        // Values too long for an int64 arrive saturated and so fail this test instead of wrapping
        // into the range.
        if (!n.integer || n.value < 1 || n.value > 64) throw misuse{"--max-index '" + value + "' is not 1 to 64"};
        p.opt.max_index = int(n.value);
        break;
      }
      case fit_camera_constant_option: p.opt.fit_camera_constant = true; break;
      case view_option:
      case up_option:
      case zone_option:
      case x_along_option: {
        // --zone may be repeated, each adding a trace; the other three are given once.
        if (code != zone_option) once(code);
        indices t{};
        std::int32_t* x[3] = {&t.h, &t.k, &t.l};
        std::size_t from = 0;
        for (int i = 0; i < 3; ++i) {
          const std::size_t comma = value.find(',', from);
          if ((i < 2) != (comma != std::string::npos))
            throw misuse{option_name(code) + " '" + value + "' is not U,V,W"};
          const index_entry e =
              index_entry_of(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
          // Tested on the 64-bit value, before it is narrowed to an index.
          if (!e.integer || e.value < index_min || e.value > index_max) {
            throw misuse{option_name(code) + " '" + value + "' is not three integer indices"};
          }
          *x[i] = std::int32_t(e.value);
          from = comma + 1;
        }
        // Only a zone is refused here. A view of 0 0 0 is found by stereogram, which has its own
        // message for it.
        if (code == zone_option && t.h == 0 && t.k == 0 && t.l == 0) {
          throw misuse{"--zone '" + value + "' is no direction"};
        }
        if (code == zone_option) {
          p.opt.zones.push_back(t);
        } else if (code == x_along_option) {
          p.opt.x_along = t;
        } else {
          (code == view_option ? p.opt.view : p.opt.up) = t;
        }
        break;
      }
      case eta_option:
        once(code);
        p.opt.shape.eta = number_of(value, "eta");
        if (p.opt.shape_option.empty()) p.opt.shape_option = option_name(code);
        if (!(p.opt.shape.eta >= 0 && p.opt.shape.eta <= 1)) throw misuse{"--eta '" + value + "' is not from 0 to 1"};
        break;
      case d_min_option: {
        once(code);
        const auto d = checked_resolution(number_of(value, "d_min"));
        if (!d) throw misuse{"--d-min '" + value + "': " + describe(d.error())};
        p.opt.d_min = *d;
        break;
      }
      case centring_option:
        once(code);
        // The size is tested first, so that value[0] exists and a word such as "PA" is refused.
        if (value.size() != 1 || std::string_view("PABCIFR").find(value[0]) == std::string_view::npos) {
          throw misuse{"the centring '" + value + "' is none of P, A, B, C, I, F, R"};
        }
        p.opt.lattice = centring(value[0]);
        break;
      case digits_option: {
        once(code);
        const index_entry n = index_entry_of(value);
        if (!n.integer || n.value < 1 || n.value > 17) throw misuse{"the digits '" + value + "' are not 1 to 17"};
        p.opt.digits = int(n.value);
        break;
      }
      case ':': throw misuse{"option '" + option_name(optopt) + "' requires an argument"};
      default: {
        // An unknown letter; a long option given an argument it does not
        // take; or an unknown or ambiguous long option.
        if (optopt != 0 && optopt != help_option && optopt < 256) {
          std::string why = "invalid option -- '";
          why.push_back(char(optopt));
          throw misuse{why + "'"};
        }
        if (optopt != 0) throw misuse{"option '" + option_name(optopt) + "' doesn't allow an argument"};
        const std::string given = argv[std::size_t(optind - 1)];
        // Drops "=value", so that the name alone is matched and shown.
        const std::string name = given.substr(0, given.find('='));
        std::string candidates;
        for (const option& o : long_options) {
          // rfind with position 0 tests for a prefix; substr(2) skips the two dashes.
          if (o.name != nullptr && std::string_view(o.name).rfind(name.substr(2), 0) == 0) {
            candidates.append(" '--").append(o.name).append("'");
          }
        }
        // Each candidate adds one space and option names hold none, so the spaces count the
        // candidates. "--camera", for instance, finds two.
        if (std::count(candidates.begin(), candidates.end(), ' ') > 1) {
          std::string why = "option '" + name;
          why.append("' is ambiguous; possibilities:").append(candidates);
          throw misuse{why};
        }
        throw misuse{"unrecognized option '" + name + "'"};
      }
    }
  }
  return p;
}

// --- The command --------------------------------------------------------------

command parsed(const parsed_options& p) {
  command c;
  c.opt = p.opt;
  const std::vector<std::string>& words = p.words;
  if (words.empty()) throw misuse{"no question"};
  const question_entry* q = question_named(words[0]);
  if (q == nullptr) throw misuse{"unknown question '" + words[0] + "'"};
  c.q = q;
  c.how = computation_of(q->name);
  // The first word not yet used. With --cif it stays at 1, as no system or parameters are given.
  std::size_t next = 1;
  const bool is_list = q->more == needs::resolution;
  const bool is_pattern = words[0] == "pattern" || words[0] == "profile";
  const auto applies = [&](bool to, const char* option) {
    if (!to) throw misuse{std::string(option) + " does not apply to '" + words[0] + "'"};
  };
  if (q->of_a_structure && !c.opt.cif) throw misuse{"'" + words[0] + "' needs a crystal structure: --cif FILE"};
  if (c.opt.cif) applies(q->of_a_cell, "--cif");
  if (c.opt.cif && c.opt.group) throw misuse{"--space-group with --cif: the structure has its own"};
  if (c.opt.radiation != latcalc::radiation::xray || c.opt.monochromator != 0) {
    applies(is_pattern || words[0] == "structure-factors",
            c.opt.monochromator != 0 ? "--monochromator" : "--radiation");
  }
  if (c.opt.two_theta) {
    applies(is_list || is_pattern, "--two-theta");
    if (!c.opt.wavelength) throw misuse{"--two-theta needs a wavelength: --wavelength, --energy or --voltage"};
    if (c.opt.d_min) throw misuse{"--two-theta stands for --d-min: give one of them"};
  }
  if (c.opt.doublet) {
    applies(is_pattern, "--doublet");
    // Lets pattern_of dereference both the name and its doublet.
    if (!c.opt.line_name || !alpha_doublet(*c.opt.line_name)) {
      throw misuse{"--doublet needs an anode's line by name (-w CuKa1, say)"};
    }
  }
  if (c.opt.svg) applies(is_pattern || words[0] == "zone-pattern" || words[0] == "stereogram", "--svg");
  // A pattern's table has no line shapes; only its picture draws a profile, so the shape options
  // need --svg there.
  if (!c.opt.shape_option.empty()) {
    applies(words[0] == "profile" || (words[0] == "pattern" && c.opt.svg), c.opt.shape_option.c_str());
  }
  if (c.opt.cif) {
    // Read after the checks above, so those mistakes are reported without opening the file.
    const auto st = structure::from_cif(*c.opt.cif);
    if (!st) throw unreadable{describe(st.error())};
    c.crystal = *st;
    // The cell and group are copied out of the structure, so questions of a cell work the same
    // whether the cell was typed or read.
    c.the_cell = st->unit_cell();
    c.group = st->group();
    if (c.opt.four && c.the_cell->system() != latcalc::hexagonal)
      throw misuse{"four indices belong to hexagonal cells"};
  }
  // Tests the option and not c.group, which a CIF fills for any question of a cell.
  if (c.opt.group && !is_list && !q->measured && !q->zone && words[0] != "angle-table") {
    throw misuse{"--space-group does not apply to '" + words[0] + "'"};
  }
  const bool spots = words[0] == "index-spots";
  if (c.opt.camera_length != 0 || c.opt.double_diffraction) {
    applies(c.opt.camera_length != 0 ? q->zone : words[0] == "zone-pattern",
            c.opt.camera_length != 0 ? "--camera-length" : "--double-diffraction");
  }
  const bool rings = words[0] == "index-rings";
  const bool stereo = words[0] == "stereogram";
  if (c.opt.camera_constant) applies(spots || rings, "--camera-constant");
  if (c.opt.ratio || c.opt.angle_tolerance != 1) applies(spots, c.opt.ratio ? "--ratio" : "--angle-tolerance");
  if (c.opt.max_index) applies(spots || stereo || words[0] == "angle-table", "--max-index");
  if (c.opt.fit_camera_constant) applies(rings, "--fit-camera-constant");
  if (c.opt.view || c.opt.up) applies(stereo, c.opt.view ? "--view" : "--up");
  if (!c.opt.zones.empty()) applies(stereo && c.opt.svg, "--zone");
  if (c.opt.x_along) applies(words[0] == "zone-pattern", "--x-along");
  if (c.opt.fit_camera_constant && c.opt.camera_constant) {
    throw misuse{"--fit-camera-constant finds the constant that --camera-constant would give"};
  }
  if (c.opt.camera_constant && c.opt.ratio) throw misuse{"--ratio measures no scale: not with --camera-constant"};
  if (c.opt.tolerance) applies(q->measured, "--tolerance");
  if (c.opt.merged != latcalc::merge::none && words[0] != "reflections") {
    throw misuse{"merging does not apply to '" + words[0] + "'"};
  }
  const auto group_named = [](const std::string& name) {
    const auto g = space_group::named(name);
    if (!g) throw misuse{describe(g.error())};
    return *g;
  };
  if (c.opt.group) c.group = group_named(*c.opt.group);
  // Tests c.group, so that the group of a CIF will do as well.
  if (c.opt.merged == latcalc::merge::laue && !c.group) {
    throw misuse{"--merge=laue needs a space group (--space-group)"};
  }
  if (c.group && c.opt.lattice && char(*c.opt.lattice) != c.group->centring()) {
    throw misuse{std::string("the centring ") + char(*c.opt.lattice) + " is not that of the space group " +
                 c.group->hm() + " (" + c.group->centring() + ")"};
  }
  if (q->more == needs::space_group) {
    if (words.size() < 2) throw misuse{"'" + words[0] + "' needs a space group: a number or a symbol"};
    std::string name;
    // The symbol may come as one argument or several: the words P, 1, 21/c and 1 are joined to "P
    // 1 21/c 1".
    for (std::size_t i = 1; i < words.size(); ++i) name.append(i > 1 ? " " : "").append(words[i]);
    c.group = group_named(name);
    // Returns at once, as all the words are used up and no cell or indices follow.
    return c;
  }
  if (q->of_a_cell && c.crystal) {
    // The structure's cell stands for SYSTEM PARAMETER...
  } else if (q->of_a_cell) {
    if (words.size() < 2) throw misuse{"no crystal system for '" + words[0] + "'"};
    const system_entry* s = system_named(words[1]);
    if (s == nullptr) throw misuse{"unknown crystal system '" + words[1] + "'"};
    // The 2 stands for the question and the system. For `spacing hexagonal 4.9134 5.4052 1 0 1` at
    // least 4 words are needed, next becomes 4, and the remaining three are the indices.
    if (words.size() < 2 + std::size_t(s->parameters)) {
      const std::size_t given = words.size() - 2;
      throw misuse{"'" + std::string(s->name) + "' takes " + std::to_string(s->parameters) +
                   (s->parameters == 1 ? " parameter: " : " parameters: ") + std::string(s->named) + "; " +
                   std::to_string(given) + (given == 1 ? " was given" : " were given")};
    }
    double parameter[6] = {};
    for (int i = 0; i < s->parameters; ++i) {
      parameter[i] = number_of(words[2 + std::size_t(i)], "a cell parameter");
    }
    next = 2 + std::size_t(s->parameters);
    const auto made = cell_of(s->code, parameter);
    // Not a misuse: the words were well formed but describe no possible cell, and run_command
    // answers that with another status.
    if (!made) throw made.error();
    c.the_cell = *made;
    if (c.opt.four && s->code != latcalc::hexagonal) throw misuse{"four indices belong to hexagonal cells"};
    if (c.opt.lattice == centring::R && s->code != latcalc::hexagonal) {
      throw misuse{"the centring R belongs to hexagonal axes: a cell in rhombohedral axes is primitive (P)"};
    }
  } else if (c.opt.four && !q->four_index) {
    throw misuse{"--four-index does not apply to '" + words[0] + "'"};
  }
  if (c.opt.directions && !q->turns && words[0] != "stereogram") {
    throw misuse{"--directions does not apply to '" + words[0] + "'"};
  }
  if (q->more == needs::wavelength && !c.opt.wavelength) {
    throw misuse{words[0] + " needs a wavelength: --wavelength, --energy or --voltage"};
  }
  if (is_list && !c.opt.d_min && !c.opt.two_theta) throw misuse{"'" + words[0] + "' needs --d-min"};
  if (q->zone) {
    const int width = c.opt.four ? 4 : 3;
    // Exactly one axis is read, from the arguments alone; standard input is not used for it.
    if (words.size() != next + std::size_t(width)) {
      throw misuse{"'" + words[0] + "' reads one zone axis of " + std::to_string(width) + " indices after the cell"};
    }
    index_entry e[4];
    for (int i = 0; i < width; ++i) {
      e[i] = index_entry_of(words[next + std::size_t(i)]);
      if (!e[i].integer) throw misuse{"'" + words[next + std::size_t(i)] + "' is not an integer index"};
    }
    if (width == 4) {
      const auto three =
          direction_from_four({index_of(e[0].value), index_of(e[1].value), index_of(e[2].value), index_of(e[3].value)});
      if (!three) throw misuse{std::string("the zone axis: ") + describe(three.error(), question::zone_angle)};
      c.zone = *three;
    } else {
      c.zone = {index_of(e[0].value), index_of(e[1].value), index_of(e[2].value)};
    }
    // Checked on the final triple, so that both notations are held to the same range.
    if (!in_index_range(c.zone)) throw misuse{std::string("the zone axis: ") + describe(index_error::out_of_range)};
    return c;
  }
  if (q->measured) {
    if (next == words.size()) throw misuse{"'" + words[0] + "' needs measured values after the cell"};
    for (std::size_t i = next; i < words.size(); ++i) c.measured.push_back(number_of(words[i], "a measured value"));
    return c;
  }
  if (q->triples == 0 && next < words.size()) throw misuse{"'" + words[0] + "' takes no indices"};
  c.indices_given.assign(words.begin() + std::ptrdiff_t(next), words.end());
  if (!c.indices_given.empty()) {
    const std::size_t row = std::size_t(row_width(c));
    // Only whole rows are accepted, before anything is answered: at 3 to a row, 6 indices are two
    // rows and 5 are refused.
    if (c.indices_given.size() % row != 0) {
      throw misuse{"the indices come " + std::to_string(row) + " to a row; " + std::to_string(c.indices_given.size()) +
                   " were given"};
    }
    // All index arguments are checked at once, so a bad one is a usage error with no output. On
    // standard input a bad entry is found only when its row is reached, and costs that row alone.
    const auto bad = std::find_if(c.indices_given.begin(), c.indices_given.end(),
                                  [](const std::string& w) { return !index_entry_of(w).integer; });
    if (bad != c.indices_given.end()) throw misuse{"'" + *bad + "' is not an integer index"};
  }
  return c;
}

// White space as the C locale's isspace has it, without its call.
constexpr bool is_blank(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// Where the rows' entries come from: the arguments, or standard input one
// word at a time.
class entries {
 public:
  entries(const std::vector<std::string>& given, Input& in) : given_(given), in_(in) {}
  // The next entry, or none at the end.
  std::optional<index_entry> next() {
    // An empty list of arguments is what selects standard input.
    if (!given_.empty()) {
      if (at_ == given_.size()) return std::nullopt;
      return index_entry_of(given_[at_++]);
    }
    // A newline is a blank like any other, so rows are told by their count of entries, not by
    // lines: "1 0" and "0" on two lines make one triple.
    int ch = in_.peek();
    while (ch != -1 && is_blank(ch)) in_.take(), ch = in_.peek();
    if (ch == -1) return std::nullopt;
    index_parser p;
    // Stops at the blank after the word without taking it. The last entry of a row thus ends at
    // its newline, and the row can be answered before the next line is typed.
    for (; ch != -1 && !is_blank(ch); ch = in_.peek()) {
      p.take(char(ch));
      in_.take();
    }
    return p.done();
  }
  // The errno of a read of standard input that failed, 0 where none did.
  int read_errno() const { return given_.empty() ? in_.read_errno() : 0; }

 private:
  const std::vector<std::string>& given_;
  std::size_t at_ = 0;
  Input& in_;
};

// The row as it was typed, in parentheses for a plane and brackets for a direction, with "..."
// after an entry that was cut.
std::string shown(const index_entry* e, int width, kind is) {
  std::string text = is == kind::plane ? "(" : "[";
  for (int i = 0; i < width; ++i) text.append(i ? " " : "").append(e[i].text).append(e[i].cut ? "..." : "");
  return text + (is == kind::plane ? ")" : "]");
}

// One row: its entries read as the question's triples and answered.
void answer_row(const command& c, const index_entry* e, std::size_t number, bool from_input, answering& a) {
  const auto named = [&](std::string_view why) {
    // The row's number is given only for standard input.
    return (from_input ? "row " + std::to_string(number) + ": " : std::string()) + std::string(why);
  };
  for (int i = 0; i < row_width(c); ++i) {
    if (!e[i].integer) return a.no_answer(named(quoted(e[i]) + " is not an integer index"));
  }
  indices t[2] = {};
  // Holds the first fault; later triples are still read to keep `at` in step, but do not replace
  // it.
  index_error fault = index_error::none;
  question asked = c.q->asked;
  int at = 0;
  for (int i = 0; i < c.q->triples; ++i) {
    const triple_role& r = c.q->reads[i];
    const int width = width_of(c, r);
    const kind is = kind_of(c, r);
    if (width == 4) {
      const four_indices f{index_of(e[at].value), index_of(e[at + 1].value), index_of(e[at + 2].value),
                           index_of(e[at + 3].value)};
      const auto three = is == kind::plane ? plane_from_four(f) : direction_from_four(f);
      if (!three && fault == index_error::none) {
        fault = three.error();
        // describe words an error by the question asked. A wrong third index of a direction is put
        // as one of zone-angle, whose triples are directions, as parsed does for a zone axis.
        if (fault == index_error::third_index && is == kind::direction) asked = question::zone_angle;
      }
      t[i] = three.value_or(indices{});
    } else {
      t[i] = {index_of(e[at].value), index_of(e[at + 1].value), index_of(e[at + 2].value)};
      if (!in_index_range(t[i]) && fault == index_error::none) fault = index_error::out_of_range;
    }
    at += width;
  }
  // The computation is skipped after a fault, when t may hold zeros in place of a refused triple.
  const row_result answer = fault != index_error::none ? row_result(fault) : c.how->row(c, t);
  if (!answer) {
    const index_error why = answer.error();
    // For these errors the message quotes the indices themselves; the others are described without
    // them.
    const bool names_the_row = why == index_error::out_of_range || why == index_error::third_index ||
                               why == index_error::parallel || why == index_error::unreachable ||
                               why == index_error::not_obverse || why == index_error::underflow;
    if (!names_the_row) return a.no_answer(named(describe(why, asked)));
    // The row as given, formed for its message alone.
    std::string given;
    for (int i = 0, from = 0; i < c.q->triples; ++i) {
      const triple_role& r = c.q->reads[i];
      given.append(i ? " and " : "").append(shown(e + from, width_of(c, r), kind_of(c, r)));
      from += width_of(c, r);
    }
    return a.no_answer(named(given + ": " + describe(why, asked)));
  }
  // Writes the triples as they were understood, not as typed: "+1" comes out as 1.
  for (int i = 0; i < c.q->triples; ++i) write_triple(c, c.q->reads[i], t[i], a);
  switch (answer->is) {
    case row_answer::form::number:
      a.field(answer->x);
      for (int i = 1; i < answer->numbers; ++i) a.field(answer->more[i - 1]);
      break;
    case row_answer::form::word: a.field(answer->word); break;
    case row_answer::form::triple: write_triple(c, c.q->writes, answer->t, a); break;
  }
  a.end_line();
}

void answer_rows(const command& c, Input& in, answering& a) {
  // Written before any row is read, so an empty input still gives the header and counts as
  // answered.
  header(c, a);
  entries source(c.indices_given, in);
  const bool from_input = c.indices_given.empty();
  const int width = row_width(c);
  index_entry row[8];
  std::size_t row_number = 0;
  while (true) {
    int n = 0;
    for (; n < width; ++n) {
      auto e = source.next();
      if (!e) break;
      row[n] = std::move(*e);
    }
    // Must come before the test for n == 0, because a failed read looks like the end of input and
    // would pass for success.
    if (const int error = source.read_errno(); error != 0) {
      return a.no_answer(std::string("error reading standard input: ") + std::strerror(error));
    }
    if (n == 0) return;
    ++row_number;
    // Arises only on standard input; parsed has already refused arguments that do not fill their
    // rows.
    if (n < width) {
      return a.no_answer("row " + std::to_string(row_number) + ": the input ended within the row: " +
                         std::to_string(width) + " indices to a row, " + std::to_string(n) + " given");
    }
    answer_row(c, row, row_number, from_input, a);
  }
}

}  // namespace

// Runs one command line from its words to its exit status, and is where every error thrown above
// becomes a message and a status. Failures of single rows or values do not come here as
// exceptions; they are collected in the status of `answering`.
int run_command(const std::vector<std::string>& args, Input& in, Output& out, Output& err) {
  try {
    const parsed_options p = options_of(args);
    // Asked before parsed runs, so --help needs no question. An error in an option still comes
    // first, as options_of has thrown by then.
    if (p.help) {
      out.put(help_text());
      out.deliver();
      return answered;
    }
    if (p.version) {
      out.put(std::string("latcalc ") + LATCALC_VERSION + "\n");
      out.deliver();
      return answered;
    }
    const command c = parsed(p);
    answering a(c, out, err);
    // The same count decides between `whole` and `row`, so standard input is left unread for a
    // question without triples.
    if (c.q->triples == 0) {
      c.how->whole(c, a);
    } else {
      answer_rows(c, in, a);
    }
    // Sends on what the output still holds before the status is returned.
    out.deliver();
    return a.status;
  } catch (const misuse& m) {
    out.deliver();
    err.put_line("latcalc: " + printable(m.why));
    err.put_line("Try 'latcalc --help' for more information.");
    return misused;
  } catch (const unreadable& u) {
    err.put_line("latcalc: " + printable(u.why));
    return unanswered;
  } catch (const cell_defect& d) {
    err.put_line(std::string("latcalc: no such cell: ") + describe(d) + ".");
    return unanswered;
  } catch (const output_failed&) {
    return unanswered;  // the caller names the error of the output
  }
}

}  // namespace latcalc
