// SPDX-License-Identifier: MIT
// The command line: QUESTION [SYSTEM PARAMETER...] [INDEX...], with GNU
// options, answered in tab-separated lines under a header line.
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "console.h"
#include "notation.h"
#include "radiation.h"
#include "version.h"

namespace latcalc {
namespace {

constexpr std::string_view help_text =
    "Usage: latcalc\n"
    "  or:  latcalc [OPTION]... QUESTION SYSTEM PARAMETER... [INDEX...]\n"
    "  or:  latcalc [OPTION]... CONVERSION [INDEX...]\n"
    "With no argument, the dialogue: spacings of lattice planes and angles between planes and zones.\n"
    "With arguments, one question for scripts, answered in tab-separated lines under a header line;\n"
    "index triples (or pairs of them) come after the parameters, or else from standard input.\n"
    "\n"
    "Questions of a cell:\n"
    "  spacing         the spacing d of planes (h k l), Angstroms\n"
    "  d-star-sq       1/d^2 of planes (h k l), inverse square Angstroms\n"
    "  two-theta       the Bragg angle 2 theta of planes (h k l), degrees (needs a wavelength)\n"
    "  plane-angle     the angle between planes (h1 k1 l1) and (h2 k2 l2), degrees\n"
    "  zone-angle      the angle between zone axes [u1 v1 w1] and [u2 v2 w2], degrees\n"
    "  reflections     every (h k l) with d >= --d-min, in decreasing d\n"
    "  lines           the lines of a powder pattern down to --d-min\n"
    "  reciprocal      the reciprocal cell\n"
    "  metric          the direct and reciprocal metric tensors\n"
    "  to-hexagonal    the hexagonal cell of a rhombohedral one (obverse)\n"
    "Systems and their parameters (edges in Angstroms, angles in degrees):\n"
    "  cubic a, tetragonal a c, orthorhombic a b c, hexagonal a c, rhombohedral a alpha,\n"
    "  monoclinic a b c beta (unique axis b), triclinic a b c alpha beta gamma\n"
    "Conversions of indices, with no cell:\n"
    "  zone-axis       the zone axis of planes (h1 k1 l1) and (h2 k2 l2)\n"
    "  zone-plane      the plane of zone axes [u1 v1 w1] and [u2 v2 w2]\n"
    "  in-zone         whether the plane (h k l) lies in the zone [u v w]\n"
    "  to-four         hexagonal (h k l) to (h k i l); with --directions [U V W] to [u v t w]\n"
    "  from-four       hexagonal (h k i l) to (h k l); with --directions [u v t w] to [U V W]\n"
    "  to-hexagonal-axes      rhombohedral (h k l) to hexagonal axes, obverse (or --directions)\n"
    "  to-rhombohedral-axes   hexagonal axes, obverse, to rhombohedral (or --directions)\n"
    "\n"
    "Options:\n"
    "      --four-index       indices of a hexagonal cell's questions in four-index notation\n"
    "      --directions       the conversions' indices are directions, not planes\n"
    "  -w, --wavelength=L     the wavelength, Angstroms, or an X-ray line: CuKa1, MoKa1\n"
    "      --energy=KEV       the wavelength of X-rays of this energy\n"
    "      --voltage=KV       the wavelength of electrons accelerated through this voltage\n"
    "      --d-min=D          the resolution of a list, Angstroms\n"
    "      --centring=X       the centring of a list: P (default), A, B, C, I, F, R (hexagonal axes)\n"
    "      --merge-friedel    one of each Friedel pair in a list of reflections\n"
    "      --digits=N         significant digits of the answers, 1 to 17 (6 by default)\n"
    "  -h, --help             this help, then exit\n"
    "      --version          the version, then exit\n"
    "\n"
    "Exit status: 0 when every question was answered, 1 when one had no answer, 2 for a usage error.\n"
    "Examples:\n"
    "  latcalc spacing hexagonal 4.9134 5.4052 1 0 1\n"
    "  latcalc -w CuKa1 two-theta cubic 5.4309 1 1 1 2 2 0\n"
    "  printf '1 0 0\\n1 1 0\\n' | latcalc --digits 17 spacing cubic 4\n";

// Why a command cannot run: a usage error.
struct misuse {
  std::string why;
};

struct options {
  bool four = false;
  bool directions = false;
  std::optional<double> wavelength;
  std::optional<double> d_min;
  centring lattice = centring::P;
  bool merge_friedel = false;
  int digits = 6;
};

struct system_entry {
  std::string_view name;
  // cppcheck-suppress unusedStructMember ; read through find_if
  char code;
  // cppcheck-suppress unusedStructMember ; read through find_if
  int parameters;
  // cppcheck-suppress unusedStructMember ; read through find_if
  std::string_view named;
};
constexpr system_entry systems[] = {{"cubic", latcalc::cubic, 1, "a"},
                                    {"tetragonal", latcalc::tetragonal, 2, "a c"},
                                    {"orthorhombic", latcalc::orthorhombic, 3, "a b c"},
                                    {"hexagonal", latcalc::hexagonal, 2, "a c"},
                                    {"rhombohedral", latcalc::rhombohedral, 2, "a alpha"},
                                    {"monoclinic", latcalc::monoclinic, 4, "a b c beta"},
                                    {"triclinic", latcalc::triclinic, 6, "a b c alpha beta gamma"}};

enum class asked {
  spacing,
  d_star_sq,
  two_theta,
  plane_angle,
  zone_angle,
  reflections,
  lines,
  reciprocal,
  metric,
  to_hexagonal,
  zone_axis,
  zone_plane,
  in_zone,
  to_four,
  from_four,
  to_hexagonal_axes,
  to_rhombohedral_axes,
};
struct question_entry {
  std::string_view name;
  asked what;
  bool of_a_cell;
  int triples;  // a row of the question's indices: 0, 1 or 2 triples
};
constexpr question_entry questions[] = {
    {"spacing", asked::spacing, true, 1},
    {"d-star-sq", asked::d_star_sq, true, 1},
    {"two-theta", asked::two_theta, true, 1},
    {"plane-angle", asked::plane_angle, true, 2},
    {"zone-angle", asked::zone_angle, true, 2},
    {"reflections", asked::reflections, true, 0},
    {"lines", asked::lines, true, 0},
    {"reciprocal", asked::reciprocal, true, 0},
    {"metric", asked::metric, true, 0},
    {"to-hexagonal", asked::to_hexagonal, true, 0},
    {"zone-axis", asked::zone_axis, false, 2},
    {"zone-plane", asked::zone_plane, false, 2},
    {"in-zone", asked::in_zone, false, 2},
    {"to-four", asked::to_four, false, 1},
    {"from-four", asked::from_four, false, 1},
    {"to-hexagonal-axes", asked::to_hexagonal_axes, false, 1},
    {"to-rhombohedral-axes", asked::to_rhombohedral_axes, false, 1},
};

double number_of(const std::string& text, std::string_view what) {
  char* end = nullptr;
  errno = 0;
  const double x = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') throw misuse{"'" + text + "' is not a number (" + std::string(what) + ")"};
  return x;
}

// An index: a decimal integer; beyond the index range it has no answer, but
// its row is still read.
std::int64_t index_of(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long x = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') throw misuse{"'" + text + "' is not an integer index"};
  return errno == ERANGE ? (x < 0 ? INT64_MIN : INT64_MAX) : x;
}

std::string value_of(const std::vector<std::string>& args, std::size_t& i, std::string_view option,
                     const std::string& attached) {
  if (!attached.empty()) return attached;
  if (i + 1 >= args.size()) throw misuse{"option '" + std::string(option) + "' requires an argument"};
  return args[++i];
}

std::string formatted(double x, int digits) {
  char text[64];
  (void)std::snprintf(text, sizeof text, "%.*g", digits, x);  // at most 24 bytes
  return text;
}

struct command {
  options opt;
  const question_entry* question = nullptr;
  std::optional<cell> the_cell;
  std::vector<std::string> indices_given;  // the index arguments, as typed
};

// What the arguments say, or a usage error.
command parsed(const std::vector<std::string>& args, bool& help, bool& version) {
  command c;
  std::vector<std::string> words;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A negative number is an index or a parameter, not an option.
    const bool numeric =
        a.size() > 1 && a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) != 0 || a[1] == '.');
    if (options_end || a.size() < 2 || a[0] != '-' || numeric) {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    std::string name = a;
    std::string attached;
    if (a.rfind("--", 0) == 0) {
      if (const auto eq = a.find('='); eq != std::string::npos) name = a.substr(0, eq), attached = a.substr(eq + 1);
    } else if (a.size() > 2) {
      name = a.substr(0, 2), attached = a.substr(2);
    }
    if (name == "-h" || name == "--help") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "--four-index") {
      c.opt.four = true;
    } else if (name == "--directions") {
      c.opt.directions = true;
    } else if (name == "--merge-friedel") {
      c.opt.merge_friedel = true;
    } else if (name == "-w" || name == "--wavelength") {
      const std::string v = value_of(args, i, name, attached);
      const auto line = wavelength(v);
      c.opt.wavelength = line ? *line : number_of(v, "the wavelength");
    } else if (name == "--energy") {
      const auto lambda = xray_wavelength(number_of(value_of(args, i, name, attached), "the energy"));
      if (!lambda) throw misuse{describe(lambda.error())};
      c.opt.wavelength = *lambda;
    } else if (name == "--voltage") {
      const auto lambda = electron_wavelength(number_of(value_of(args, i, name, attached), "the voltage"));
      if (!lambda) throw misuse{describe(lambda.error())};
      c.opt.wavelength = *lambda;
    } else if (name == "--d-min") {
      c.opt.d_min = number_of(value_of(args, i, name, attached), "d_min");
    } else if (name == "--centring") {
      const std::string v = value_of(args, i, name, attached);
      if (v.size() != 1 || std::string_view("PABCIFR").find(v[0]) == std::string_view::npos)
        throw misuse{"the centring '" + v + "' is none of P, A, B, C, I, F, R"};
      c.opt.lattice = centring(v[0]);
    } else if (name == "--digits") {
      const std::string v = value_of(args, i, name, attached);
      const double n = number_of(v, "the digits");
      if (!(n >= 1 && n <= 17 && n == std::floor(n))) throw misuse{"the digits '" + v + "' are not 1 to 17"};
      c.opt.digits = int(n);
    } else {
      throw misuse{"unrecognized option '" + a + "'"};
    }
  }
  if (help || version) return c;
  if (words.empty()) throw misuse{"no question"};
  const auto* q = std::find_if(std::begin(questions), std::end(questions),
                               [&](const question_entry& e) { return e.name == words[0]; });
  if (q == std::end(questions)) throw misuse{"unknown question '" + words[0] + "'"};
  c.question = q;
  std::size_t next = 1;
  if (c.question->of_a_cell) {
    if (words.size() < 2) throw misuse{"no crystal system for '" + words[0] + "'"};
    const auto* s =
        std::find_if(std::begin(systems), std::end(systems), [&](const system_entry& e) { return e.name == words[1]; });
    if (s == std::end(systems)) throw misuse{"unknown crystal system '" + words[1] + "'"};
    if (words.size() < 2 + std::size_t(s->parameters)) {
      throw misuse{"'" + std::string(s->name) + "' takes " + std::to_string(s->parameters) +
                   " parameters: " + std::string(s->named)};
    }
    double p[6] = {};
    for (int i = 0; i < s->parameters; ++i) p[i] = number_of(words[2 + std::size_t(i)], "a cell parameter");
    next = 2 + std::size_t(s->parameters);
    expected<cell, cell_defect> made = cell_defect::none;
    switch (s->code) {
      case latcalc::cubic: made = cell::cubic(p[0]); break;
      case latcalc::tetragonal: made = cell::tetragonal(p[0], p[1]); break;
      case latcalc::orthorhombic: made = cell::orthorhombic(p[0], p[1], p[2]); break;
      case latcalc::hexagonal: made = cell::hexagonal(p[0], p[1]); break;
      case latcalc::rhombohedral: made = cell::rhombohedral(p[0], p[1]); break;
      case latcalc::monoclinic: made = cell::monoclinic(p[0], p[1], p[2], p[3]); break;
      default: made = cell::triclinic(p[0], p[1], p[2], p[3], p[4], p[5]); break;
    }
    if (!made) throw made.error();
    c.the_cell = *made;
    if (c.opt.four && s->code != latcalc::hexagonal) throw misuse{"four indices belong to hexagonal cells"};
  }
  if (c.question->what == asked::two_theta && !c.opt.wavelength) {
    throw misuse{"two-theta needs a wavelength: --wavelength, --energy or --voltage"};
  }
  if ((c.question->what == asked::reflections || c.question->what == asked::lines) && !c.opt.d_min) {
    throw misuse{"'" + words[0] + "' needs --d-min"};
  }
  if (c.question->triples == 0 && next < words.size()) throw misuse{"'" + words[0] + "' takes no indices"};
  c.indices_given.assign(words.begin() + std::ptrdiff_t(next), words.end());
  return c;
}

// Words of standard input, split at white space.
std::vector<std::string> words_of(Input& in) {
  std::vector<std::string> words;
  std::string word;
  for (int ch = in.peek(); ch != -1; ch = in.peek()) {
    in.take();
    if (std::isspace(ch) != 0) {
      if (!word.empty()) words.push_back(word), word.clear();
    } else {
      word.push_back(char(ch));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

struct answering {
  const command& c;
  Output& out;
  Output& err;
  int status = answered;

  void line(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) text.append(i ? "\t" : "").append(fields[i]);
    out.put(text.append("\n"));
  }
  std::string number(double x) const { return formatted(x, c.opt.digits); }
  void no_answer(const std::string& why) {
    err.put_line("latcalc: " + why);
    status = unanswered;
  }
};

std::vector<std::string> header_of(const question_entry& q, int width, bool planes) {
  const char* three[2][3] = {{"h", "k", "l"}, {"u", "v", "w"}};
  const char* four[2][4] = {{"h", "k", "i", "l"}, {"u", "v", "t", "w"}};
  std::vector<std::string> h;
  for (int t = 0; t < q.triples; ++t) {
    for (int i = 0; i < width; ++i) {
      std::string name = width == 4 ? four[planes ? 0 : 1][i] : three[planes ? 0 : 1][i];
      if (q.triples == 2) name += std::to_string(t + 1);
      h.push_back(name);
    }
  }
  return h;
}

void answer_cell(const command& c, answering& a) {
  const cell& x = *c.the_cell;
  const int digits = c.opt.digits;
  const auto n = [&](double v) { return formatted(v, digits); };
  switch (c.question->what) {
    case asked::reciprocal: {
      const auto r = x.reciprocal();
      if (!r) return a.no_answer(describe(r.error()));
      a.line({"a*", "b*", "c*", "alpha*", "beta*", "gamma*"});
      a.line({n(r->a()), n(r->b()), n(r->c()), n(r->alpha()), n(r->beta()), n(r->gamma())});
      return;
    }
    case asked::metric: {
      const auto G = x.metric_tensor();
      const auto R = x.reciprocal_metric_tensor();
      if (!G) return a.no_answer(describe(G.error()));
      if (!R) return a.no_answer(describe(R.error()));
      a.line({"tensor", "1", "2", "3"});
      for (const auto& row : *G) a.line({"G", n(row[0]), n(row[1]), n(row[2])});
      for (const auto& row : *R) a.line({"G*", n(row[0]), n(row[1]), n(row[2])});
      return;
    }
    case asked::to_hexagonal: {
      const auto h = x.to_hexagonal();
      if (!h) return a.no_answer(describe(h.error()));
      a.line({"a", "c"});
      a.line({n(h->a()), n(h->c())});
      return;
    }
    case asked::reflections: {
      // Streamed: a long list is never held whole. Its refusals come before
      // the first reflection, so the header waits for that.
      const bool bragg = c.opt.wavelength.has_value();
      const std::vector<std::string> header = bragg ? std::vector<std::string>{"h", "k", "l", "d", "two_theta"}
                                                    : std::vector<std::string>{"h", "k", "l", "d"};
      bool started = false;
      const index_error e =
          x.for_each_reflection(*c.opt.d_min, c.opt.lattice, c.opt.merge_friedel, [&](const reflection& r) {
            if (!started) a.line(header);
            started = true;
            std::vector<std::string> f{std::to_string(r.hkl.h), std::to_string(r.hkl.k), std::to_string(r.hkl.l),
                                       n(r.d)};
            if (bragg) {
              const auto t = x.two_theta(r.hkl, *c.opt.wavelength);
              f.push_back(t ? n(*t) : "-");
            }
            a.line(f);
          });
      if (e != index_error::none) return a.no_answer(describe(e, question::reflections));
      if (!started) a.line(header);
      return;
    }
    case asked::lines: {
      const auto lines = x.powder_lines(*c.opt.d_min, c.opt.lattice);
      if (!lines) return a.no_answer(describe(lines.error(), question::reflections));
      const bool bragg = c.opt.wavelength.has_value();
      a.line(bragg ? std::vector<std::string>{"d", "multiplicity", "h", "k", "l", "two_theta"}
                   : std::vector<std::string>{"d", "multiplicity", "h", "k", "l"});
      for (const powder_line& l : *lines) {
        std::vector<std::string> f{n(l.d), std::to_string(l.multiplicity), std::to_string(l.hkl.h),
                                   std::to_string(l.hkl.k), std::to_string(l.hkl.l)};
        if (bragg) {
          const auto t = x.two_theta(l.hkl, *c.opt.wavelength);
          f.push_back(t ? n(*t) : "-");
        }
        a.line(f);
      }
      return;
    }
    default: return;
  }
}

// Indices beyond int32 are clamped to values that are still refused.
std::int32_t clamped(std::int64_t x) {
  return std::int32_t(x < index_min ? index_min - 1 : x > index_max ? index_max + 1 : x);
}

std::string shown(const std::vector<std::int64_t>& t, bool planes) {
  std::string text = planes ? "(" : "[";
  for (std::size_t i = 0; i < t.size(); ++i) text.append(i ? " " : "").append(std::to_string(t[i]));
  return text + (planes ? ")" : "]");
}

// One row of a question on indices: its answer fields, or why it has none.
expected<std::vector<std::string>, index_error> row_answer(const command& c, const std::vector<std::int64_t>& v,
                                                           int width) {
  const auto triple = [&](int t) {
    const std::size_t o = std::size_t(t) * std::size_t(width);
    return indices{clamped(v[o]), clamped(v[o + 1]), clamped(v[o + 2])};
  };
  const auto four = [&](int t) {
    const std::size_t o = std::size_t(t) * std::size_t(width);
    return four_indices{clamped(v[o]), clamped(v[o + 1]), clamped(v[o + 2]), clamped(v[o + 3])};
  };
  const auto number = [&](const expected<double, index_error>& x) -> expected<std::vector<std::string>, index_error> {
    if (!x) return x.error();
    return std::vector<std::string>{formatted(*x, c.opt.digits)};
  };
  const auto triple_out =
      [](const expected<indices, index_error>& x) -> expected<std::vector<std::string>, index_error> {
    if (!x) return x.error();
    return std::vector<std::string>{std::to_string(x->h), std::to_string(x->k), std::to_string(x->l)};
  };
  const auto in_range = [&](int t) {
    for (int i = 0; i < width; ++i) {
      const std::int64_t x = v[std::size_t(t) * std::size_t(width) + std::size_t(i)];
      if (x < index_min || x > index_max) return false;
    }
    return true;
  };
  const bool w4 = width == 4;
  switch (c.question->what) {
    case asked::spacing: return number(w4 ? c.the_cell->spacing(four(0)) : c.the_cell->spacing(triple(0)));
    case asked::d_star_sq: {
      if (!w4) return number(c.the_cell->d_star_sq(triple(0)));
      const auto t = plane_from_four(four(0));
      if (!t) return t.error();
      return number(c.the_cell->d_star_sq(*t));
    }
    case asked::two_theta: {
      indices t = triple(0);
      if (w4) {
        const auto x = plane_from_four(four(0));
        if (!x) return x.error();
        t = *x;
      }
      return number(c.the_cell->two_theta(t, *c.opt.wavelength));
    }
    case asked::plane_angle:
      return number(w4 ? c.the_cell->plane_angle(four(0), four(1)) : c.the_cell->plane_angle(triple(0), triple(1)));
    case asked::zone_angle:
      return number(w4 ? c.the_cell->zone_angle(four(0), four(1)) : c.the_cell->zone_angle(triple(0), triple(1)));
    case asked::zone_axis: return triple_out(zone_axis(triple(0), triple(1)));
    case asked::zone_plane: return triple_out(zone_plane(triple(0), triple(1)));
    case asked::in_zone:
      if (!in_range(0) || !in_range(1)) return index_error::out_of_range;
      return std::vector<std::string>{in_zone(triple(0), triple(1)) ? "yes" : "no"};
    case asked::to_four: {
      if (!in_range(0)) return index_error::out_of_range;
      const four_indices f = c.opt.directions ? direction_to_four(triple(0)) : plane_to_four(triple(0));
      return std::vector<std::string>{std::to_string(f.h), std::to_string(f.k), std::to_string(f.i),
                                      std::to_string(f.l)};
    }
    case asked::from_four:
      return triple_out(c.opt.directions ? direction_from_four(four(0)) : plane_from_four(four(0)));
    case asked::to_hexagonal_axes:
      if (!in_range(0)) return index_error::out_of_range;
      return triple_out(c.opt.directions ? direction_to_hexagonal(triple(0)) : plane_to_hexagonal(triple(0)));
    case asked::to_rhombohedral_axes:
      if (!in_range(0)) return index_error::out_of_range;
      if (c.opt.directions) return triple_out(direction_to_rhombohedral(triple(0)));
      return triple_out(plane_to_rhombohedral(triple(0)));
    default: return index_error::none;
  }
}

question question_of(asked what) {
  switch (what) {
    case asked::spacing: return question::spacing;
    case asked::d_star_sq: return question::d_star_sq;
    case asked::two_theta: return question::two_theta;
    case asked::zone_angle:
    case asked::zone_plane: return question::zone_angle;
    default: return question::plane_angle;
  }
}

void answer_indices(const command& c, const std::vector<std::string>& words, answering& a) {
  const asked what = c.question->what;
  const bool four_wide = c.opt.four || what == asked::from_four;
  const int width = four_wide ? 4 : 3;
  const std::size_t row = std::size_t(width) * std::size_t(c.question->triples);
  if (words.size() % row != 0) {
    throw misuse{"the indices come " + std::to_string(row) + " to a row; " + std::to_string(words.size()) +
                 " were given"};
  }
  std::vector<std::int64_t> values(words.size());
  std::transform(words.begin(), words.end(), values.begin(), index_of);
  const bool planes = !(what == asked::zone_angle || what == asked::zone_plane ||
                        ((what == asked::to_four || what == asked::from_four || what == asked::to_hexagonal_axes ||
                          what == asked::to_rhombohedral_axes) &&
                         c.opt.directions));
  std::vector<std::string> header = header_of(*c.question, width, planes);
  if (what == asked::in_zone) header = {"h", "k", "l", "u", "v", "w"};
  if (what == asked::to_rhombohedral_axes) {
    header = planes ? std::vector<std::string>{"H", "K", "L"} : std::vector<std::string>{"U", "V", "W"};
  }
  const std::vector<std::string> answer_names = [&]() -> std::vector<std::string> {
    switch (what) {
      case asked::spacing: return {"d"};
      case asked::d_star_sq: return {"d_star_sq"};
      case asked::two_theta: return {"two_theta"};
      case asked::plane_angle:
      case asked::zone_angle: return {"angle"};
      case asked::zone_axis: return {"u", "v", "w"};
      case asked::zone_plane: return {"h", "k", "l"};
      case asked::in_zone: return {"in_zone"};
      case asked::to_four:
        return planes ? std::vector<std::string>{"h4", "k4", "i4", "l4"}
                      : std::vector<std::string>{"u4", "v4", "t4", "w4"};
      case asked::from_four:
        return planes ? std::vector<std::string>{"h3", "k3", "l3"} : std::vector<std::string>{"u3", "v3", "w3"};
      case asked::to_rhombohedral_axes:
        return planes ? std::vector<std::string>{"h", "k", "l"} : std::vector<std::string>{"u", "v", "w"};
      default: return planes ? std::vector<std::string>{"H", "K", "L"} : std::vector<std::string>{"U", "V", "W"};
    }
  }();
  header.insert(header.end(), answer_names.begin(), answer_names.end());
  a.line(header);
  for (std::size_t r = 0; r < values.size(); r += row) {
    const std::vector<std::int64_t> v(values.begin() + std::ptrdiff_t(r), values.begin() + std::ptrdiff_t(r + row));
    const auto answer = row_answer(c, v, width);
    if (!answer) {
      std::string why = describe(answer.error(), question_of(what));
      if (answer.error() == index_error::out_of_range || answer.error() == index_error::third_index ||
          answer.error() == index_error::parallel || answer.error() == index_error::unreachable ||
          answer.error() == index_error::not_obverse) {
        const std::size_t per = std::size_t(width);
        std::string given;
        for (std::size_t t = 0; t < v.size(); t += per) {
          given.append(t ? " and " : "")
              .append(
                  shown(std::vector<std::int64_t>(v.begin() + std::ptrdiff_t(t), v.begin() + std::ptrdiff_t(t + per)),
                        planes));
        }
        why = given.append(": ").append(why);
      }
      a.no_answer(why);
      continue;
    }
    std::vector<std::string> fields(v.size());
    std::transform(v.begin(), v.end(), fields.begin(), [](std::int64_t x) { return std::to_string(x); });
    fields.insert(fields.end(), answer->begin(), answer->end());
    a.line(fields);
  }
}

}  // namespace

int run_command(const std::vector<std::string>& args, Input& in, Output& out, Output& err) {
  try {
    bool wants_help = false;
    bool wants_version = false;
    const command c = parsed(args, wants_help, wants_version);
    if (wants_help) {
      out.put(help_text);
      out.deliver();
      return answered;
    }
    if (wants_version) {
      out.put(std::string("latcalc ") + LATCALC_VERSION + "\n");
      out.deliver();
      return answered;
    }
    answering a{c, out, err};
    if (c.question->triples == 0) {
      answer_cell(c, a);
    } else {
      answer_indices(c, c.indices_given.empty() ? words_of(in) : c.indices_given, a);
    }
    out.deliver();
    return a.status;
  } catch (const misuse& m) {
    out.deliver();
    err.put_line("latcalc: " + m.why);
    err.put_line("Try 'latcalc --help' for more information.");
    return misused;
  } catch (const cell_defect& d) {
    err.put_line(std::string("latcalc: no such cell: ") + describe(d) + ".");
    return unanswered;
  }
}

}  // namespace latcalc
