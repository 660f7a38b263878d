// SPDX-License-Identifier: MIT
// The space groups, from gemmi's tables of the settings of International
// Tables (symmetry.hpp): each setting's operations generated from its Hall
// symbol, its absences, centric reflections and epsilon factors by gemmi's
// GroupOps, its reciprocal asymmetric unit by gemmi's ReciprocalAsu.
#include "space_group.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <gemmi/symmetry.hpp>
#include <iterator>
#include <numbers>
#include <tuple>
#include <utility>

namespace latcalc {

struct detail::group_operations {
  // cppcheck-suppress unusedStructMember ; read by the group's questions
  const gemmi::SpaceGroup* setting;
  gemmi::GroupOps ops;
  gemmi::ReciprocalAsu asu;
  // The operations that can forbid a reflection: the identity, then those
  // with a translation (h.t is an integer for the others), and every
  // centring. A list asks each triple of them.
  gemmi::GroupOps translating;
};

namespace {

using gemmi::Op;
const auto& table = gemmi::spacegroup_tables::main;

Op::Miller miller_of(const indices& t) { return {{t.h, t.k, t.l}}; }
indices indices_of(const Op::Miller& m) { return {m[0], m[1], m[2]}; }
bool same(const indices& x, const indices& y) { return x.h == y.h && x.k == y.k && x.l == y.l; }

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The letters of a symbol alone, in lower case, for comparing spellings.
std::string folded(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '_') continue;
    out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Levenshtein's distance between two spellings. Its comparisons, a
// thousand names' worth for each unknown name, are not traced for the
// fuzzers, whose time they would take.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
std::size_t
distance(std::string_view x, std::string_view y) {
  std::array<std::size_t, 65> row{};  // y is a name of the table, of a few letters
  y = y.substr(0, row.size() - 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// "P 1 21/c 1" as P21/c, "R -3 c" as R-3c: the symbol without spaces, the
// monoclinic one by its unique axis alone where the others are 1.
std::string short_name_of(const gemmi::SpaceGroup& g) {
  std::string s = g.short_name();
  if (g.ext == 'H') s[0] = 'R';  // gemmi's H for hexagonal axes
  return s;
}

std::string unbarred(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// A Hall symbol's words, one blank apart: blanks matter in it ("P 3 2" is not "P 32").
std::string words_of(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (!blank) out.push_back(c);
    if (blank && !out.empty() && out.back() != ' ') out.push_back(' ');
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The table's names as the lookups compare them, formed once.
struct spelling {
  std::string name, folded, unbarred;
};
struct spellings {
  std::vector<spelling> names, halls;
  std::vector<std::string> hall_words;
};
const spellings& table_spellings() {
  static const spellings all = [] {
    spellings s;
    for (const gemmi::SpaceGroup& g : table) {
      for (const bool hall : {false, true}) {
        const std::string name = hall ? std::string(g.hall) : short_name_of(g);
        std::vector<spelling>& names = hall ? s.halls : s.names;
        // Each name once: the settings of a type share their short name.
        if (std::none_of(names.begin(), names.end(), [&](const spelling& x) { return x.name == name; })) {
          names.push_back({name, folded(name), unbarred(folded(name))});
        }
      }
      s.hall_words.push_back(words_of(g.hall));
    }
    return s;
  }();
  return all;
}

// The names that a symbol nearly spells: those at the least distance, three at most.
// A bar left out or put in counts half a letter: "Fd3m" is nearest "Fd-3m".
std::vector<std::string> nearest_names(const std::string& given, bool hall) {
  const std::string key = folded(given.substr(0, 32));  // twice the longest name
  const std::string key_unbarred = unbarred(key);
  const std::vector<spelling>& table_names = hall ? table_spellings().halls : table_spellings().names;
  std::vector<std::pair<std::size_t, std::size_t>> scored;  // distance, entry
  scored.reserve(table_names.size());
  for (std::size_t i = 0; i < table_names.size(); ++i) {
    const spelling& s = table_names[i];
    scored.emplace_back(2 * distance(key_unbarred, s.unbarred) + distance(key, s.folded), i);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::min<std::size_t>(3, scored.size()); ++i)
    names.push_back(table_names[scored[i].second].name);
  return names;
}

unknown_space_group unknown(const std::string& given, bool hall) {
  const bool number = !given.empty() && std::isdigit(static_cast<unsigned char>(given[0])) != 0;
  if (number && !hall) {
    return {given, {}, "unknown space group '" + given + "': the numbers run from 1 to 230, a setting after a colon"};
  }
  unknown_space_group e{given, nearest_names(given, hall), {}};
  e.message = std::string(hall ? "no tabulated setting has the Hall symbol '" : "unknown space group '") + given + "'";
  if (!e.nearest.empty()) {
    e.message += hall ? "; the nearest Hall symbols: " : "; the nearest names: ";
    for (std::size_t i = 0; i < e.nearest.size(); ++i) e.message.append(i ? ", " : "").append(e.nearest[i]);
  }
  return e;
}

// "227" or "227:2": the first setting of the number, or the one of the
// setting named after the colon (an origin choice, H or R).
const gemmi::SpaceGroup* by_number(const std::string& s) {
  std::size_t i = 0;
  int n = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0 && n <= 230) n = n * 10 + (s[i++] - '0');
  if (i == 0 || n < 1 || n > 230) return nullptr;
  char ext = 0;
  if (i < s.size()) {
    const std::string rest = trimmed(std::string_view(s).substr(i));
    if (rest.size() < 2 || rest[0] != ':') return nullptr;
    const std::string setting = trimmed(std::string_view(rest).substr(1));
    if (setting.size() != 1) return nullptr;
    ext = char(std::toupper(static_cast<unsigned char>(setting[0])));
  }
  const auto* g = std::find_if(std::begin(table), std::end(table),
                               [&](const gemmi::SpaceGroup& x) { return x.number == n && (ext == 0 || x.ext == ext); });
  return g == std::end(table) ? nullptr : g;
}

// The short symbol of a full one written with spaces: each position's
// rotation before a slash dropped, but for the first of a tetragonal or
// hexagonal group and the one axis of a monoclinic group.
// "P 42/m 21/n 2/m" -> "P 42/m n m", "F 41/d -3 2/m" -> "F d -3 m" (underscores taken out before).
std::string short_of_full(const std::string& s) {
  std::vector<std::string> words;
  std::string setting;
  std::string word;
  const std::size_t colon = s.find(':');
  for (const char c : s.substr(0, colon)) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  if (colon != std::string::npos) setting = s.substr(colon);
  if (words.size() < 2) return {};
  const bool of_cube = words.size() >= 3 && (words[2] == "3" || words[2] == "-3");
  const bool one_axis = words.size() == 4 && std::count(words.begin() + 1, words.end(), "1") == 2;
  std::string out = words[0];
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string w = words[i];
    const std::size_t slash = w.find('/');
    const bool kept = one_axis || (i == 1 && !of_cube && (w[0] == '4' || w[0] == '6'));
    if (slash != std::string::npos && !kept) w = w.substr(slash + 1);
    out += " " + w;
  }
  return out + setting;
}

// Every setting's operations, generated once.
const std::vector<gemmi::GroupOps>& table_operations() {
  static const std::vector<gemmi::GroupOps> all = [] {
    std::vector<gemmi::GroupOps> ops;
    std::transform(std::begin(table), std::end(table), std::back_inserter(ops),
                   [](const gemmi::SpaceGroup& g) { return g.operations(); });
    return ops;
  }();
  return all;
}

// gemmi reads a rotation's screw subscript (the 1 of 31) into the
// translation along its principal axis, which a symbol may leave without
// one ("-1a2", or a 2 after a 3): only the symbols whose subscripts have an
// axis, named or implied as gemmi implies it, go to its reader.
// Its words as gemmi splits them: after an optional bar and blanks, one
// letter of the lattice; then words apart by blanks, up to one that starts
// with a parenthesis.
bool subscripts_have_axes(std::string_view hall) {
  constexpr std::string_view blanks = " \t_";
  const auto skip = [&](std::size_t at) { return std::min(hall.find_first_not_of(blanks, at), hall.size()); };
  std::size_t at = skip(0);
  if (at < hall.size() && hall[at] == '-') at = skip(at + 1);
  if (at >= hall.size()) return true;
  std::vector<std::string_view> parts;
  for (at = skip(at + 1); at < hall.size() && hall[at] != '(';) {
    const std::size_t end = std::min(hall.find_first_of(blanks, at), hall.size());
    parts.push_back(hall.substr(at, end - at));
    at = skip(end);
  }
  int previous = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t pos = i + 1;
    std::string_view p = parts[i];
    if (p == "1") continue;  // gemmi passes over it
    if (!p.empty() && p[0] == '-') p.remove_prefix(1);
    if (p.empty() || p[0] < '1' || p[0] > '6') return true;  // gemmi refuses it
    const int n = p[0] - '0';
    bool subscript = false;
    bool axis = false;
    bool diagonal = false;
    for (const char c : p.substr(1)) {
      subscript = subscript || (c >= '1' && c <= '5');
      axis = axis || c == 'x' || c == 'y' || c == 'z';
      diagonal = diagonal || c == '\'' || c == '"' || c == '*';
    }
    const bool implied = !diagonal && (pos == 1 || (pos == 2 && n == 2 && (previous == 2 || previous == 4)));
    if (subscript && !axis && !implied) return false;
    previous = n;
  }
  return true;
}

const gemmi::SpaceGroup* by_symbol(const std::string& given) {
  std::string s;
  std::copy_if(given.begin(), given.end(), std::back_inserter(s), [](char c) { return c != '_'; });
  if (s.empty() || std::isalpha(static_cast<unsigned char>(s[0])) == 0) return nullptr;
  if (const gemmi::SpaceGroup* g = gemmi::find_spacegroup_by_name(s)) return g;
  const std::string full = short_of_full(s);
  return full.empty() ? nullptr : gemmi::find_spacegroup_by_name(full);
}

}  // namespace

space_group space_group::at(std::size_t entry) {
  const gemmi::SpaceGroup& setting = table[entry];
  space_group g;
  g.entry_ = int(entry);
  gemmi::GroupOps ops = setting.operations();
  gemmi::GroupOps translating = ops;
  translating.sym_ops.assign(1, Op::identity());
  std::copy_if(ops.sym_ops.begin() + 1, ops.sym_ops.end(), std::back_inserter(translating.sym_ops), [](const Op& op) {
    return op.tran != Op::Tran{0, 0, 0};
  });
  g.ops_ = std::make_shared<const detail::group_operations>(
      detail::group_operations{&setting, std::move(ops), gemmi::ReciprocalAsu(&setting), std::move(translating)});
  return g;
}

expected<space_group, unknown_space_group> space_group::named(std::string_view name) {
  const std::string given = trimmed(name);
  // gemmi reads C strings: a NUL would end the name it reads.
  if (given.find('\0') != std::string::npos) return unknown(given, false);
  const gemmi::SpaceGroup* g = by_number(given);
  if (g == nullptr) g = by_symbol(given);
  if (g == nullptr) return unknown(given, false);
  return at(std::size_t(g - std::begin(table)));
}

expected<space_group, unknown_space_group> space_group::from_hall(std::string_view hall) {
  const std::string given = trimmed(hall);
  if (given.find('\0') != std::string::npos) return unknown(given, true);
  // The entry of that symbol where the table has it, else the first of its operations.
  const std::vector<std::string>& spelled = table_spellings().hall_words;
  const auto found = std::find(spelled.begin(), spelled.end(), words_of(given));
  if (found != spelled.end()) return at(std::size_t(found - spelled.begin()));
  if (!subscripts_have_axes(given)) return unknown(given, true);
  try {
    const gemmi::GroupOps ops = gemmi::symops_from_hall(given.c_str());
    const std::vector<gemmi::GroupOps>& all = table_operations();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].order() == ops.order() && all[i].is_same_as(ops)) return at(i);
    }
  } catch (const std::exception&) {
    // A symbol that gemmi cannot read names no setting either.
  }
  return unknown(given, true);
}

expected<space_group, unknown_space_group> space_group::from_operations(const std::vector<std::string>& triplets) {
  std::vector<Op> ops;
  std::string all;
  for (const std::string& t : triplets) all.append(all.empty() ? "" : "; ").append(t);
  for (const std::string& t : triplets) {
    const auto refused = [&](const std::string& why) {
      std::string message = "the operation '";
      message.append(t).append("' cannot be read: ").append(why);
      return unknown_space_group{all, {}, message};
    };
    if (t.find('\0') != std::string::npos) return refused("it holds a NUL");
    // gemmi's reader multiplies its numbers in int without a check: only
    // the short numbers and lengths of real operations reach it.
    if (t.size() > 64) return refused("it is longer than any operation");
    std::size_t run = 0;
    std::size_t longest = 0;
    for (const char ch : t) {
      run = std::isdigit(static_cast<unsigned char>(ch)) != 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest > 2) return refused("a number in it has more than two digits");
    try {
      ops.push_back(gemmi::parse_triplet(t).wrap());
    } catch (const std::exception& e) {
      return refused(e.what());
    }
  }
  const gemmi::GroupOps group = gemmi::split_centering_vectors(ops);
  const std::vector<gemmi::GroupOps>& table_ops = table_operations();
  for (std::size_t i = 0; i < table_ops.size(); ++i) {
    if (table_ops[i].order() == int(ops.size()) && table_ops[i].is_same_as(group)) return at(i);
  }
  std::string message = "no tabulated setting has these ";
  message.append(std::to_string(ops.size())).append(" operations");
  return unknown_space_group{all, {}, message};
}

std::vector<space_group> space_group::every_setting() {
  std::vector<space_group> all;
  all.reserve(std::size(table));
  for (std::size_t i = 0; i < std::size(table); ++i) all.push_back(at(i));
  return all;
}

bool space_group::operator==(const space_group& other) const {
  return entry_ == other.entry_ || (number() == other.number() && ops_->ops.is_same_as(other.ops_->ops));
}

int space_group::number() const { return ops_->setting->number; }
std::string space_group::hm() const { return ops_->setting->xhm(); }
std::string space_group::short_name() const { return short_name_of(*ops_->setting); }
std::string space_group::hall() const { return ops_->setting->hall; }
std::string space_group::crystal_system() const { return ops_->setting->crystal_system_str(); }
std::string space_group::point_group() const { return ops_->setting->point_group_hm(); }
std::string space_group::laue_class() const { return ops_->setting->laue_str(); }
char space_group::centring() const { return ops_->setting->centring_type(); }
bool space_group::is_centrosymmetric() const { return ops_->ops.is_centrosymmetric(); }
int space_group::order() const { return ops_->ops.order(); }

std::vector<symmetry_operation> space_group::operations() const {
  std::vector<symmetry_operation> all;
  for (const Op op : ops_->ops) {  // the centring translations added, within the cell
    symmetry_operation s{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) s.rotation[i][j] = op.rot[i][j] / Op::DEN;
      s.translation[i] = op.tran[i];
    }
    all.push_back(s);
  }
  return all;
}

std::string symmetry_operation::triplet() const {
  Op op{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) op.rot[i][j] = rotation[i][j] * Op::DEN;
    op.tran[i] = translation[i];
  }
  return op.triplet();
}

bool space_group::is_absent(const indices& hkl) const {
  return ops_->translating.is_systematically_absent(miller_of(hkl));
}
bool space_group::is_centric(const indices& hkl) const { return ops_->ops.is_reflection_centric(miller_of(hkl)); }
int space_group::epsilon(const indices& hkl) const {
  return ops_->ops.epsilon_factor_without_centering(miller_of(hkl));
}

std::vector<indices> space_group::equivalents(const indices& hkl, bool friedel) const {
  std::vector<indices> orbit;
  const auto add = [&](const indices& t) {
    if (std::none_of(orbit.begin(), orbit.end(), [&](const indices& u) { return same(t, u); })) orbit.push_back(t);
  };
  for (const Op& op : ops_->ops.sym_ops) {
    const indices t = indices_of(op.apply_to_hkl(miller_of(hkl)));
    add(t);
    if (friedel) add({-t.h, -t.k, -t.l});
  }
  return orbit;
}

std::size_t space_group::multiplicity(const indices& hkl, bool friedel) const {
  return equivalents(hkl, friedel).size();
}

bool space_group::in_asymmetric_unit(const indices& hkl) const {
  const Op::Miller m = miller_of(hkl);
  return ops_->asu.is_in(m);
}

indices space_group::to_asymmetric_unit(const indices& hkl) const {
  return indices_of(ops_->asu.to_asu(miller_of(hkl), ops_->ops).first);
}

indices space_group::form_name(const indices& hkl) const {
  const auto rank = [](const indices& t) {
    return std::make_tuple(int(t.h >= 0) + int(t.k >= 0) + int(t.l >= 0), t.h, t.k, t.l);
  };
  const std::vector<indices> orbit = equivalents(hkl, true);
  return *std::max_element(orbit.begin(), orbit.end(),
                           [&](const indices& x, const indices& y) { return rank(x) < rank(y); });
}

// x' = R x keeps the metric where R'GR = G: G from the edges in units of the
// longest and the cosines of the angles as given.
bool space_group::fits(const cell& c) const {
  const double longest = std::max({c.a(), c.b(), c.c()});
  const double e[3] = {c.a() / longest, c.b() / longest, c.c() / longest};
  const auto cosine = [](double degrees) { return degrees == 90 ? 0.0 : std::cos(degrees * std::numbers::pi / 180); };
  const double cosines[3][3] = {{1, cosine(c.gamma()), cosine(c.beta())},
                                {cosine(c.gamma()), 1, cosine(c.alpha())},
                                {cosine(c.beta()), cosine(c.alpha()), 1}};
  double G[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) G[i][j] = e[i] * e[j] * cosines[i][j];
  for (const Op& op : ops_->ops.sym_ops) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double x = 0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) x += op.rot[k][i] * G[k][l] * op.rot[l][j];
        if (std::fabs(x / (Op::DEN * Op::DEN) - G[i][j]) > 1e-9) return false;
      }
    }
  }
  return true;
}

}  // namespace latcalc
