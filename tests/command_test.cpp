// SPDX-License-Identifier: MIT
// The command line, run in memory: what each command prints, on which
// stream, and its status.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "questions.h"
#include "version.h"

namespace {

// Runs the latcalc command line in memory and compares its standard output, standard error and
// status with exact expected text. Each test hands a table of rows to one helper, which gives
// every row its own input and output objects, so no row depends on an earlier one. Across the
// tables, status 0 comes with an empty error stream, status 1 marks a question, row or file that
// could not be answered, and status 2 a usage error, whose message ends with the shared hint line.
// The help test instead walks the program's own table of questions and looks each one up in the
// help, the manual page and the Python stub. The structure tests read CIF files from the source
// tree.
struct run {
  // The arguments as the shell would split them, without the program name in front. Rows fill this
  // struct by position, so swapping the two expected streams still compiles and shows up as a
  // failed comparison.
  std::vector<std::string> args;
  // Standard input for the run. It is left empty when the indices stand among the arguments, and
  // may hold NUL bytes, which is why its length has to come from the string and not from a
  // terminator.
  std::string input;
  std::string out;
  std::string err;
  // 0, 1 or 2. A run can print good rows and still end in 1, so the status has to be checked
  // together with both streams.
  int status;
};

// Runs each row and makes three separate checks. They are EXPECT and not ASSERT, so a wrong output
// does not hide a wrong status, and the rows after a failing one still run.
void expect_runs(const std::vector<run>& runs) {
  for (const run& r : runs) {
    latcalc::Input in(r.input);
    latcalc::Output out;
    latcalc::Output err;
    const int status = latcalc::run_command(r.args, in, out, err);
    // The arguments joined by spaces, attached to each check. The three checks sit in a loop, so a
    // failure's line number alone would not tell which row of the table broke.
    std::string called;
    for (const std::string& a : r.args) called += a + " ";
    // Compares the whole text, so column names, tabs, row order, the number of digits and the
    // final newline are all part of what the tests fix.
    EXPECT_EQ(out.text(), r.out) << called;
    EXPECT_EQ(err.text(), r.err) << called;
    EXPECT_EQ(status, r.status) << called;
  }
}

// The last line of the status 2 messages in these tables. It is a std::string because rows write
// "literal" + try_help, and two string literals cannot be joined with +. The status 1 messages do
// not carry it, so adding it to a row also says which kind of refusal is expected.
const std::string try_help = "Try 'latcalc --help' for more information.\n";

// One or more runs for each kind of answer, with values that can be checked by hand. For the
// hexagonal cell, 1/d^2 of (1 0 1) is 4/(3 * 4.9134^2) + 1/5.4052^2 = 0.08946, so d = 3.34342. The
// direct axes [1 0 0] and [0 1 0] make 120 degrees, while gamma* of a hexagonal cell is 60; mixing
// up direct and reciprocal space would swap the two.
TEST(CommandLine, AnswersTheQuestionsInTabSeparatedLines) {
  // Numbers print to six significant digits unless --digits says otherwise, without trailing
  // zeros: 4 stays 4 even at 17 digits. The d limit includes its end, as (2 0 0) with d = 4/2 = 2
  // is listed for --d-min=2. The zone axis is reduced to lowest terms: (1 0 0) x (0 2 0) = [0 0
  // 2], printed as 0 0 1. With --directions, [1 0 0] becomes (2 - 0)/3, -1/3, -1/3, 0, cleared of
  // thirds to 2 -1 -1 0.
  expect_runs({
      {{"spacing", "hexagonal", "4.9134", "5.4052", "1", "0", "1"}, "", "h\tk\tl\td\n1\t0\t1\t3.34342\n", "", 0},
      {{"--digits", "17", "spacing", "cubic", "4"},
       "1 0 0\n1 1 0\n",
       "h\tk\tl\td\n1\t0\t0\t4\n1\t1\t0\t2.8284271247461898\n",
       "",
       0},
      {{"plane-angle", "cubic", "4", "1", "0", "0", "1", "1", "0"},
       "",
       "h1\tk1\tl1\th2\tk2\tl2\tangle\n1\t0\t0\t1\t1\t0\t45\n",
       "",
       0},
      {{"zone-angle", "hexagonal", "4.9134", "5.4052", "1", "0", "0", "0", "1", "0"},
       "",
       "u1\tv1\tw1\tu2\tv2\tw2\tangle\n1\t0\t0\t0\t1\t0\t120\n",
       "",
       0},
      {{"-w", "CuKa1", "two-theta", "cubic", "5.4309", "1", "1", "1"},
       "",
       "h\tk\tl\ttwo_theta\n1\t1\t1\t28.4425\n",
       "",
       0},
      {{"--wavelength=1.5406", "two-theta", "cubic", "5.4309", "1", "1", "1"},
       "",
       "h\tk\tl\ttwo_theta\n1\t1\t1\t28.4426\n",
       "",
       0},
      {{"--voltage", "200", "--digits", "4", "two-theta", "cubic", "4", "1", "0", "0"},
       "",
       "h\tk\tl\ttwo_theta\n1\t0\t0\t0.3592\n",
       "",
       0},
      {{"d-star-sq", "cubic", "2", "1", "1", "0"}, "", "h\tk\tl\td_star_sq\n1\t1\t0\t0.5\n", "", 0},
      {{"--four-index", "spacing", "hexagonal", "4.913", "5.405", "1", "1", "-2", "0"},
       "",
       "h\tk\ti\tl\td\n1\t1\t-2\t0\t2.4565\n",
       "",
       0},
      {{"reciprocal", "hexagonal", "3", "5"},
       "",
       "a*\tb*\tc*\talpha*\tbeta*\tgamma*\n0.3849\t0.3849\t0.2\t90\t90\t60\n",
       "",
       0},
      {{"metric", "cubic", "2"},
       "",
       "tensor\t1\t2\t3\nG\t4\t0\t0\nG\t0\t4\t0\nG\t0\t0\t4\nG*\t0.25\t0\t0\nG*\t0\t0.25\t0\nG*\t0\t0\t0.25\n",
       "",
       0},
      {{"to-hexagonal", "rhombohedral", "5.43", "55.3"}, "", "a\tc\n5.03979\t13.7537\n", "", 0},
      {{"--d-min=2", "--centring", "I", "lines", "cubic", "4"},
       "",
       "d\tmultiplicity\th\tk\tl\n2.82843\t12\t1\t1\t0\n2\t6\t2\t0\t0\n",
       "",
       0},
      {{"--d-min", "3", "--merge-friedel", "-w", "CuKa1", "reflections", "tetragonal", "4", "6"},
       "",
       "h\tk\tl\td\ttwo_theta\n0\t0\t1\t6\t14.7523\n1\t0\t0\t4\t22.2061\n0\t1\t0\t4\t22.2061\n1\t0\t1\t3.3282\t26."
       "7644\n"
       "1\t0\t-1\t3.3282\t26.7644\n0\t1\t1\t3.3282\t26.7644\n0\t1\t-1\t3.3282\t26.7644\n0\t0\t2\t3\t29.7564\n",
       "",
       0},
      {{"zone-axis", "1", "0", "0", "0", "2", "0"},
       "",
       "h1\tk1\tl1\th2\tk2\tl2\tu\tv\tw\n1\t0\t0\t0\t2\t0\t0\t0\t1\n",
       "",
       0},
      {{"in-zone"},
       "1 1 1 1 -1 0\n1 0 0 1 0 0\n",
       "h\tk\tl\tu\tv\tw\tin_zone\n1\t1\t1\t1\t-1\t0\tyes\n1\t0\t0\t1\t0\t0\tno\n",
       "",
       0},
      {{"--directions", "to-four", "1", "0", "0"}, "", "u\tv\tw\tu4\tv4\tt4\tw4\n1\t0\t0\t2\t-1\t-1\t0\n", "", 0},
      {{"to-rhombohedral-axes", "0", "0", "3"}, "", "H\tK\tL\th\tk\tl\n0\t0\t3\t1\t1\t1\n", "", 0},
  });
}

// Well-formed questions that have no answer. A bad cell stops the run before the header, so
// standard output stays empty; a bad row comes after the header, which is therefore expected even
// when no row follows it. In the first run the refused row 2 does not stop row 3 from being
// answered, yet the status is still 1.
TEST(CommandLine, QuestionsWithoutAnAnswerAreNamedWithStatusOne) {
  // 65537 must be refused before it is narrowed to 16 bits, where it would wrap to 1 and give the
  // spacing of (1 0 0). For (3 0 0) in a cell of 4, 2d = 2.667 is shorter than the wavelength 3,
  // so no angle exists. (1 2 3) x (2 4 6) is the zero vector, and (1 1 1) gives -1 + 1 + 1 = 1, no
  // multiple of 3. Rows from standard input are named by number, those from the arguments by their
  // indices.
  expect_runs({
      {{"spacing", "cubic", "4"},
       "1 0 0 0 0 0 2 0 0",
       "h\tk\tl\td\n1\t0\t0\t4\n2\t0\t0\t2\n",
       "latcalc: row 2: the plane (0 0 0) has no spacing\n",
       1},
      {{"spacing", "cubic", "-1", "1", "0", "0"},
       "",
       "",
       "latcalc: no such cell: the edge a is not a finite positive length.\n",
       1},
      {{"spacing", "cubic", "4", "65537", "0", "0"},
       "",
       "h\tk\tl\td\n",
       "latcalc: (65537 0 0): an index is outside -32768 to 32767\n",
       1},
      {{"-w", "3", "two-theta", "cubic", "4", "3", "0", "0"},
       "",
       "h\tk\tl\ttwo_theta\n",
       "latcalc: (3 0 0): the wavelength cannot reach these planes (lambda > 2d)\n",
       1},
      {{"--four-index", "spacing", "hexagonal", "3", "5", "1", "1", "1", "0"},
       "",
       "h\tk\ti\tl\td\n",
       "latcalc: (1 1 1 0): i is not -(h + k) in (h k i l)\n",
       1},
      {{"zone-axis", "1", "2", "3", "2", "4", "6"},
       "",
       "h1\tk1\tl1\th2\tk2\tl2\tu\tv\tw\n",
       "latcalc: (1 2 3) and (2 4 6): the two triples are parallel: they define no zone\n",
       1},
      {{"to-rhombohedral-axes", "1", "1", "1"},
       "",
       "H\tK\tL\th\tk\tl\n",
       "latcalc: (1 1 1): -H + K + L is not a multiple of 3: no plane of the rhombohedral lattice in the obverse "
       "setting\n",
       1},
      {{"to-hexagonal", "cubic", "4"}, "", "", "latcalc: the cell is not rhombohedral\n", 1},
  });
}

// Mistakes in the call itself. Standard output is expected empty, without even a header, so these
// checks have to come before anything is printed; a script then never takes a refused call for an
// empty table.
TEST(CommandLine, UsageErrorsSayWhatAndPointToTheHelp) {
  // The messages name the word at fault and, where something is missing, what was wanted. A wrong
  // count is told in numbers: orthorhombic wants a b c, and two were given. A name that is no
  // known line, such as CuKg, is then read as a number, hence its message about the wavelength.
  expect_runs({
      {{"frobnicate"}, "", "", "latcalc: unknown question 'frobnicate'\n" + try_help, 2},
      {{"spacing", "cubik", "4"}, "", "", "latcalc: unknown crystal system 'cubik'\n" + try_help, 2},
      {{"spacing", "orthorhombic", "4", "5"},
       "",
       "",
       "latcalc: 'orthorhombic' takes 3 parameters: a b c; 2 were given\n" + try_help,
       2},
      {{"spacing", "cubic", "x"}, "", "", "latcalc: 'x' is not a number (a cell parameter)\n" + try_help, 2},
      {{"spacing", "cubic", "4", "1", "0"},
       "",
       "",
       "latcalc: the indices come 3 to a row; 2 were given\n" + try_help,
       2},
      {{"spacing", "cubic", "4", "1", "0", "0.5"}, "", "", "latcalc: '0.5' is not an integer index\n" + try_help, 2},
      {{"two-theta", "cubic", "4", "1", "0", "0"},
       "",
       "",
       "latcalc: two-theta needs a wavelength: --wavelength, --energy or --voltage\n" + try_help,
       2},
      {{"lines", "cubic", "4"}, "", "", "latcalc: 'lines' needs --d-min\n" + try_help, 2},
      {{"--digits", "18", "spacing", "cubic", "4"}, "", "", "latcalc: the digits '18' are not 1 to 17\n" + try_help, 2},
      {{"--colour", "spacing"}, "", "", "latcalc: unrecognized option '--colour'\n" + try_help, 2},
      {{"--digits"}, "", "", "latcalc: option '--digits' requires an argument\n" + try_help, 2},
      {{"--four-index", "spacing", "cubic", "4"},
       "",
       "",
       "latcalc: four indices belong to hexagonal cells\n" + try_help,
       2},
      {{"-w", "CuKg", "two-theta", "cubic", "4"},
       "",
       "",
       "latcalc: 'CuKg' is not a number (the wavelength)\n" + try_help,
       2},
  });
}

// Each entry read as a user types it, refused the same way wherever it is
// read, and options handled as GNU programs handle them.
TEST(CommandLine, ReadsEveryEntryOneWay) {
  // The first input passes its length, 25, because it holds a NUL after five characters: built
  // from the bare literal, the string would end there and the two later rows would be lost. A bad
  // index on standard input costs its row and gives status 1, while '0.5' among the arguments of
  // the test above is a usage error with status 2. In -hfoo, h takes no value, so f is read as a
  // further option and the help is not printed. --dig can only mean --digits, whereas --d fits
  // five options and is refused.
  expect_runs({
      // Rows from standard input: a stray byte or a word named with its row;
      // the rows before and after still answered.
      {{"spacing", "cubic", "4"},
       std::string("1 0 2\0xyz\nxxxx 1 0\n1 0 0\n", 25),
       "h\tk\tl\td\n1\t0\t0\t4\n",
       "latcalc: row 1: '2\\x00xyz' is not an integer index\nlatcalc: row 2: 'xxxx' is not an integer index\n",
       1},
      {{"spacing", "cubic", "4"},
       "1 0 0 1",
       "h\tk\tl\td\n1\t0\t0\t4\n",
       "latcalc: row 2: the input ended within the row: 3 indices to a row, 1 given\n",
       1},
      // An index beyond any integer type is echoed as typed.
      {{"spacing", "cubic", "4", "99999999999999999999999", "0", "0"},
       "",
       "h\tk\tl\td\n",
       "latcalc: (99999999999999999999999 0 0): an index is outside -32768 to 32767\n",
       1},
      // One number syntax: decimal, for parameters and options alike.
      {{"spacing", "cubic", "0x10", "1", "0", "0"},
       "",
       "",
       "latcalc: '0x10' is not a number (a cell parameter)\n" + try_help,
       2},
      {{"spacing", "cubic", "inf", "1", "0", "0"},
       "",
       "",
       "latcalc: 'inf' is not a number (a cell parameter)\n" + try_help,
       2},
      {{"spacing", "cubic", "1e999", "1", "0", "0"},
       "",
       "",
       "latcalc: '1e999' is beyond the range of a double (a cell parameter)\n" + try_help,
       2},
      {{"--digits", "0x5", "spacing", "cubic", "4"},
       "",
       "",
       "latcalc: the digits '0x5' are not 1 to 17\n" + try_help,
       2},
      // Systems in any case, and by their first letters.
      {{"spacing", "Cubic", "4", "1", "0", "0"}, "", "h\tk\tl\td\n1\t0\t0\t4\n", "", 0},
      {{"spacing", "HEX", "3", "5", "0", "0", "1"}, "", "h\tk\tl\td\n0\t0\t1\t5\n", "", 0},
      {{"spacing", "cu", "4", "1", "0", "0"}, "", "", "latcalc: unknown crystal system 'cu'\n" + try_help, 2},
      {{"spacing", "cubic"}, "", "", "latcalc: 'cubic' takes 1 parameter: a; 0 were given\n" + try_help, 2},
      // GNU options: no argument where none is taken, abbreviations, -- and
      // negative numbers after the question.
      {{"-hfoo"}, "", "", "latcalc: invalid option -- 'f'\n" + try_help, 2},
      {{"--help=foo"}, "", "", "latcalc: option '--help' doesn't allow an argument\n" + try_help, 2},
      {{"--four-index=yes", "spacing"},
       "",
       "",
       "latcalc: option '--four-index' doesn't allow an argument\n" + try_help,
       2},
      {{"--version=2"}, "", "", "latcalc: option '--version' doesn't allow an argument\n" + try_help, 2},
      {{"--d", "2", "lines", "cubic", "4"},
       "",
       "",
       "latcalc: option '--d' is ambiguous; possibilities: '--directions' '--d-min' '--digits' '--doublet' "
       "'--double-diffraction'\n" +
           try_help,
       2},
      {{"--dig", "3", "spacing", "cubic", "4.5", "1", "0", "0", "--", "-1", "0", "0"},
       "",
       "h\tk\tl\td\n1\t0\t0\t4.5\n-1\t0\t0\t4.5\n",
       "",
       0},
      {{"spacing", "cubic", "4", "-1", "0", "0", "--digits", "2", "0", "-3", "0"},
       "",
       "h\tk\tl\td\n-1\t0\t0\t4\n0\t-3\t0\t1.3\n",
       "",
       0},
      // A bad option value is a usage error wherever it is read; an option
      // is given once.
      {{"-w", "0", "two-theta", "cubic", "5.43", "1", "1", "1"},
       "",
       "",
       "latcalc: --wavelength '0': the wavelength, energy or voltage is not finite and positive\n" + try_help,
       2},
      {{"--energy=0", "two-theta", "cubic", "5.43", "1", "1", "1"},
       "",
       "",
       "latcalc: --energy '0': the wavelength, energy or voltage is not finite and positive\n" + try_help,
       2},
      {{"--energy=1e-308", "two-theta", "cubic", "5.43", "1", "1", "1"},
       "",
       "",
       "latcalc: --energy '1e-308': the answer lies beyond the range of a double (overflow)\n" + try_help,
       2},
      {{"--d-min", "0", "lines", "cubic", "5.43"},
       "",
       "",
       "latcalc: --d-min '0': d_min is not a finite positive length\n" + try_help,
       2},
      {{"-w", "1", "-w", "2", "two-theta", "cubic", "4"},
       "",
       "",
       "latcalc: option '--wavelength' given twice, or with another wavelength option\n" + try_help,
       2},
      {{"-w", "1", "--voltage", "200", "two-theta", "cubic", "4"},
       "",
       "",
       "latcalc: option '--voltage' given twice, or with another wavelength option\n" + try_help,
       2},
      {{"--centring", "R", "--d-min", "2", "lines", "cubic", "4"},
       "",
       "",
       "latcalc: the centring R belongs to hexagonal axes: a cell in rhombohedral axes is primitive (P)\n" + try_help,
       2},
  });
}

// Four indices where the axes are hexagonal: read, checked and converted as
// the cell's questions read them, and refused where they do not apply.
TEST(CommandLine, FourIndicesWhereverTheAxesAreHexagonal) {
  // The redundant index is checked on input and computed on output. (1 1 -2 0) and (0 0 0 1) give
  // [1 -1 0] in three indices; in four, u = (2 * 1 + 1)/3 = 1, v = (-2 - 1)/3 = -1 and t = 0,
  // printed as 1 -1 0 0. Only the hexagonal side of a conversion takes four: to-hexagonal-axes
  // still reads three indices and writes four. With --d-min 2.4, (1 0 -1 1) at 2.305 falls out.
  // Unmerged reflections list both (0 0 0 1) and (0 0 0 -1).
  expect_runs({
      {{"--four-index", "zone-axis", "1", "0", "-1", "0", "0", "1", "-1", "0"},
       "",
       "h1\tk1\ti1\tl1\th2\tk2\ti2\tl2\tu\tv\tt\tw\n1\t0\t-1\t0\t0\t1\t-1\t0\t0\t0\t0\t1\n",
       "",
       0},
      {{"--four-index", "zone-axis", "1", "1", "-2", "0", "0", "0", "0", "1"},
       "",
       "h1\tk1\ti1\tl1\th2\tk2\ti2\tl2\tu\tv\tt\tw\n1\t1\t-2\t0\t0\t0\t0\t1\t1\t-1\t0\t0\n",
       "",
       0},
      {{"--four-index", "in-zone", "0", "0", "0", "1", "0", "0", "0", "1"},
       "",
       "h\tk\ti\tl\tu\tv\tt\tw\tin_zone\n0\t0\t0\t1\t0\t0\t0\t1\tno\n",
       "",
       0},
      {{"--four-index", "to-rhombohedral-axes", "1", "0", "-1", "4"},
       "",
       "H\tK\tI\tL\th\tk\tl\n1\t0\t-1\t4\t2\t1\t1\n",
       "",
       0},
      {{"--four-index", "to-hexagonal-axes", "2", "1", "1"}, "", "h\tk\tl\tH\tK\tI\tL\n2\t1\t1\t1\t0\t-1\t4\n", "", 0},
      {{"--four-index", "to-hexagonal-axes", "1", "0", "0", "5"},
       "",
       "",
       "latcalc: the indices come 3 to a row; 4 were given\n" + try_help,
       2},
      {{"--four-index", "zone-plane", "1", "1", "1", "0", "0", "0", "0", "1"},
       "",
       "u1\tv1\tt1\tw1\tu2\tv2\tt2\tw2\th\tk\ti\tl\n",
       "latcalc: [1 1 1 0] and [0 0 0 1]: t is not -(u + v) in [u v t w]\n",
       1},
      {{"--four-index", "to-four", "1", "0", "0"},
       "",
       "",
       "latcalc: --four-index does not apply to 'to-four'\n" + try_help,
       2},
      {{"--four-index", "--d-min", "2.4", "lines", "hexagonal", "3", "5"},
       "",
       "d\tmultiplicity\th\tk\ti\tl\n5\t2\t0\t0\t0\t1\n2.59808\t6\t1\t0\t-1\t0\n2.5\t2\t0\t0\t0\t2\n",
       "",
       0},
      {{"--four-index", "--d-min", "4", "reflections", "hexagonal", "3", "5"},
       "",
       "h\tk\ti\tl\td\n0\t0\t0\t1\t5\n0\t0\t0\t-1\t5\n",
       "",
       0},
  });
}

// Reads a whole file as raw bytes, without newline translation. A file that cannot be opened gives
// an empty string and no error, so callers must check for empty before they search the text.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are a default-made iterator, which marks the end of the stream.
  return {std::istreambuf_iterator<char>(in), {}};
}

// A question is declared once, in the command line's table: the help, the
// manual page and the Python stub each name every one.
// A space group on the lists: its absences, its merge by the Laue class, the
// forms of each line in the notation of the axes, and its description; and
// the refusals of a group that is unknown, does not apply or does not fit.
TEST(CommandLine, SpaceGroupsOnTheLists) {
  // The cell shared by the calcite runs, in hexagonal axes. The c glide shows in the results: (0 0
  // 3) would have d = 17.061/3 = 5.687, well above the limit of 3, and passes the R centring, but
  // it is absent and must not be listed.
  const std::string calcite[] = {"hexagonal", "4.9896", "17.061"};
  // Appends the cell to a copy of the arguments. The question therefore has to be the last word
  // passed in, since the crystal system and its lengths must follow it directly.
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), std::begin(calcite), std::end(calcite));
    return args;
  };
  // In the Fd-3m list, (5 1 1) and (3 3 3) both have h^2 + k^2 + l^2 = 27 and so share one line of
  // multiplicity 24 + 8 = 32, split again in the forms column. A group that is unknown, or clashes
  // with other options, is a usage error with status 2; a known group whose symmetry does not fit
  // the cell gives status 1. R-3c:R is refused for that reason: its operations are written for
  // rhombohedral axes, and the cell here is hexagonal.
  expect_runs({
      {with({"-g", "R-3c", "--merge=laue", "--d-min", "3", "reflections"}), "",
       "h\tk\tl\td\n1\t0\t-2\t3.85478\n1\t0\t4\t3.03555\n", "", 0},
      {with({"--space-group=167", "--d-min", "3", "--four-index", "lines"}), "",
       "d\tmultiplicity\th\tk\ti\tl\tforms\n3.85478\t6\t0\t1\t-1\t2\t{0 1 -1 2} 6\n"
       "3.03555\t6\t1\t0\t-1\t4\t{1 0 -1 4} 6\n",
       "", 0},
      {{"--d-min", "1.04", "-g", "Fd-3m", "lines", "cubic", "5.4309"},
       "",
       "d\tmultiplicity\th\tk\tl\tforms\n3.13553\t8\t1\t1\t1\t{1 1 1} 8\n1.92011\t12\t2\t2\t0\t{2 2 0} 12\n"
       "1.63748\t24\t3\t1\t1\t{3 1 1} 24\n1.56777\t8\t2\t2\t2\t{2 2 2} 8\n1.35773\t6\t4\t0\t0\t{4 0 0} 6\n"
       "1.24593\t24\t3\t3\t1\t{3 3 1} 24\n1.10858\t24\t4\t2\t2\t{4 2 2} 24\n"
       "1.04518\t32\t5\t1\t1\t{5 1 1} 24, {3 3 3} 8\n",
       "",
       0},
      {{"space-group", "P", "21/c"},
       "",
       "property\tvalue\nnumber\t14\nhermann_mauguin\tP 1 21/c 1\nshort\tP21/c\nhall\t-P 2ybc\n"
       "crystal_system\tmonoclinic\npoint_group\t2/m\nlaue_class\t2/m\ncentring\tP\ncentrosymmetric\tyes\n"
       "order\t4\noperation\tx,y,z\noperation\t-x,y+1/2,-z+1/2\noperation\t-x,-y,-z\noperation\tx,-y+1/2,z+1/2\n",
       "",
       0},
      {{"-g", "Fd-3m", "--d-min", "1", "lines", "tetragonal", "5", "6"},
       "",
       "",
       "latcalc: the space group F d -3 m:1 (227, cubic) does not fit the tetragonal cell: its symmetry does not "
       "keep the cell's metric\n",
       1},
      {with({"-g", "R-3c:R", "--d-min", "3", "reflections"}), "", "",
       "latcalc: the space group R -3 c:R (167, trigonal) does not fit the hexagonal cell: its symmetry does not keep "
       "the cell's metric\n",
       1},
      {{"-g", "Fd3x", "--d-min", "1", "lines", "cubic", "5"},
       "",
       "",
       "latcalc: unknown space group 'Fd3x'; the nearest names: Fd-3, Fd-3m, Fd-3c\n" + try_help,
       2},
      {{"-g", "Fd-3m", "spacing", "cubic", "5", "1", "1", "1"},
       "",
       "",
       "latcalc: --space-group does not apply to 'spacing'\n" + try_help,
       2},
      {{"--merge=laue", "--d-min", "2", "reflections", "cubic", "5"},
       "",
       "",
       "latcalc: --merge=laue needs a space group (--space-group)\n" + try_help,
       2},
      {{"--merge=point", "--d-min", "2", "reflections", "cubic", "5"},
       "",
       "",
       "latcalc: --merge 'point' is neither friedel nor laue\n" + try_help,
       2},
      {{"--merge-friedel", "--merge=laue", "-g", "225", "--d-min", "2", "reflections", "cubic", "5"},
       "",
       "",
       "latcalc: option '--merge' given twice, or with --merge-friedel\n" + try_help,
       2},
      {{"-g", "Fm-3m", "--centring", "I", "--d-min", "2", "reflections", "cubic", "5"},
       "",
       "",
       "latcalc: the centring I is not that of the space group F m -3 m (F)\n" + try_help,
       2},
      {{"space-group"}, "", "", "latcalc: 'space-group' needs a space group: a number or a symbol\n" + try_help, 2},
      {{"space-group", "231"},
       "",
       "",
       "latcalc: unknown space group '231': the numbers run from 1 to 230, a setting after a colon\n" + try_help,
       2},
  });
}

// Loops over the program's table and not over a list kept here, so a question added to the table
// fails this test until the help, the manual page and the stub name it too.
TEST(CommandLine, EveryQuestionIsInTheHelpTheManualAndTheStub) {
  // The braces matter: with std::string_view() in their place, this line would declare a function
  // and not an object.
  latcalc::Input in(std::string_view{});
  latcalc::Output help;
  latcalc::Output err;
  // ASSERT, because without the help text each lookup below would fail and bury the real cause.
  ASSERT_EQ(latcalc::run_command({"--help"}, in, help, err), 0);
  // LATCALC_SOURCE_DIR has to be a string literal set by the build, since it is joined to the path
  // by placing the two literals side by side. The files are read from the source tree when the
  // test runs.
  const std::string manual = file_text(LATCALC_SOURCE_DIR "/doc/latcalc.1");
  const std::string stub = file_text(LATCALC_SOURCE_DIR "/python/latcalc.pyi");
  // Stops here if a file could not be read, which file_text reports only as empty text.
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(stub.empty());
  for (const latcalc::question_entry& q : latcalc::questions) {
    // The spaces on both sides make this a match of the whole name: without the one behind,
    // to-hexagonal would be found inside to-hexagonal-axes.
    EXPECT_NE(help.text().find("  " + std::string(q.name) + " "), std::string::npos) << q.name;
    std::string roff;  // a hyphen is \\- in the manual page
    // Rewrites the name as the manual spells it, so zone-axis is searched as zone\-axis. Both
    // branches are std::string because the conditional needs one common type.
    for (const char ch : q.name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(manual.find(roff), std::string::npos) << q.name;
    // The table holds a separate Python name, since a hyphen cannot stand in an identifier. The
    // "(" or ":" right after it keeps a longer name with the same beginning from matching.
    const std::string python(q.python);  // a function, or a class
    EXPECT_TRUE(stub.find("def " + python + "(") != std::string::npos ||
                stub.find("class " + python + ":") != std::string::npos)
        << q.python;
  }
}

// Both spellings must succeed with an empty error stream, so that the help can be piped. Just the
// first line of its text is fixed here; the wording below it may change freely.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    latcalc::Input in(std::string_view{});
    latcalc::Output out;
    latcalc::Output err;
    EXPECT_EQ(latcalc::run_command({option}, in, out, err), 0);
    // rfind with position 0 can match at the very start only, so this asks whether the text begins
    // with the usage line.
    EXPECT_EQ(out.text().rfind("Usage: latcalc\n", 0), 0u);
    EXPECT_EQ(err.text(), "");
  }
  // The expected text is built from LATCALC_VERSION, so a new version number needs no change here.
  expect_runs({{{"--version"}, "", std::string("latcalc ") + LATCALC_VERSION + "\n", "", 0}});
}

}  // namespace

namespace {

// Ends in a slash, so a file name can be added directly. This unnamed namespace is the same one as
// above, within one source file, so expect_runs and try_help remain visible.
const std::string structures = LATCALC_SOURCE_DIR "/tests/structures/";

TEST(CommandLine, StructuresFromACif) {
  const std::string si = structures + "silicon.cif";
  // With --doublet, the wavelength column tells the two components apart. The second has half the
  // weight and its own lp, which gives 50 * 15.0736/15.1545 = 49.7329. The f_imag of 8.27695e-15
  // is a rounding residue of a sum that cancels; it is compared as text, so changing the order of
  // that sum can break the row though the physics is the same.
  expect_runs({
      {{"--cif", si, "density"}, "", "formula\tz\tvolume\tdensity\nSi\t8\t160.183\t2.32919\n", "", 0},
      {{"--cif", si, "volume"}, "", "volume\n160.183\n", "", 0},
      {{"volume", "hexagonal", "4.9134", "5.4052"}, "", "volume\n113.007\n", "", 0},
      {{"--cif", si, "spacing", "1", "1", "1"}, "", "h\tk\tl\td\n1\t1\t1\t3.13553\n", "", 0},
      {{"--cif", si, "structure-factors", "2", "2", "0"},
       "",
       "h\tk\tl\tf_real\tf_imag\tf_squared\n2\t2\t0\t67.5865\t8.27695e-15\t4567.93\n",
       "",
       0},
      {{"--cif", si, "--radiation", "neutron", "structure-factors", "4", "0", "0"},
       "",
       "h\tk\tl\tf_real\tf_imag\tf_squared\n4\t0\t0\t31.1718\t0\t971.683\n",
       "",
       0},
      // The group comes from the file: the lines have their forms, (2 0 0) and (2 2 2) are not there.
      {{"--cif", si, "-w", "CuKa1", "--two-theta", "25:50", "lines"},
       "",
       "d\tmultiplicity\th\tk\tl\ttwo_theta\tforms\n3.13553\t8\t1\t1\t1\t28.4425\t{1 1 1} 8\n"
       "1.92011\t12\t2\t2\t0\t47.303\t{2 2 0} 12\n",
       "",
       0},
      {{"--cif", si, "-w", "CuKa1", "--two-theta", "25:50", "pattern"},
       "",
       "two_theta\td\tintensity\tmultiplicity\th\tk\tl\tf_squared\tlp\tforms\n"
       "28.4425\t3.13553\t100\t8\t1\t1\t1\t3469.49\t15.1545\t{1 1 1} 8\n"
       "47.303\t1.92011\t64.524\t12\t2\t2\t0\t4567.93\t4.9513\t{2 2 0} 12\n",
       "",
       0},
      {{"--cif", si, "-w", "CuKa1", "--doublet", "--two-theta", "28:29", "pattern"},
       "",
       "two_theta\td\tintensity\tmultiplicity\th\tk\tl\tf_squared\tlp\tforms\twavelength\n"
       "28.4425\t3.13553\t100\t8\t1\t1\t1\t3469.49\t15.1545\t{1 1 1} 8\t1\n"
       "28.5141\t3.13553\t49.7329\t8\t1\t1\t1\t3469.49\t15.0736\t{1 1 1} 8\t2\n",
       "",
       0},
  });
}

// A measured value is read as a spacing, or as 2 theta in degrees once a wavelength is given. The
// error is calculated minus measured in that same unit: 28.4425 - 28.44 = 0.0025.
TEST(CommandLine, LinesAtMeasuredValues) {
  // A value with no line near it, such as 2.2, gives no row and no message, and the status stays
  // 0. A window that reaches outside the possible values, as around -3, is refused with status 1.
  expect_runs({
      {{"which", "cubic", "5.4309", "3.1355", "2.2"},
       "",
       "measured\td\terror\tmultiplicity\th\tk\tl\n3.1355\t3.13553\t3.15769e-05\t8\t1\t1\t1\n",
       "",
       0},
      // By 2 theta with a wavelength: (2 0 0) at 32.96 degrees is absent in Fd-3m.
      {{"-g", "Fd-3m", "-w", "CuKa1", "which", "cubic", "5.4309", "28.44", "32.96"},
       "",
       "measured\ttwo_theta\td\terror\tmultiplicity\th\tk\tl\tforms\n"
       "28.44\t28.4425\t3.13553\t0.00250291\t8\t1\t1\t1\t{1 1 1} 8\n",
       "",
       0},
      {{"--tolerance", "0.02", "which", "cubic", "5", "-3"},
       "",
       "measured\td\terror\tmultiplicity\th\tk\tl\n",
       "latcalc: d -3 within 0.02: the window leaves the range of spacings or angles\n",
       1},
      {{"which", "cubic", "5"}, "", "", "latcalc: 'which' needs measured values after the cell\n" + try_help, 2},
      {{"--tolerance", "1", "spacing", "cubic", "5", "1", "0", "0"},
       "",
       "",
       "latcalc: --tolerance does not apply to 'spacing'\n" + try_help,
       2},
  });
}

// Spots satisfy hu + kv + lw = 0, so zone [1 1 0] shows h = -k. They lie at wavelength * camera
// length / d: 0.0250793 * 1000 / 3.13553 = 7.998. Without a camera length the unit is 1/d, and the
// same spot lies at 0.318925.
TEST(CommandLine, ZonePatternsAndSpotIndexing) {
  // The first spot sets the x axis unless --x-along names another, which must itself lie in the
  // zone: (1 0 0) on [1 1 0] gives 1, not 0. Values such as 9.79526e-16 are 7.99843 * sin(pi) in
  // doubles, and are compared as text, so rearranged arithmetic changes them. In index-spots the
  // third spot is the sum of the first two, (1 1 1) + (0 2 2) = (1 3 3), and the zone their cross
  // product, [0 -2 2] reduced to [0 -1 1]. Too few measured values there give status 1 without the
  // hint.
  expect_runs({
      {{"-g", "Fd-3m", "--voltage", "200", "--camera-length", "1000", "--d-min", "1.9", "zone-pattern", "cubic",
        "5.4309", "1", "1", "0"},
       "",
       "h\tk\tl\tx\ty\td\tangle\n1\t-1\t1\t7.99843\t0\t3.13553\t0\n1\t-1\t-1\t2.66614\t7.541\t3.13553\t70.5288\n"
       "-1\t1\t1\t-2.66614\t-7.541\t3.13553\t250.529\n-1\t1\t-1\t-7.99843\t9.79526e-16\t3.13553\t180\n"
       "2\t-2\t0\t10.6646\t7.541\t1.92011\t35.2644\n-2\t2\t0\t-10.6646\t-7.541\t1.92011\t215.264\n",
       "",
       0},
      // (0 0 2), forbidden by the diamond glide, is reached by (1 -1 1) + (-1 1 1).
      {{"-g", "Fd-3m", "--voltage", "200", "--d-min", "2.7", "--double-diffraction", "zone-pattern", "cubic", "5.4309",
        "1", "1", "0"},
       "",
       "h\tk\tl\tx\ty\td\tangle\tforbidden\n1\t-1\t1\t0.318925\t0\t3.13553\t0\tno\n"
       "1\t-1\t-1\t0.106308\t0.300686\t3.13553\t70.5288\tno\n-1\t1\t1\t-0.106308\t-0.300686\t3.13553\t250.529\tno\n"
       "-1\t1\t-1\t-0.318925\t3.90571e-17\t3.13553\t180\tno\n0\t0\t2\t0.212617\t-0.300686\t2.71545\t305.264\tyes\n"
       "0\t0\t-2\t-0.212617\t0.300686\t2.71545\t125.264\tyes\n",
       "",
       0},
      {{"-g", "Fd-3m", "index-spots", "cubic", "5.4309", "3.14", "1.92", "35.3"},
       "",
       "h1\tk1\tl1\th2\tk2\tl2\tu\tv\tw\td1\td2\tangle\th3\tk3\tl3\td3\terror\n"
       "1\t1\t1\t0\t2\t2\t0\t-1\t1\t3.13553\t1.92011\t35.2644\t1\t3\t3\t1.24593\t0.0796213\n",
       "",
       0},
      {{"zone-pattern", "cubic", "5", "1", "1", "0"},
       "",
       "",
       "latcalc: zone-pattern needs a wavelength: --wavelength, --energy or --voltage\n" + try_help,
       2},
      {{"--voltage", "200", "--x-along", "0,0,2", "--d-min", "2.8", "zone-pattern", "cubic", "4", "1", "1", "0"},
       "",
       "h\tk\tl\tx\ty\td\tangle\n0\t0\t1\t0.25\t0\t4\t0\n0\t0\t-1\t-0.25\t3.06162e-17\t4\t180\n"
       "1\t-1\t0\t2.16489e-17\t0.353553\t2.82843\t90\n-1\t1\t0\t-6.49467e-17\t-0.353553\t2.82843\t270\n",
       "",
       0},
      {{"--voltage", "200", "--x-along", "1,0,0", "zone-pattern", "cubic", "4", "1", "1", "0"},
       "",
       "",
       "latcalc: --x-along does not lie in the zone\n",
       1},
      {{"--voltage", "200", "zone-pattern", "cubic", "5", "1", "1"},
       "",
       "",
       "latcalc: 'zone-pattern' reads one zone axis of 3 indices after the cell\n" + try_help,
       2},
      {{"--ratio", "zone-pattern", "cubic", "5", "1", "1", "0"},
       "",
       "",
       "latcalc: --ratio does not apply to 'zone-pattern'\n" + try_help,
       2},
      {{"--camera-length", "100", "index-spots", "cubic", "5", "2", "3", "40"},
       "",
       "",
       "latcalc: --camera-length does not apply to 'index-spots'\n" + try_help,
       2},
      {{"index-spots", "cubic", "5", "2", "3"},
       "",
       "",
       "latcalc: index-spots reads three values, d1 d2 angle (or R1 R2 angle); 2 were given\n",
       1},
  });
}

// In the angle table, hm km lm is the member of the second form that makes the angle with h1 k1
// l1: (1 1 0) stands at 45 degrees from (1 0 0), (-1 -1 0) at 135. Angles of 0 and 180 are left
// out, so {1 0 0} with itself has one row, 90.
TEST(CommandLine, AngleTablesRingsAndStereograms) {
  // One camera constant is fitted to both rings, so the errors take opposite signs: 25.103/10.66 =
  // 2.35488 against d = 2.35478. A pole at angle t from the view lies at tan(t/2), so (0 1 1) at
  // 45 degrees falls at 0.414214; poles below the rim are dropped, those on it kept in both
  // senses. For folz-radius, h + k is even in an F lattice, so layer 2 is the first on [1 1 0], at
  // height 2/7.680 = 0.2604, which gives 114.1.
  expect_runs({
      // The cubic table of every textbook.
      {{"--max-index", "1", "angle-table", "cubic", "4"},
       "",
       "h1\tk1\tl1\th2\tk2\tl2\tangle\thm\tkm\tlm\n"
       "1\t0\t0\t1\t0\t0\t90\t0\t-1\t0\n"
       "1\t0\t0\t1\t1\t0\t45\t1\t1\t0\n"
       "1\t0\t0\t1\t1\t0\t90\t0\t-1\t1\n"
       "1\t0\t0\t1\t1\t0\t135\t-1\t-1\t0\n"
       "1\t0\t0\t1\t1\t1\t54.7356\t1\t1\t1\n"
       "1\t0\t0\t1\t1\t1\t125.264\t-1\t-1\t-1\n"
       "1\t1\t0\t1\t1\t0\t60\t1\t0\t1\n"
       "1\t1\t0\t1\t1\t0\t90\t1\t-1\t0\n"
       "1\t1\t0\t1\t1\t0\t120\t-1\t0\t-1\n"
       "1\t1\t0\t1\t1\t1\t35.2644\t1\t1\t1\n"
       "1\t1\t0\t1\t1\t1\t90\t1\t-1\t1\n"
       "1\t1\t0\t1\t1\t1\t144.736\t-1\t-1\t-1\n"
       "1\t1\t1\t1\t1\t1\t70.5288\t1\t-1\t1\n"
       "1\t1\t1\t1\t1\t1\t109.471\t-1\t1\t-1\n",
       "",
       0},
      {{"-g", "Fm-3m", "--fit-camera-constant", "index-rings", "cubic", "4.0786", "10.66", "12.31"},
       "",
       "camera_constant\n"
       "25.103\n"
       "ring\tradius\td\terror\tmultiplicity\th\tk\tl\n"
       "1\t10.66\t2.35478\t-9.75389e-05\t8\t1\t1\t1\n"
       "2\t12.31\t2.0393\t6.33488e-05\t6\t2\t0\t0\n",
       "",
       0},
      {{"--max-index", "1", "stereogram", "cubic", "4"},
       "",
       "h\tk\tl\tx\ty\n"
       "-1\t-1\t0\t-0.707107\t-0.707107\n"
       "-1\t-1\t1\t-0.366025\t-0.366025\n"
       "-1\t0\t0\t-1\t0\n"
       "-1\t0\t1\t-0.414214\t0\n"
       "-1\t1\t0\t-0.707107\t0.707107\n"
       "-1\t1\t1\t-0.366025\t0.366025\n"
       "0\t-1\t0\t0\t-1\n"
       "0\t-1\t1\t0\t-0.414214\n"
       "0\t0\t1\t0\t0\n"
       "0\t1\t0\t0\t1\n"
       "0\t1\t1\t0\t0.414214\n"
       "1\t-1\t0\t0.707107\t-0.707107\n"
       "1\t-1\t1\t0.366025\t-0.366025\n"
       "1\t0\t0\t1\t0\n"
       "1\t0\t1\t0.414214\t0\n"
       "1\t1\t0\t0.707107\t0.707107\n"
       "1\t1\t1\t0.366025\t0.366025\n",
       "",
       0},
      {{"-g", "Fd-3m", "--voltage", "200", "--camera-length", "1000", "folz-radius", "cubic", "5.4309", "1", "1", "0"},
       "",
       "folz_radius\n114.1\n",
       "",
       0},
      {{"--zone", "0,0,0", "--svg", "x.svg", "stereogram", "cubic", "4"},
       "",
       "",
       "latcalc: --zone '0,0,0' is no direction\n" + try_help,
       2},
      {{"--zone", "1,0,0", "stereogram", "cubic", "4"},
       "",
       "",
       "latcalc: --zone does not apply to 'stereogram'\n" + try_help,
       2},
      {{"--view", "1,1", "stereogram", "cubic", "4"}, "", "", "latcalc: --view '1,1' is not U,V,W\n" + try_help, 2},
      {{"--up", "0,0,2", "stereogram", "cubic", "4"}, "", "", "latcalc: --up lies along the view\n", 1},
      {{"--view", "1,1,1", "spacing", "cubic", "4", "1", "0", "0"},
       "",
       "",
       "latcalc: --view does not apply to 'spacing'\n" + try_help,
       2},
  });
}

// Refusals around a structure file. Options that contradict it, lack a wavelength or do not apply
// are usage errors with status 2; a file that cannot be read or written gives status 1.
TEST(CommandLine, StructureRefusals) {
  const std::string si = structures + "silicon.cif";
  // The picture that cannot be written still leaves the full table on standard output, so the
  // status alone tells a script that something failed. The path in the last message is built from
  // the same string as the argument, as the source directory differs between machines. "No such
  // file or directory" is the system's own wording for a missing path.
  expect_runs({
      {{"pattern", "cubic", "5"}, "", "", "latcalc: 'pattern' needs a crystal structure: --cif FILE\n" + try_help, 2},
      {{"--cif", si, "pattern"},
       "",
       "",
       "latcalc: pattern needs a wavelength: --wavelength, --energy or --voltage\n" + try_help,
       2},
      {{"--cif", si, "-g", "Fm-3m", "lines"},
       "",
       "",
       "latcalc: --space-group with --cif: the structure has its own\n" + try_help,
       2},
      {{"--cif", si, "--radiation", "gamma", "pattern"},
       "",
       "",
       "latcalc: --radiation 'gamma' is none of xray, electron, neutron\n" + try_help,
       2},
      {{"--cif", si, "-w", "1.5", "--doublet", "pattern"},
       "",
       "",
       "latcalc: --doublet needs an anode's line by name (-w CuKa1, say)\n" + try_help,
       2},
      {{"--cif", si, "--two-theta", "20:90", "lines"},
       "",
       "",
       "latcalc: --two-theta needs a wavelength: --wavelength, --energy or --voltage\n" + try_help,
       2},
      {{"--cif", si, "-w", "CuKa1", "--two-theta", "90:20", "pattern"},
       "",
       "",
       "latcalc: --two-theta '90:20': the range must lie within 0 to 180 degrees, LO below HI\n" + try_help,
       2},
      {{"--cif", si, "--svg", "x.svg", "density"},
       "",
       "",
       "latcalc: --svg does not apply to 'density'\n" + try_help,
       2},
      {{"--cif", si, "-w", "CuKa1", "--eta", "0.3", "pattern"},
       "",
       "",
       "latcalc: --eta does not apply to 'pattern'\n" + try_help,
       2},
      {{"--cif", si, "-w", "CuKa1", "--two-theta", "20:30", "--svg", "/nonexistent/x.svg", "pattern"},
       "",
       "two_theta\td\tintensity\tmultiplicity\th\tk\tl\tf_squared\tlp\tforms\n"
       "28.4425\t3.13553\t100\t8\t1\t1\t1\t3469.49\t15.1545\t{1 1 1} 8\n",
       "latcalc: cannot write the picture /nonexistent/x.svg: No such file or directory\n",
       1},
      {{"--cif", si, "zone-axis", "1", "0", "0", "0", "1", "0"},
       "",
       "",
       "latcalc: --cif does not apply to 'zone-axis'\n" + try_help,
       2},
      {{"--cif", structures + "none.cif", "density"},
       "",
       "",
       "latcalc: " + structures + "none.cif: No such file or directory\n",
       1},
  });
}

}  // namespace
