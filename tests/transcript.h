// SPDX-License-Identifier: MIT
// The fixed texts of the dialogue, for building expected transcripts.
#pragma once

#include <string>

namespace transcript {

// Holds the dialogue's output in pieces that tests join in the order printed and compare character
// for character, spaces and line ends included. Typed answers are absent, since they are not
// echoed into the captured output. Prompts therefore open with a line end and close without one,
// so that joined pieces fall on the right lines.
inline const std::string banner =
    "A program to calculate the spacing between the\n"
    "crystallographic (hkl) planes, angle between planes,\n"
    "and the angle between zones.\n\n";
inline const std::string system_menu =
    "Is the material:\n\n\t(1) Cubic\n\t(2) Tetragonal\n\t(3) Orthorhomic\n\t(4) Hexagonal\n"
    "\t(5) Rhombohedral\n\t(6) Monoclinic\n\t(7) Triclinic\nInput number (1-7):";
// The cell prompts are kept apart because each system asks for its own set: opening(a) serves
// cubic, opening(a + b + c + beta) monoclinic.
inline const std::string a = "\nInput value for 'a' cell parameter:";
inline const std::string b = "\nInput value for 'b' cell parameter:";
inline const std::string c = "\nInput value for 'c' cell parameter:";
inline const std::string alpha = "\nInput value for 'alpha' in degrees:";
inline const std::string beta = "\nInput value for 'beta' in degrees:";
inline const std::string gamma = "\nInput value for 'gamma' in degrees:";
// The space after the last colon counts: a test that waits for this prompt compares the very end
// of the screen.
inline const std::string calculation_menu =
    "\nDo you want to find:\n\t (1) the inter planar spacing, d"
    "\n\t (2) the angle between planes (h1 k1 l1) \n\t\t and (h2 k2 l2), or"
    "\n\t (3) the interzonal angle between zones \n\t\t (u1 v1 w1) and(u2 v2 w2)"
    "\n\nInput (1, 2, 3): ";
// Three prompts in a row, with nothing between them where the answers were given.
inline const std::string plane_prompts = "\nInput h, k, l of plane.\nh:\nk:\nl:";
inline const std::string two_plane_prompts =
    "\nInput h, k, l of plane 1.\nh1:\nk1:\nl1:\nInput h, k, l of plane 2.\nh2:\nk2:\nl2:";
inline const std::string two_zone_prompts =
    "\nInput u, v, w of zone 1.\nu1:\nv1:\nw1:\nInput u, v, w of zone 2.\nu2:\nv2:\nw2:";
inline const std::string refusal =
    " Please convert to hexagonal indices and use the hexagonal system\n for this calculation.\n";

// Everything up to the calculation prompt, for a system and its cell prompts.
inline std::string opening(const std::string& cell_prompts) {
  return banner + system_menu + cell_prompts + calculation_menu;
}

// Takes the numbers as printed text, angles in radians: 100 degrees is "1.74533". There is no
// final line end, as this is the last thing a run prints.
inline std::string echo(const std::string& a, const std::string& b, const std::string& c, const std::string& alpha,
                        const std::string& beta, const std::string& gamma) {
  return "a = " + a + ", b = " + b + ", c = " + c + "\nalpha = " + alpha + ", beta = " + beta + ", gamma = " + gamma;
}

inline std::string spacing_report(const std::string& d) { return "\nthe d spacing is: " + d + " Angstroms\n"; }

// The radians run straight into their unit with no space, and the degrees start a new line. The
// directions or planes are given as joined indices, such as "100" and "001".
inline std::string angle_report(const std::string& first, const std::string& second, const std::string& radians,
                                const std::string& degrees) {
  return "\nThe angle between " + first + " and " + second + " is: " + radians + "radians,\n or " + degrees +
         " degrees.\n";
}

// An entry of 4 for a cubic cell fills all three edges, and the right angles print as pi/2 to six
// digits.
inline const std::string cubic_echo_4 = echo("4", "4", "4", "1.5708", "1.5708", "1.5708");

}  // namespace transcript
