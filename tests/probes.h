// SPDX-License-Identifier: MIT
// A table of dialogue runs where the width and rounding of the arithmetic
// decide: the edge range, subnormal entries, cells at their limits, thin
// cells, index extremes and each fault. Every build runs it in the tests; the
// cross-architecture check prints it on each machine and compares the bytes.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "runs.h"

namespace probes {

struct Probe {
  std::string answers;
  // What the reference is to check, or check = false where the run is to be
  // refused or the answer is not fixed to six digits by the entries.
  bool check = false;
  char system = 0, question = 0;
  double a = 0, b = 0, c = 0, alpha = 90, beta = 90, gamma = 90;  // as typed, degrees
  long long t[6] = {};
  double tolerance = 1e-12;  // relative error the library may have here
};

using runs::Outcome;
using runs::run;

inline double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The free parameters of a cell as typed: a, then b, c, alpha, beta, gamma
// where the system reads them.
struct Typed {
  char system;
  std::string a, b, c, alpha, beta, gamma;
};

inline std::string entries(const Typed& x) {
  switch (x.system) {
    case '1': return x.a;
    case '2':
    case '4': return x.a + " " + x.c;
    case '3': return x.a + " " + x.b + " " + x.c;
    case '5': return x.a + " " + x.alpha;
    case '6': return x.a + " " + x.b + " " + x.c + " " + x.beta;
    default: return x.a + " " + x.b + " " + x.c + " " + x.alpha + " " + x.beta + " " + x.gamma;
  }
}

inline std::string triple(const long long* t) {
  return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
}

// Each question of a cell: the spacing of p, the angles between p and q.
inline void ask(std::vector<Probe>& list, const Typed& x, const long (&p)[3], const long (&q)[3], bool check,
                double tolerance = 1e-12) {
  for (char question : {'1', '2', '3'}) {
    if (question != '1' && x.system == '5') break;
    Probe r;
    r.system = x.system;
    r.question = question;
    r.check = check;
    r.tolerance = tolerance;
    const bool rhombohedral = x.system == '5';
    r.a = number(x.a);
    r.b = x.system == '3' || x.system == '6' || x.system == '7' ? number(x.b) : r.a;
    r.c = x.system == '1' || rhombohedral ? r.a : number(x.c);
    if (rhombohedral) r.alpha = r.beta = r.gamma = number(x.alpha);
    if (x.system == '6') r.beta = number(x.beta);
    if (x.system == '7') r.alpha = number(x.alpha), r.beta = number(x.beta), r.gamma = number(x.gamma);
    if (x.system == '4') r.gamma = 120;
    for (int i = 0; i < 3; ++i) r.t[i] = p[i], r.t[i + 3] = q[i];
    r.answers.assign(1, x.system).append(" ").append(entries(x)).append(" ").append(1, question);
    r.answers.append(" ").append(triple(r.t));
    if (question != '1') r.answers.append(" ").append(triple(r.t + 3));
    list.push_back(r);
  }
}

inline std::vector<Probe> table() {
  std::vector<Probe> list;
  const Typed base[] = {{'1', "4", "", "", "", "", ""},         {'2', "4", "", "6", "", "", ""},
                        {'3', "3", "4", "5", "", "", ""},       {'4', "4", "", "6", "", "", ""},
                        {'5', "5", "", "", "70", "", ""},       {'6', "3", "4", "5", "", "100", ""},
                        {'7', "3", "4", "5", "80", "95", "100"}};
  const long p1[3] = {1, 1, 1}, q1[3] = {1, 0, 0}, p2[3] = {1, 2, 3}, q2[3] = {2, 4, 7};
  const long far[3] = {32767, -32768, 1}, near[3] = {32767, 32766, 32765}, nearer[3] = {32766, 32765, 32764};

  // The edge range: every edge times 10^e, and edges far apart.
  for (int e : {-300, -250, -200, -160, -154, -100, -30, -29, 0, 28, 29, 100, 154, 160, 200, 250, 300}) {
    for (Typed x : base) {
      const std::string power = 'e' + std::to_string(e);
      x.a += power, x.b += power, x.c += power;
      ask(list, x, p1, q1, true);
      ask(list, x, p2, q2, true);
      ask(list, x, far, q1, true);
      ask(list, x, near, nearer, true, 1e-10);
    }
  }
  for (const auto& [a, b, c] : {std::tuple{"3e-300", "4", "5e300"}, std::tuple{"3e300", "4e-300", "5"},
                                std::tuple{"3e-200", "4e200", "5e-200"}, std::tuple{"3e150", "4e-150", "5e150"}}) {
    for (Typed x : base) {
      x.a = a, x.b = b, x.c = c;
      ask(list, x, p1, q1, false);
      ask(list, x, p2, q2, false);
      ask(list, x, far, near, false);
    }
  }

  // Subnormal and zero entries, as edges and as angles.
  for (const char* tiny : {"4.9e-324", "2.5e-324", "2.4e-324", "1e-310", "2.2250738585072014e-308", "1e-400"}) {
    for (Typed x : base) {
      x.a = tiny;
      ask(list, x, p1, q1, false);
      x = base[6];
      x.alpha = tiny;
      ask(list, x, p1, q1, false);
      x = base[5];
      x.beta = tiny;
      ask(list, x, p1, q1, false);
    }
  }

  // Cells at their limits and thin cells: 10^-k degrees inside a limit, and
  // on and past it.
  for (int k = 1; k <= 14; ++k) {
    char hair[32];
    std::snprintf(hair, sizeof hair, "%.17g", std::pow(10.0, -k));
    const double h = number(hair);
    const auto degrees = [](double x) {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", x);
      return std::string(text);
    };
    // Within 1e-9 degrees of a limit the held doubles and the tolerance of
    // 8e-13 degrees decide; the reference checks wider margins.
    const bool clear = k <= 9;
    const double thin = k <= 6 ? 1e-12 : 1e-8;
    ask(list, {'5', "5", "", "", degrees(120 - h), "", ""}, p1, q1, clear, thin);
    ask(list, {'5', "5", "", "", degrees(120 - h), "", ""}, {1, -1, 0}, q1, clear, thin);
    ask(list, {'5', "5", "", "", hair, "", ""}, p1, q1, clear, thin);
    ask(list, {'6', "3", "4", "5", "", hair, ""}, p1, q1, clear, thin);
    ask(list, {'6', "3", "4", "5", "", degrees(180 - h), ""}, p2, q2, clear, thin);
    // Needle cells: all three angles 10^-k degrees.
    if (k <= 8) ask(list, {'7', "3", "4", "5", hair, degrees(1.5 * h), degrees(2 * h)}, p1, q2, clear, thin);
    for (int order = 0; order < 3; ++order) {
      std::string angle[3] = {"50", "60", degrees(110 - h)};
      std::swap(angle[2], angle[order]);
      ask(list, {'7', "3", "4", "5", angle[0], angle[1], angle[2]}, p1, q1, clear, thin);
      ask(list, {'7', "3", "4", "5", angle[0], angle[1], angle[2]}, p2, q2, clear, thin);
      std::string turn[3] = {"130", "120", degrees(110 - h)};
      std::swap(turn[2], turn[order]);
      ask(list, {'7', "3", "4", "5", turn[0], turn[1], turn[2]}, p1, q2, clear, thin);
    }
  }
  for (const char* limit : {"120", "120.00000000000001", "119.99999999999999", "0", "180", "-0", "360"}) {
    ask(list, {'5', "5", "", "", limit, "", ""}, p1, q1, false);
    ask(list, {'6', "3", "4", "5", "", limit, ""}, p1, q1, false);
    ask(list, {'7', "3", "4", "5", limit, "120", "120"}, p1, q1, false);
  }
  ask(list, {'7', "5", "6", "7", "26", "51", "77"}, p1, q1, false);
  ask(list, {'7', "5", "6", "7", "96.94", "76.18", "20.76"}, p1, q1, false);

  // Index extremes, nearly parallel pairs among them, and entries past them.
  for (const Typed& x : base) {
    ask(list, x, far, {-32768, -32768, -32768}, true);
    ask(list, x, near, nearer, true, 1e-10);
    ask(list, x, {32767, 32767, 32767}, {-32767, -32767, -32767}, true);
    ask(list, x, {1, 0, 0}, {32767, 1, 0}, true);
  }
  for (const char* entry : {"32768", "-32769", "1e5", "0x10", "1.5"}) {
    Probe r;
    r.answers = std::string("3 3 4 5 1 1 ") + entry + " 1";
    list.push_back(r);
  }

  // One run for each fault.
  for (const char* answers :
       {"x 1 1 0 0", "8 2 1 0 0 0 1 0", "1 4 1 0 0 0", "1 4 2 0 0 0 1 0 0", "3 3 4 5 3 1 0 0 0 0 0",
        "7 1 1 1 10 10 170 1 1 0 0", "1 1e-310 1 32767 32767 32767", "1 -4 1 1 1 1", "1 4 1 1 1", "1 abc",
        "1 1e999 1 1 1 1", "5 5 70 2", "5 5 70 3", "4 4 6 9", "", "1 nan 1 1 1 1", "1 inf 1 1 1 1"}) {
    Probe r;
    r.answers = answers;
    list.push_back(r);
  }
  return list;
}

}  // namespace probes
