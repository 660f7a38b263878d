// SPDX-License-Identifier: MIT
// Every step of the dialogue, in the order in which a run meets them.
#include "dialogue.h"

#include <cmath>
#include <cstdint>
#include <cstring>  // strerror
#include <string>
#include <string_view>
#include <type_traits>

#include "console.h"
#include "geometry.h"
#include "indices.h"

namespace latcalc {
namespace {

// Every value of a run starts at zero, so that a run whose reads fail, or that
// names no crystal system, is the same every time.
struct Cell {
  double a = 0, b = 0, c = 0;
  double alpha = 0, beta = 0, gamma = 0;  // radians
  // Per parameter, in the order a to gamma: whether its entry had non-zero
  // digits yet rounded to zero as a double, and what was typed, when short.
  bool rounded_to_zero[6] = {};
  char typed[6][9] = {};  // null-terminated, empty when too long to show
};

struct Console {
  Input& in;
  Output& out;
  Output& err;
};

// The angles that a crystal system fixes are set from these constants, not
// from pi: the formulas never read them (they take fixed angles exactly), and
// the echo of the cell writes them as they have always been written.
constexpr double right_angle = 1.570796;      // radians
constexpr double hexagonal_gamma = 2.094395;  // 120 degrees in radians

// Bytes that cannot be printed are shown by their code.
constexpr char hex_digits[] = "0123456789abcdef";

// Each line end of the banner also delivers the output.
void write_banner(Output& out) {
  for (const std::string_view line :
       {"A program to calculate the spacing between the", "crystallographic (hkl) planes, angle between planes,",
        "and the angle between zones.\n"}) {
    write_all(out, line, "\n");
    out.deliver();
  }
}

// One line on standard error, formed whole and written in one call.
template <typename... Pieces>
void report(Console& con, const Pieces&... pieces) {
  Output line;
  write_all(line, std::string_view("latcalc: "), pieces...);
  con.err.put_line(line.text());
}

// Bytes as they came, those that cannot be printed by their code.
std::string printable(std::string_view bytes) {
  std::string shown;
  for (const char ch : bytes) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= ' ' && code < 127 && ch != '"' && ch != '\\') {
      shown += ch;
    } else {
      for (const char x : {'\\', 'x', hex_digits[code / 16], hex_digits[code % 16]}) shown += x;
    }
  }
  return shown;
}

// The first failed read of a run is reported, naming the entry and what was
// found; the reads after it fail with it and say nothing. A failed write of
// the output is reported once, at the end of the run.
void report_failed_read(Console& con, std::string_view entry, std::string_view form) {
  const std::string found = printable(con.in.found());
  const std::string_view head = "no value for ";
  switch (con.in.fault()) {
    case input_fault::malformed: report(con, head, entry, ": \"", std::string_view(found), "\" is not ", form); break;
    case input_fault::out_of_range:
      report(con, head, entry, ": \"", std::string_view(found), "\" is beyond the range of a double");
      break;
    case input_fault::index_out_of_range:
      report(con, head, entry, ": \"", std::string_view(found), "\" is outside -32768 to 32767");
      break;
    case input_fault::read_error:
      report(con, head, entry,
             ": error reading standard input: ", std::string_view(std::strerror(con.in.read_errno())));
      break;
    case input_fault::output_failed: break;
    default: report(con, head, entry, ": the input ended"); break;
  }
}

// Reads one entry; false when it could not be read.
template <typename T>
bool ask(Console& con, std::string_view entry, bool (*read)(Input&, T&), T& value) {
  const bool was_failed = con.in.failed();
  if (read(con.in, value)) return true;
  if (!was_failed) report_failed_read(con, entry, std::is_same_v<T, double> ? "a number" : "an integer");
  return false;
}

char ask_crystal_system(Console& con) {
  write_all(con.out, "Is the material:\n", "\n\t(1) Cubic\n", "\t(2) Tetragonal\n", "\t(3) Orthorhomic\n",
            "\t(4) Hexagonal\n", "\t(5) Rhombohedral\n", "\t(6) Monoclinic\n", "\t(7) Triclinic",
            "\nInput number (1-7):");
  char system = '\0';
  ask(con, "the crystal system", read_char, system);
  return system;
}

// A prompt and the name of the entry it asks for.
struct Prompt {
  std::string_view text;
  std::string_view entry;
};

constexpr Prompt prompt_a{"\nInput value for 'a' cell parameter:", "'a'"};
constexpr Prompt prompt_b{"\nInput value for 'b' cell parameter:", "'b'"};
constexpr Prompt prompt_c{"\nInput value for 'c' cell parameter:", "'c'"};
constexpr Prompt prompt_alpha{"\nInput value for 'alpha' in degrees:", "'alpha'"};
constexpr Prompt prompt_beta{"\nInput value for 'beta' in degrees:", "'beta'"};
constexpr Prompt prompt_gamma{"\nInput value for 'gamma' in degrees:", "'gamma'"};

// Reads one cell parameter. An entry whose digits round to zero is kept, to
// say so if the cell is refused for it.
bool ask_parameter(Console& con, const Prompt& prompt, double& value) {
  write(con.out, prompt.text);
  return ask(con, prompt.entry, read_double, value);
}

// Typed in degrees, held in radians from the moment it is read (a failed
// read converts what the angle held).
bool ask_angle(Console& con, const Prompt& prompt, double& angle) {
  const bool read = ask_parameter(con, prompt, angle);
  angle = radians_from_degrees(angle);
  return read;
}

// A parameter that the crystal system does not leave free.
double derived(setting how, const Cell& cell) {
  switch (how) {
    case setting::as_a: return cell.a;
    case setting::as_alpha: return cell.alpha;
    case setting::third_of_turn: return hexagonal_gamma;
    default: return right_angle;
  }
}

// The six cell parameters in the order in which they are asked for.
struct Parameter {
  double Cell::*value;
  const Prompt* prompt;
  bool (*ask)(Console&, const Prompt&, double&);
};
constexpr Parameter parameters[] = {{&Cell::a, &prompt_a, ask_parameter},   {&Cell::b, &prompt_b, ask_parameter},
                                    {&Cell::c, &prompt_c, ask_parameter},   {&Cell::alpha, &prompt_alpha, ask_angle},
                                    {&Cell::beta, &prompt_beta, ask_angle}, {&Cell::gamma, &prompt_gamma, ask_angle}};

// Asks for the parameters that the crystal system leaves free and derives the
// others from its symmetry. Any code but '1' to '7' asks for nothing.
void enter_cell(Console& con, char system, Cell& cell) {
  const system_parameters* p = parameters_of(system);
  if (p == nullptr) return;
  const setting settings[] = {p->a, p->b, p->c, p->alpha, p->beta, p->gamma};
  for (int i = 0; i < 6; ++i) {
    if (settings[i] != setting::free) continue;
    if (parameters[i].ask(con, *parameters[i].prompt, cell.*parameters[i].value) && con.in.rounded_to_zero()) {
      cell.rounded_to_zero[i] = true;
      if (con.in.found_whole()) con.in.found().copy(cell.typed[i], sizeof cell.typed[i] - 1);
    }
  }
  for (int i = 0; i < 6; ++i) {
    if (settings[i] != setting::free) cell.*parameters[i].value = derived(settings[i], cell);
  }
}

std::int16_t ask_choice(Console& con) {
  write_all(con.out, "\nDo you want to find:", "\n\t (1) the inter planar spacing, d",
            "\n\t (2) the angle between planes (h1 k1 l1) \n\t\t and (h2 k2 l2), or",
            "\n\t (3) the interzonal angle between zones \n\t\t (u1 v1 w1) and", "(u2 v2 w2)", "\n\nInput (1, 2, 3): ");
  std::int16_t choice = 0;
  ask(con, "the calculation", read_integer, choice);
  return choice;
}

bool ask_index(Console& con, const Prompt& prompt, std::int16_t& index) {
  write(con.out, prompt.text);
  return ask(con, prompt.entry, read_index, index);
}

struct Entered {
  indices t{};
  bool read = false;  // all three indices were read
};

// Writes the heading, then each prompt followed by the read of its index.
Entered ask_triple(Console& con, std::string_view heading, const Prompt (&prompts)[3]) {
  std::int16_t index[3] = {};
  write(con.out, heading);
  bool read = ask_index(con, prompts[0], index[0]);
  read = ask_index(con, prompts[1], index[1]) && read;
  read = ask_index(con, prompts[2], index[2]) && read;
  return {{index[0], index[1], index[2]}, read};
}

// The parameter (0 to 5, a to gamma) that a defect names; -1 for none.
int parameter_of(cell_defect defect) {
  return defect == cell_defect::no_volume ? -1 : static_cast<int>(defect) - static_cast<int>(cell_defect::edge_a);
}

// Returns true, after one line on `err`, when the cell cannot exist.
bool refuse_cell(Console& con, char system, const Cell& cell) {
  const cell_defect defect = find_cell_defect(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, system);
  if (defect == cell_defect::none) return false;
  const std::string_view text = describe(defect);
  const int parameter = parameter_of(defect);
  if (parameter < 0 || !cell.rounded_to_zero[parameter]) {
    report(con, "no such cell: ", text, ".");
  } else if (const std::string_view typed = cell.typed[parameter]; typed.empty()) {
    report(con, "no such cell: ", text, ": the entry is zero as a double.");
  } else {
    report(con, "no such cell: ", text, ": ", typed, " is zero as a double.");
  }
  return true;
}

// Returns true, after one line on `err`, when `system` names no crystal
// system, so that no formula gives `result`.
bool refuse_system(Console& con, char system, std::string_view result) {
  if (parameters_of(system) != nullptr) return false;
  const auto code = static_cast<unsigned char>(system);
  const char quoted[] = {'\'', system, '\''};
  const char as_hex[] = {'0', 'x', hex_digits[code / 16], hex_digits[code % 16]};
  const std::string_view shown = code > ' ' && code < 127 ? std::string_view(quoted, 3) : std::string_view(as_hex, 4);
  report(con, "no ", result, ": the crystal system code ", shown, " is none of 1 to 7");
  return true;
}

void refuse_rhombohedral(Console& con) {
  write_all(con.out, " Please convert to hexagonal indices and use ", "the hexagonal system\n for this calculation.\n");
}

// An index triple, written (h k l) for a plane and [u v w] for a zone axis.
struct Written {
  const indices& t;
  bool zone;
};
void write(Output& out, const Written& w) {
  write_all(out, w.zone ? "[" : "(", w.t.h, " ", w.t.k, " ", w.t.l, w.zone ? "]" : ")");
}

bool is_zero(const indices& t) { return t.h == 0 && t.k == 0 && t.l == 0; }

// Each request returns false when an index could not be read, which leaves
// nothing to compute, or when its calculation has no result; then one
// line on `err` says which result is missing and why.

bool request_spacing(Console& con, char system, const Cell& cell) {
  const Entered entered =
      ask_triple(con, "\nInput h, k, l of plane.", {{"\nh:", "'h'"}, {"\nk:", "'k'"}, {"\nl:", "'l'"}});
  const indices& plane = entered.t;
  if (!entered.read || refuse_system(con, system, "spacing") || refuse_cell(con, system, cell)) return false;
  if (is_zero(plane)) {
    report(con, "the plane (0 0 0) has no spacing");
    return false;
  }
  const double d = spacing(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, std::int16_t(plane.h),
                           std::int16_t(plane.k), std::int16_t(plane.l), system);
  // Edges of any size give a spacing, but one below the normal range of a
  // double no longer has six digits.
  if (!std::isnormal(d)) {
    report(con, "no spacing for ", Written{plane, false},
           ": the edges take it below the range of a double (underflow)");
    return false;
  }
  write_all(con.out, "\nthe d spacing is: ", d, " Angstroms\n");
  return true;
}

// The plane-angle and zone-angle requests differ only in their texts and in
// the calculation they call, which take the same arguments.
struct AngleRequest {
  std::string_view heading_1;
  Prompt prompts_1[3];
  std::string_view heading_2;
  Prompt prompts_2[3];
  double (*angle)(double, double, double, double, double, double, std::int16_t, std::int16_t, std::int16_t,
                  std::int16_t, std::int16_t, std::int16_t, char);
  bool zones;
};

constexpr AngleRequest between_planes{"\nInput h, k, l of plane 1.",
                                      {{"\nh1:", "'h1'"}, {"\nk1:", "'k1'"}, {"\nl1:", "'l1'"}},
                                      "\nInput h, k, l of plane 2.",
                                      {{"\nh2:", "'h2'"}, {"\nk2:", "'k2'"}, {"\nl2:", "'l2'"}},
                                      planar_angle,
                                      false};
constexpr AngleRequest between_zones{"\nInput u, v, w of zone 1.",
                                     {{"\nu1:", "'u1'"}, {"\nv1:", "'v1'"}, {"\nw1:", "'w1'"}},
                                     "\nInput u, v, w of zone 2.",
                                     {{"\nu2:", "'u2'"}, {"\nv2:", "'v2'"}, {"\nw2:", "'w2'"}},
                                     zonal_angle,
                                     true};

bool request_angle(Console& con, char system, const Cell& cell, const AngleRequest& request) {
  if (system == rhombohedral) {
    refuse_rhombohedral(con);
    return true;
  }
  const Entered first = ask_triple(con, request.heading_1, request.prompts_1);
  const Entered second = ask_triple(con, request.heading_2, request.prompts_2);
  const indices& t1 = first.t;
  const indices& t2 = second.t;
  if (!first.read || !second.read || refuse_system(con, system, "angle")) return false;
  if (angles_read_cell(system) && refuse_cell(con, system, cell)) return false;
  if (is_zero(t1) || is_zero(t2)) {
    report(con, request.zones ? "the zone axis [0 0 0]" : "the plane (0 0 0)", " makes no angle");
    return false;
  }
  const double radians =
      request.angle(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, std::int16_t(t1.h), std::int16_t(t1.k),
                    std::int16_t(t1.l), std::int16_t(t2.h), std::int16_t(t2.k), std::int16_t(t2.l), system);
  const double degrees = degrees_from_radians(radians);
  write_all(con.out, "\nThe angle between ", t1.h, t1.k, t1.l, " and ", t2.h, t2.k, t2.l, " is: ", radians,
            "radians,\n or ", degrees, " degrees.\n");
  return true;
}

void echo_cell(Output& out, const Cell& cell) {
  write_all(out, "a = ", cell.a, ", b = ", cell.b, ", c = ", cell.c, "\nalpha = ", cell.alpha, ", beta = ", cell.beta,
            ", gamma = ", cell.gamma);
}

}  // namespace

int run_dialogue(Input& in, Output& out, Output& err) {
  Console con{in, out, err};
  write_banner(out);
  const char system = ask_crystal_system(con);
  Cell cell;
  enter_cell(con, system, cell);
  bool answered = true;
  switch (ask_choice(con)) {
    case 1: answered = request_spacing(con, system, cell); break;
    case 2: answered = request_angle(con, system, cell, between_planes); break;
    case 3: answered = request_angle(con, system, cell, between_zones); break;
    default: break;
  }
  echo_cell(out, cell);
  out.deliver();
  return answered && !in.failed() ? completed : incomplete;
}

}  // namespace latcalc
