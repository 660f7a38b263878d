// SPDX-License-Identifier: MIT
// Whole runs of the dialogue in-process: answers in, exact output, fault
// reports and exit status out.
#include "dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcript.h"

namespace {

using namespace transcript;

// Drives a whole text dialogue from one string of answers and gathers what it wrote, what it
// reported as faults and the status it returned in a Transcript. Tables of Case rows go to
// expect_runs, which calls run for each row and compares all three in full, so a stray prompt or a
// second fault line fails the row. Expected output is joined from prompt, report and echo pieces
// in the order the dialogue writes them. Other tests cut a good script short, or pick out a single
// report line with report_of.
struct Transcript {
  std::string out;
  std::string err;
  // The tests expect 0 for an answered run, for a choice that computes nothing and for the
  // rhombohedral angle refusal, and 1 once a read or a calculation has failed.
  int status;
};

// The input and both outputs are local, so each run starts with empty texts and the order of the
// rows does not matter.
Transcript run(const std::string& answers) {
  latcalc::Input in(answers);
  latcalc::Output out;
  latcalc::Output err;
  in.tie(out);
  // This has to be a statement of its own ahead of the return: a braced list is evaluated left to
  // right, so a call placed last in it would come after both texts had been taken.
  const int status = latcalc::run_dialogue(in, out, err);
  return {out.text(), err.text(), status};
}

// A row that leaves out status and err still asserts something: expect_runs then demands status 0
// and an empty fault text.
struct Case {
  const char* name;
  std::string answers;
  std::string out;
  int status = 0;
  std::string err = "";
};

// Pi / 2 = 1.570796... at six significant digits is 1.57080, echoed without its trailing zero.
const std::string right = "1.5708";
// The echo of a cell for which nothing was entered. It is expected when no crystal system was
// recognised, since no edge or angle is asked for then.
const std::string zero_echo = echo("0", "0", "0", "0", "0", "0");

// EXPECT rather than ASSERT lets one bad row show all its differences and the rows after it still
// run; the name is streamed so that a failure can be traced to its row.
void expect_runs(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const Transcript r = run(c.answers);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// The final 9 picks no calculation, so the output is just the cell prompts and the echo. The echo
// shows how the values not asked for are filled in: tetragonal 3 and 5 give edges 3, 3, 5, and
// hexagonal gamma is 120 degrees, 2.0944 rad. The last row fixes that entry alone judges nothing:
// 0, -2 and 400 degrees (6.98132 rad) pass with status 0 as long as no calculation is asked for.
TEST(Dialogue, CellEntryOfEachSystem) {
  expect_runs({
      {"cubic", "1\n4\n9\n", opening(a) + cubic_echo_4},
      {"tetragonal", "2\n3\n5\n9\n", opening(a + c) + echo("3", "3", "5", right, right, right)},
      {"orthorhombic", "3\n3\n4\n5\n9\n", opening(a + b + c) + echo("3", "4", "5", right, right, right)},
      {"hexagonal", "4\n3\n5\n9\n", opening(a + c) + echo("3", "3", "5", right, right, "2.0944")},
      // 60 * 3.141593 / 180, copied to all three angles
      {"rhombohedral", "5\n5\n60\n9\n", opening(a + alpha) + echo("5", "5", "5", "1.0472", "1.0472", "1.0472")},
      // the typed 90 converts to half a millionth above the fixed right angles, and echoes alike
      {"monoclinic", "6\n3\n4\n5\n90\n9\n", opening(a + b + c + beta) + echo("3", "4", "5", right, right, right)},
      {"triclinic", "7\n3\n4\n5\n80\n95\n100\n9\n",
       opening(a + b + c + alpha + beta + gamma) + echo("3", "4", "5", "1.39626", "1.65806", "1.74533")},
      {"values taken as typed", "7 0 -2 1e-7 0 180 400 9",
       opening(a + b + c + alpha + beta + gamma) + echo("0", "-2", "1e-07", "0", "3.14159", "6.98132")},
  });
}

// The system is a single character and needs no separator after it: in "12 9" the 1 is the system,
// the 2 its edge and the 9 the choice. An unknown code is used up as well, so the 9 after x or 8
// is still read as the choice, and the run ends with status 0.
TEST(Dialogue, SystemMenuAnswers) {
  expect_runs({
      {"all answers on one line", "1 4 9", opening(a) + cubic_echo_4},
      {"the 2 of 12 is the edge", "12 9", opening(a) + echo("2", "2", "2", right, right, right)},
      {"no system: no cell prompt", "x 9", opening("") + zero_echo},
      {"8 is no system", "8\n9", opening("") + zero_echo},
  });
}

// The choice is read as an integer with C-style prefixes, so 01 and 0x1 both mean 1. Only its low
// 16 bits count: 65538 - 65536 = 2 asks for the plane angle. Values that name no calculation end
// the run quietly, with the echo and status 0.
TEST(Dialogue, CalculationChoices) {
  // With a = 4 the plane (1 0 0) has d = 4 / sqrt(1 + 0 + 0) = 4.
  const std::string spacing_run = plane_prompts + spacing_report("4") + cubic_echo_4;
  // Both planes are (1 0 0), so the angle is 0 in radians and in degrees.
  const std::string angle_run = two_plane_prompts + angle_report("100", "100", "0", "0") + cubic_echo_4;
  expect_runs({
      {"0", "1 4 0", opening(a) + cubic_echo_4},
      {"4", "1 4 4", opening(a) + cubic_echo_4},
      {"-1", "1 4 -1", opening(a) + cubic_echo_4},
      {"01", "1 4 01 1 0 0", opening(a) + spacing_run},
      {"0x1", "1 4 0x1 1 0 0", opening(a) + spacing_run},
      {"65538 is 2", "1 4 65538 1 0 0 1 0 0", opening(a) + angle_run},
      // 08 reads as 0 and leaves the 8, which no later read takes
      {"08", "1 4 08", opening(a) + cubic_echo_4},
  });
}

// Callers pass a prompted value with its own quotes, as in "'b'", and a menu answer as plain
// words. The result is one complete line with its newline; as the fault text is compared whole, a
// row built from it also asserts that no later read adds a second message.
std::string no_value(const std::string& entry, const std::string& why) {
  return "latcalc: no value for " + entry + ": " + why + "\n";
}
// The reason given when no text is left to read; text that is there but does not fit is quoted in
// the reason instead.
const std::string ended = "the input ended";

// A value that failed stays 0 in the echo, and so do the ones after it: "3 3 q 5 ..." echoes 3, 0,
// 0, with the 5 not taken for c. Angles fixed by the system are still filled in, which is why the
// cubic rows show right angles beside zero edges, while a triclinic cell whose alpha failed shows
// three zero angles. The quote character is escaped as \x22 in the last row, so it cannot be taken
// for the end of the quoted text.
TEST(Dialogue, FailedReads) {
  expect_runs({
      // b fails: the c prompt and the menu still come, and no later read takes anything
      {"letter for an edge", "3 3 q 5 1 1 0 0", opening(a + b + c) + echo("3", "0", "0", right, right, right), 1,
       no_value("'b'", "\"q\" is not a number")},
      {"no input at all", "", opening("") + zero_echo, 1, no_value("the crystal system", ended)},
      {"ends before the edge", "1", opening(a) + echo("0", "0", "0", right, right, right), 1, no_value("'a'", ended)},
      {"ends before the choice", "1 4", opening(a) + cubic_echo_4, 1, no_value("the calculation", ended)},
      {"letter for the choice", "1 4 one", opening(a) + cubic_echo_4, 1,
       no_value("the calculation", "\"one\" is not an integer")},
      {"letter for an angle", "7 1 1 1 z",
       opening(a + b + c + alpha + beta + gamma) + echo("1", "1", "1", "0", "0", "0"), 1,
       no_value("'alpha'", "\"z\" is not a number")},
      {"an edge beyond the double range", "1 2e308 9", opening(a) + echo("0", "0", "0", right, right, right), 1,
       no_value("'a'", "\"2e308\" is beyond the range of a double")},
      {"what was found is shown printable", "1 \x01\"\xff", opening(a) + echo("0", "0", "0", right, right, right), 1,
       no_value("'a'", "\"\\x01\\x22\\xff\" is not a number")},
  });
}

// Regression: an index never read went into the calculation, which printed
// the spacing of (1 1 0) for "1 4 1 1 1" and a division by zero for "1 4 1".
// A failed read inside a request computes nothing and writes no report.
TEST(Dialogue, AFailedIndexLeavesNothingToCompute) {
  // Whichever index fails, all the index prompts are expected, followed directly by the echo. The
  // missing report between them is what these rows check.
  const std::string spacing = opening(a) + plane_prompts + cubic_echo_4;
  const std::string planes = opening(a) + two_plane_prompts + cubic_echo_4;
  // The zone rows use a hexagonal cell, a = 3 and c = 5, hence an echo of their own with gamma at
  // 120 degrees.
  const std::string zones = opening(a + c) + two_zone_prompts + echo("3", "3", "5", right, right, "2.0944");
  const std::string letter = "\"x\" is not an integer";
  expect_runs({
      {"spacing, no h", "1 4 1", spacing, 1, no_value("'h'", ended)},
      {"spacing, no k", "1 4 1 1", spacing, 1, no_value("'k'", ended)},
      {"spacing, no l", "1 4 1 1 1", spacing, 1, no_value("'l'", ended)},
      {"spacing, a letter for h", "1 4 1 x 0 0", spacing, 1, no_value("'h'", letter)},
      // Regression: an index beyond the 16-bit range wrapped (65537 read as 1) and its answer was given.
      {"spacing, h beyond the range", "1 4 1 65537 0 0", spacing, 1,
       no_value("'h'", "\"65537\" is outside -32768 to 32767")},
      {"planes, h2 beyond the range", "1 4 2 1 0 0 -32769 0 0", planes, 1,
       no_value("'h2'", "\"-32769\" is outside -32768 to 32767")},
      {"spacing, a letter for l", "1 4 1 1 0 x", spacing, 1, no_value("'l'", letter)},
      {"planes, no h1", "1 4 2", planes, 1, no_value("'h1'", ended)},
      {"planes, no l1", "1 4 2 1 0", planes, 1, no_value("'l1'", ended)},
      {"planes, no h2", "1 4 2 1 0 0", planes, 1, no_value("'h2'", ended)},
      {"planes, no l2", "1 4 2 1 0 0 1 1", planes, 1, no_value("'l2'", ended)},
      {"planes, a letter for k2", "1 4 2 1 0 0 1 x 0", planes, 1, no_value("'k2'", letter)},
      {"zones, no u1", "4 3 5 3", zones, 1, no_value("'u1'", ended)},
      {"zones, no v1", "4 3 5 3 1", zones, 1, no_value("'v1'", ended)},
      {"zones, no w2", "4 3 5 3 1 0 0 0 1", zones, 1, no_value("'w2'", ended)},
      {"zones, a letter for u2", "4 3 5 3 1 0 0 x 1 0", zones, 1, no_value("'u2'", letter)},
  });
}

// Cutting at each space gives every proper prefix that ends on a whole answer, from the system
// code alone up to a script that lacks only its last index. So each read after the first is, in
// turn, the one that finds no input.
TEST(Dialogue, EveryEarlyEndFailsTheRunButEndsWithTheEcho) {
  // One script for each calculation: a triclinic zone angle, a monoclinic plane angle and a
  // hexagonal spacing.
  const char* full[] = {"7 3 4 5 80 95 100 3 1 0 0 0 1 0", "6 3 4 5 100 2 1 0 0 0 0 1", "4 3 5 1 1 1 0"};
  for (const std::string answers : full) {
    // The complete script must succeed first; otherwise the status 1 of its prefixes would say
    // nothing about the cut.
    ASSERT_EQ(run(answers).status, 0) << answers;
    // The search resumes at cut + 1, since starting at cut would find the same space for ever.
    for (std::size_t cut = answers.find(' '); cut != std::string::npos; cut = answers.find(' ', cut + 1)) {
      const Transcript r = run(answers.substr(0, cut));
      EXPECT_EQ(r.status, 1) << answers.substr(0, cut);
      // With a start position of 0, rfind can match only at the very beginning, so this tests for
      // a prefix.
      EXPECT_EQ(r.out.rfind(banner, 0), 0u);
      // This line belongs to the echo, so finding it shows that the run went on to the end after
      // the failed read.
      EXPECT_NE(r.out.find("\nalpha = "), std::string::npos);
      EXPECT_EQ(r.out.find("nan"), std::string::npos);
    }
  }
}

// The numbers can be checked by hand. Cubic a = 4 with (2 0 0) gives 4 / 2 = 2, and the sign of an
// index drops out when it is squared. Rhombohedral a = 3 at 60 degrees gives 3 * sqrt(2 / 3) =
// 2.44949 for (1 1 1). The hexagonal zones [1 0 0] and [0 1 0] lie along a and b and so make
// gamma, 120 degrees. A rhombohedral angle is refused before any index is read: "5 3 60 3" has
// none, yet ends with status 0, and the refusal goes to the ordinary output.
TEST(Dialogue, Reports) {
  expect_runs({
      {"spacing", "1 4 1 2 0 0", opening(a) + plane_prompts + spacing_report("2") + cubic_echo_4},
      {"negative indices", "1 4 1 -2 0 0", opening(a) + plane_prompts + spacing_report("2") + cubic_echo_4},
      {"rhombohedral spacing is served", "5 3 60 1 1 1 1",
       opening(a + alpha) + plane_prompts + spacing_report("2.44949") +
           echo("3", "3", "3", "1.0472", "1.0472", "1.0472")},
      // 180 pi/4 / 3.141592654 falls a few billionths short of 45
      {"plane angle", "1 4 2 1 0 0 1 1 0",
       opening(a) + two_plane_prompts + angle_report("100", "110", "0.785398", "45") + cubic_echo_4},
      {"perpendicular planes", "1 4 2 1 0 0 0 1 0",
       opening(a) + two_plane_prompts + angle_report("100", "010", "1.5708", "90") + cubic_echo_4},
      {"indices run together", "1 4 2 1 -1 0 -1 1 0",
       opening(a) + two_plane_prompts + angle_report("1-10", "-110", "3.14159", "180") + cubic_echo_4},
      {"zone angle", "4 3 5 3 1 0 0 0 1 0",
       opening(a + c) + two_zone_prompts + angle_report("100", "010", "2.0944", "120") +
           echo("3", "3", "5", right, right, "2.0944")},
      {"parallel zones", "2 3 5 3 1 1 1 2 2 2",
       opening(a + c) + two_zone_prompts + angle_report("111", "222", "0", "0") +
           echo("3", "3", "5", right, right, right)},
      {"plane angle refused", "5 3 60 2 1 0 0",
       opening(a + alpha) + refusal + echo("3", "3", "3", "1.0472", "1.0472", "1.0472")},
      {"zone angle refused", "5 3 60 3",
       opening(a + alpha) + refusal + echo("3", "3", "3", "1.0472", "1.0472", "1.0472")},
  });
}

// Expected where each angle lies between 0 and 180 degrees but the three cannot meet in a cell, as
// with 10, 10 and 170, where 170 exceeds 10 + 10.
const std::string no_volume = "latcalc: no such cell: the angles enclose no volume.\n";

// Here every answer reads well and the calculation itself fails, so the index prompts all appear
// before the fault. That holds for an unknown system too: "x 1 1 0 0" is asked for its plane and
// only then told that the code is none of 1 to 7.
TEST(Dialogue, FaultsWriteNoReport) {
  const std::string impossible = opening(a + b + c + alpha + beta + gamma);
  // 10 degrees is 0.174533 rad and 170 degrees is 2.96706 rad; the refused cell is echoed as
  // entered.
  const std::string impossible_echo = echo("1", "1", "1", "0.174533", "0.174533", "2.96706");
  expect_runs({
      {"spacing of 0 0 0", "1 4 1 0 0 0", opening(a) + plane_prompts + cubic_echo_4, 1,
       "latcalc: the plane (0 0 0) has no spacing\n"},
      {"plane 0 0 0", "1 4 2 0 0 0 1 0 0", opening(a) + two_plane_prompts + cubic_echo_4, 1,
       "latcalc: the plane (0 0 0) makes no angle\n"},
      {"second plane 0 0 0", "7 3 4 5 80 90 100 2 1 0 0 0 0 0",
       opening(a + b + c + alpha + beta + gamma) + two_plane_prompts +
           echo("3", "4", "5", "1.39626", "1.5708", "1.74533"),
       1, "latcalc: the plane (0 0 0) makes no angle\n"},
      {"zone 0 0 0", "3 3 4 5 3 1 0 0 0 0 0",
       opening(a + b + c) + two_zone_prompts + echo("3", "4", "5", right, right, right), 1,
       "latcalc: the zone axis [0 0 0] makes no angle\n"},
      {"edges too small, spacing", "1 1e-310 1 32767 32767 32767",
       opening(a) + plane_prompts + echo("1e-310", "1e-310", "1e-310", right, right, right), 1,
       "latcalc: no spacing for (32767 32767 32767): the edges take it below the range of a double (underflow)\n"},
      {"angles that close no cell, spacing", "7 1 1 1 10 10 170 1 1 0 0", impossible + plane_prompts + impossible_echo,
       1, no_volume},
      {"angles that close no cell, plane angle", "7 1 1 1 10 10 170 2 1 0 0 0 1 0",
       impossible + two_plane_prompts + impossible_echo, 1, no_volume},
      {"angles that close no cell, zone angle", "7 1 1 1 10 10 170 3 3 3 -1 1 0 0",
       impossible + two_zone_prompts + impossible_echo, 1, no_volume},
      {"no system, spacing", "x 1 1 0 0", opening("") + plane_prompts + zero_echo, 1,
       "latcalc: no spacing: the crystal system code 'x' is none of 1 to 7\n"},
      {"no system, plane angle", "x 2 1 0 0 0 1 0", opening("") + two_plane_prompts + zero_echo, 1,
       "latcalc: no angle: the crystal system code 'x' is none of 1 to 7\n"},
      {"no system, zone angle", "x 3 1 0 0 0 1 0", opening("") + two_zone_prompts + zero_echo, 1,
       "latcalc: no angle: the crystal system code 'x' is none of 1 to 7\n"},
      {"unprintable system code", "\x01 1 1 0 0", opening("") + plane_prompts + zero_echo, 1,
       "latcalc: no spacing: the crystal system code 0x01 is none of 1 to 7\n"},
  });
}

// Regression: these cells cannot exist, yet d = 0, 4.82963, 0.906308 and
// 4.78453 were printed with status 0.
TEST(Dialogue, CellsThatCannotExistAreRefused) {
  // The message names the one parameter at fault. For the hexagonal cell with a = 0 that is a,
  // although b has the same value in the echo.
  const std::string edge_a = "latcalc: no such cell: the edge a is not a finite positive length.\n";
  const std::string angle_beta = "latcalc: no such cell: the angle beta is not between 0 and 180 degrees.\n";
  const std::string angle_gamma = "latcalc: no such cell: the angle gamma is not between 0 and 180 degrees.\n";
  const std::string all = a + b + c + alpha + beta + gamma;
  // Rhombohedral angles close a cell only while three times alpha stays below 360 degrees: 150
  // makes 450 and 120 makes exactly 360, both refused, while 119 makes 357 and is answered.
  // Negative angles are refused by range rather than folded back, and the echo keeps their sign:
  // -30 degrees shows as -0.523599.
  expect_runs({
      {"cubic a = 0", "1 0 1 1 0 0", opening(a) + plane_prompts + echo("0", "0", "0", right, right, right), 1, edge_a},
      {"rhombohedral alpha = 150", "5 5 150 1 1 -1 0",
       opening(a + alpha) + plane_prompts + echo("5", "5", "5", "2.61799", "2.61799", "2.61799"), 1, no_volume},
      {"rhombohedral alpha = 120", "5 5 120 1 1 0 0",
       opening(a + alpha) + plane_prompts + echo("5", "5", "5", "2.0944", "2.0944", "2.0944"), 1, no_volume},
      {"angles summing to 390 degrees", "7 1 1 1 130 130 130 1 1 -1 0",
       opening(all) + plane_prompts + echo("1", "1", "1", "2.26893", "2.26893", "2.26893"), 1, no_volume},
      {"monoclinic beta = -30", "6 5 6 7 -30 1 1 0 1",
       opening(a + b + c + beta) + plane_prompts + echo("5", "6", "7", right, "-0.523599", right), 1, angle_beta},
      {"triclinic gamma = -105", "7 5 6 7 80 95 -105 1 1 2 3",
       opening(all) + plane_prompts + echo("5", "6", "7", "1.39626", "1.65806", "-1.8326"), 1, angle_gamma},
      {"hexagonal a = 0, zone angle", "4 0 5 3 1 0 0 0 1 0",
       opening(a + c) + two_zone_prompts + echo("0", "0", "5", right, right, "2.0944"), 1, edge_a},
      {"tetragonal c = -1, plane angle", "2 3 -1 2 1 0 0 0 0 1",
       opening(a + c) + two_plane_prompts + echo("3", "3", "-1", right, right, right), 1,
       "latcalc: no such cell: the edge c is not a finite positive length.\n"},
      // The cubic angles read no edge.
      {"cubic a = 0, plane angle", "1 0 2 1 0 0 1 1 0",
       opening(a) + two_plane_prompts + angle_report("100", "110", "0.785398", "45") +
           echo("0", "0", "0", right, right, right)},
      // Real cells at the limits keep their numbers.
      {"rhombohedral alpha = 119", "5 5 119 1 1 0 0",
       opening(a + alpha) + plane_prompts + spacing_report("1.47952") +  // gemmi: 1.4795199709
           echo("5", "5", "5", "2.07694", "2.07694", "2.07694")},
  });
}

// The report line of a run: the first line of the output that starts so.
std::string report_of(const std::string& out, const std::string& start) {
  // The match may lie in the middle of a line: " or " yields the tail of an angle report, such as
  // " or 118.43 degrees.", without the radians before it.
  const std::size_t at = out.find(start);
  // An empty result stands for "no such report", which CellsAreJudgedAtTheirLimits relies on.
  if (at == std::string::npos) return "";
  // The newline is left out. If none follows, the length comes out larger than the text, and
  // substr stops at its end.
  return out.substr(at, out.find('\n', at + 1) - at);
}

// Regression: typed degrees were turned into radians with 3.141593 for pi,
// which moved every angle by 1.1e-7 of itself, and the rhombohedral spacing
// cancelled near 0 and 120 degrees. The right values are from a 50-digit
// reference (mpmath), and gemmi where it answers.
TEST(Dialogue, TheSixthDigitIsRight) {
  // Most of these cells lie close to a limit, where rounding costs the most digits. For beta = 179
  // the (1 1 0) spacing starts from a sin(beta) = 5 * 0.0174524 = 0.087262, and b = 6 brings it
  // down to 0.0872528.
  const struct {
    const char* answers;
    const char* report;
  } cases[] = {
      {"6 5 6 7 118.43049 3 1 0 0 0 0 1", " or 118.43 degrees."},  // the zones [100], [001] make beta
      {"6 5 6 7 179 1 1 1 0", "the d spacing is: 0.0872528 Angstroms"},
      {"5 5 119 1 1 1 0", "the d spacing is: 0.750913 Angstroms"},
      {"5 4 119.99 1 1 1 0", "the d spacing is: 0.060228 Angstroms"},
      {"5 4 119.99999 1 1 0 0", "the d spacing is: 0.00380925 Angstroms"},
      {"6 4 5 6 179.99999 1 1 0 1", "the d spacing is: 4.18879e-07 Angstroms"},
      {"5 19.985 1e-5 1 1 1 1", "the d spacing is: 19.985 Angstroms"},
      {"5 3 60 1 1 -1 0", "the d spacing is: 1.5 Angstroms"},  // h + k + l = 0; gemmi: 1.5
  };
  for (const auto& c : cases) {
    const Transcript r = run(c.answers);
    // The first character of the expected text tells the kind of report: a leading space means the
    // degrees part of an angle, anything else the spacing line.
    const std::string start = c.report[0] == ' ' ? " or " : "the d spacing";
    EXPECT_EQ(report_of(r.out, start), c.report) << c.answers;
    EXPECT_EQ(r.err, "") << c.answers;
    EXPECT_EQ(r.status, 0) << c.answers;
  }
}

// A limit counts as reached within 2^-46 rad of it, whatever the rounding of
// the typed degrees; a hair inside, the cell is real.
TEST(Dialogue, CellsAreJudgedAtTheirLimits) {
  // The range messages take precedence over the volume one: 180, 90, 90 also sums to 360 degrees,
  // yet the fault expected is alpha's range.
  const std::string alpha_range = "latcalc: no such cell: the angle alpha is not between 0 and 180 degrees.\n";
  const std::string beta_range = "latcalc: no such cell: the angle beta is not between 0 and 180 degrees.\n";
  const std::string gamma_range = "latcalc: no such cell: the angle gamma is not between 0 and 180 degrees.\n";
  // The angles fail to enclose a volume in two ways: they sum to 360 degrees, as 100 + 130 + 130
  // does, or one equals the sum of the others, as 76.18 + 20.76 = 96.94. Each limit is paired with
  // a cell just inside it. The tolerance of 2^-46 rad is about 8e-13 degrees, so even 1e-5 degrees
  // to spare is far outside it and must be answered. An entry such as 1e-400, which is not zero as
  // typed but becomes zero as a double, gets a longer message than a typed 0 or -0.
  const struct {
    const char* answers;
    std::string err;  // empty: answered
  } cases[] = {
      {"5 4 120 1 1 0 0", no_volume},
      {"5 4 119.99999 1 1 0 0", ""},
      {"5 4 0 1 1 0 0", alpha_range},
      {"5 4 1e-5 1 1 0 0", ""},
      {"6 4 5 6 180 1 1 0 1", beta_range},
      {"6 4 5 6 179.99999 1 1 0 1", ""},
      {"6 4 5 6 0 1 1 0 1", beta_range},
      {"6 4 5 6 1e-5 1 1 0 1", ""},
      {"7 4 5 6 180 90 90 1 1 0 1", alpha_range},
      {"7 4 5 6 90 90 179.99999 1 1 0 1", ""},
      {"7 4 5 6 90 0 90 1 1 0 1", beta_range},
      {"7 4 5 6 90 90 0 1 1 0 1", gamma_range},
      {"7 4 5 6 120 120 120 1 1 0 1", no_volume},
      {"7 4 5 6 119.9999 120 120 1 1 0 1", ""},  // a sum of 359.9999
      {"7 4 5 6 100 130 130 1 1 0 1", no_volume},
      // One angle the sum of the other two, each way, in exact decimals.
      {"7 5 6 7 96.94 76.18 20.76 1 1 0 0", no_volume},
      {"7 5 6 7 76.18 96.94 20.76 1 1 0 0", no_volume},
      {"7 5 6 7 20.76 76.18 96.94 1 1 0 0", no_volume},
      {"7 5 6 7 26 51 77 1 1 1 1", no_volume},
      {"7 5 6 7 0.3 0.1 0.2 1 1 1 1", no_volume},
      {"7 5 6 7 96.9399 76.18 20.76 1 1 0 0", ""},  // 0.0001 to spare
      {"7 5 6 7 20.76 76.18 96.9399 1 1 0 0", ""},
      {"5 4 1e-400 1 1 0 0",
       "latcalc: no such cell: the angle alpha is not between 0 and 180 degrees: 1e-400 is zero as a double.\n"},
      {"1 1e-400 1 1 0 0",
       "latcalc: no such cell: the edge a is not a finite positive length: 1e-400 is zero as a double.\n"},
      {"3 1 0.00000000001e-400 1 1 1 0 0",
       "latcalc: no such cell: the edge b is not a finite positive length: the entry is zero as a double.\n"},
      {"3 1 -0 1 1 1 0 0", "latcalc: no such cell: the edge b is not a finite positive length.\n"},
  };
  for (const auto& c : cases) {
    const Transcript r = run(c.answers);
    EXPECT_EQ(r.err, c.err) << c.answers;
    // The status is derived from the expected fault, so a row cannot ask for a message together
    // with success.
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.answers;
    // A spacing line must be there exactly when no fault is expected: one of the two texts is
    // empty and the other is not.
    EXPECT_EQ(report_of(r.out, "the d spacing").empty(), !c.err.empty()) << c.answers;
  }
}

}  // namespace
