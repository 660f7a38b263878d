// SPDX-License-Identifier: MIT
#include "pattern_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace latcalc {
namespace {

// The plot frame is what the margins leave: 900 - 70 - 20 = 810 wide and 480 - 40 - 50 = 390 high.
// Only pattern_picture uses these; the other two pictures set their own size.
constexpr double width = 900, height = 480, left = 70, right = 20, top = 40, bottom = 50;

// Two fixed decimals for every coordinate. std::to_chars ignores the locale, so the decimal
// separator is always the point that SVG needs, where a comma would split one number into two.
std::string number(double x) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2);
  return {text, written.ptr};
}

// A tick's label, as printf's %g writes it.
std::string tick(double x) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 6);
  return {text, written.ptr};
}

// Text for SVG: the five characters that XML reserves, escaped.
std::string escaped(const std::string& s) {
  std::string out;
  // One pass over the input, so the ampersands that the replacements add are not escaped again.
  // Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A step of 1, 2 or 5 times a power of ten that gives some five to ten ticks.
double tick_step(double span) {
  // The span must be positive, since its logarithm is taken. A span of 112 gives raw 14 and power
  // 10; 1 * 10 is too small and 2 * 10 is enough, so the step is 20.
  const double raw = span / 8;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  constexpr double steps[] = {1, 2, 5, 10};
  // The search stops before the last element, so when 1, 2 and 5 all fail, the returned iterator
  // points at 10 and can still be dereferenced. A span of 60 gives raw 7.5 and power 1, hence a
  // step of 10.
  return power * *std::find_if(std::begin(steps), std::end(steps) - 1, [&](double m) { return m * power >= raw; });
}

}  // namespace

// Builds the SVG front to back: later elements paint over earlier ones, so the order is
// background, axes, lines, profile, labels. `from` and `to` must differ, because x_of divides by
// their difference.
std::string pattern_picture(const std::vector<pattern_line>& lines, const std::vector<std::array<double, 2>>& profile,
                            double from, double to, const std::string& title, int labels) {
  // The profile scaled so that its highest point is 100, as the strongest line is.
  double highest = 0;
  for (const auto& p : profile) highest = std::max(highest, p[1]);
  // An empty profile, or one that never rises above zero, leaves `highest` at 0; the factor 1 then
  // avoids a division by zero.
  const double profile_scale = highest > 0 ? 100 / highest : 1;
  // The axis runs past 100 to leave room for labels over the strongest line. Intensity 100 lands
  // near y = 82, while the frame's top is at 40.
  const double y_max = 112;
  const double plot_w = width - left - right;
  const double plot_h = height - top - bottom;
  const auto x_of = [&](double t) { return left + (t - from) / (to - from) * plot_w; };
  // SVG's y grows downwards, so the intensity is subtracted from the frame's bottom: 0 maps to 430
  // and 112 to 40.
  const auto y_of = [&](double i) { return top + plot_h - i / y_max * plot_h; };
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
         "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + escaped(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + number(left) + "\" y=\"24\" font-size=\"14\">" + escaped(title) + "</text>\n";
  // The axes and their ticks.
  svg += "<g id=\"axes\" stroke=\"black\" fill=\"none\">\n<rect x=\"" + number(left) + "\" y=\"" + number(top) +
         "\" width=\"" + number(plot_w) + "\" height=\"" + number(plot_h) + "\"/>\n";
  // Labels are gathered apart because the axes group sets a black stroke and no fill, which text
  // inside it would inherit.
  std::string tick_labels;
  const double xs = tick_step(to - from);
  // Counting whole multiples of the step keeps rounding errors from adding up. The 1e-9 margins
  // keep a tick that falls on either end: from 10 to 90 the step is 10 and n runs from 1 to 9.
  for (int n = int(std::ceil(from / xs - 1e-9)); n * xs <= to + 1e-9; ++n) {
    const double t = n * xs;
    svg += "<line x1=\"" + number(x_of(t)) + "\" y1=\"" + number(top + plot_h) + "\" x2=\"" + number(x_of(t)) +
           "\" y2=\"" + number(top + plot_h + 5) + "\"/>\n";
    tick_labels += "<text x=\"" + number(x_of(t)) + "\" y=\"" + number(top + plot_h + 18) +
                   "\" text-anchor=\"middle\">" + tick(std::round(t * 1e6) / 1e6) + "</text>\n";
  }
  const double ys = tick_step(y_max);
  for (int n = 0; n * ys <= y_max + 1e-9; ++n) {
    const double i = n * ys;
    svg += "<line x1=\"" + number(left - 5) + "\" y1=\"" + number(y_of(i)) + "\" x2=\"" + number(left) + "\" y2=\"" +
           number(y_of(i)) + "\"/>\n";
    tick_labels += "<text x=\"" + number(left - 8) + "\" y=\"" + number(y_of(i) + 4) + "\" text-anchor=\"end\">" +
                   tick(i) + "</text>\n";
  }
  svg += "</g>\n<g id=\"ticks\">\n" + tick_labels + "</g>\n";
  svg += "<text x=\"" + number(left + plot_w / 2) + "\" y=\"" + number(height - 10) +
         "\" text-anchor=\"middle\">2\u03b8 (degrees)</text>\n";
  svg += "<text transform=\"translate(18 " + number(top + plot_h / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">intensity (the strongest line 100)</text>\n";
  // The lines, then the profile over them.
  svg += "<g id=\"lines\" stroke=\"#c0392b\" stroke-width=\"1\">\n";
  for (const pattern_line& l : lines) {
    svg += "<line x1=\"" + number(x_of(l.two_theta)) + "\" y1=\"" + number(y_of(0)) + "\" x2=\"" +
           number(x_of(l.two_theta)) + "\" y2=\"" + number(y_of(l.intensity)) + "\"/>\n";
  }
  svg += "</g>\n<polyline id=\"profile\" fill=\"none\" stroke=\"#1f4e9a\" stroke-width=\"1.2\" points=\"";
  for (std::size_t i = 0; i < profile.size(); ++i) {
    if (i != 0) svg += ' ';
    svg += number(x_of(profile[i][0]));
    svg += ',';
    svg += number(y_of(profile[i][1] * profile_scale));
  }
  svg += "\"/>\n<g id=\"labels\" text-anchor=\"middle\" font-size=\"11\">\n";
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Lines with another wavelength value are drawn above but get no label.
  std::erase_if(order, [&](std::size_t i) { return lines[i].wavelength != 1; });
  // Sorting indices leaves `lines` untouched, and the stable sort keeps equal intensities in their
  // given order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t p, std::size_t q) { return lines[p].intensity > lines[q].intensity; });
  // A negative `labels` is raised to 0 before the cast, which would otherwise turn it into a huge
  // count. The cut comes before the overlap test, so fewer labels than asked for may appear.
  order.resize(std::min(order.size(), std::size_t(std::max(labels, 0))));
  // A label where none stands within its width, the stronger line's first.
  std::vector<double> placed;
  for (const std::size_t i : order) {
    const pattern_line& l = lines[i];
    const double x = x_of(l.two_theta);
    // Only labels actually written are recorded in `placed`, so a skipped one blocks no other.
    // Over a range of 80 degrees, 36 units are about 3.6 degrees.
    if (std::any_of(placed.begin(), placed.end(), [&](double p) { return std::abs(p - x) < 36; })) continue;
    placed.push_back(x);
    // Keeps the label of a negative intensity at the axis instead of below it.
    const double peak = std::max(l.intensity, 0.0);
    svg += "<text x=\"" + number(x_of(l.two_theta)) + "\" y=\"" + number(y_of(peak) - 4) + "\">" +
           std::to_string(l.hkl.h) + " " + std::to_string(l.hkl.k) + " " + std::to_string(l.hkl.l) + "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

std::string zone_picture(const zone_pattern& p, bool millimetres, const std::string& title) {
  constexpr double size = 640;
  constexpr double centre = size / 2;
  double reach = 0;
  double strongest = 0;
  // Forbidden spots count towards the reach, since they are drawn too, but not towards the
  // strongest intensity, which sets the size of the others.
  for (const zone_spot& z : p.spots) {
    reach = std::max(reach, std::hypot(z.x, z.y));
    if (!z.forbidden) strongest = std::max(strongest, z.intensity);
  }
  // The farthest spot lands 280 units from the centre, 40 short of the edge. With no spots, or all
  // at the centre, the scale is 1.
  const double scale = reach > 0 ? (centre - 40) / reach : 1;
  const auto px = [&](double x) { return centre + x * scale; };
  const auto py = [&](double y) { return centre - y * scale; };  // y up
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The 30 units added to the height hold the scale bar below the square pattern.
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(size) + "\" height=\"" + number(size + 30) +
         "\" viewBox=\"0 0 " + number(size) + " " + number(size + 30) +
         "\" font-family=\"sans-serif\" font-size=\"10\">\n";
  svg += "<title>" + escaped(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"black\"/>\n";
  svg += "<text x=\"10\" y=\"18\" fill=\"white\" font-size=\"13\">" + escaped(title) + "</text>\n";
  svg += "<circle id=\"centre\" cx=\"" + number(centre) + "\" cy=\"" + number(centre) + "\" r=\"7\" fill=\"white\"/>\n";
  svg += "<g id=\"spots\">\n";
  for (const zone_spot& z : p.spots) {
    // The square root tempers the range of sizes: the strongest spot gets radius 6.5, one of a
    // quarter its intensity 4. Forbidden spots take a fixed 4, as do all when no intensity is
    // positive, which avoids dividing by zero.
    const double r = strongest > 0 && !z.forbidden ? 1.5 + 5 * std::sqrt(std::max(z.intensity, 0.0) / strongest) : 4;
    svg += "<circle cx=\"" + number(px(z.x)) + "\" cy=\"" + number(py(z.y)) + "\" r=\"" + number(r) + "\"";
    svg += z.forbidden ? " fill=\"none\" stroke=\"#e67e22\"/>\n" : " fill=\"white\"/>\n";
  }
  svg += "</g>\n<g id=\"labels\" fill=\"#9ecae1\" text-anchor=\"middle\">\n";
  // The spots nearest the centre, whose labels have room.
  const double nearest = p.spots.empty() ? 0 : std::hypot(p.spots.front().x, p.spots.front().y);
  for (const zone_spot& z : p.spots) {
    if (std::hypot(z.x, z.y) > 2.5 * nearest + 1e-12) continue;
    svg += "<text x=\"" + number(px(z.x)) + "\" y=\"" + number(py(z.y) + 16) + "\">" + std::to_string(z.hkl.h) + " " +
           std::to_string(z.hkl.k) + " " + std::to_string(z.hkl.l) + "</text>\n";
  }
  svg += "</g>\n";
  // A scale bar of a round length, a fifth of the pattern's reach or so.
  const double bar = reach > 0 ? tick_step(reach * 1.6) : 1;
  svg += "<g id=\"scale\" stroke=\"white\" fill=\"white\"><line x1=\"20\" y1=\"" + number(size + 10) + "\" x2=\"" +
         number(20 + bar * scale) + "\" y2=\"" + number(size + 10) + "\"/>";
  svg += "<text x=\"" + number(26 + bar * scale) + "\" y=\"" + number(size + 14) + "\" stroke=\"none\">" + tick(bar) +
         (millimetres ? " mm" : " 1/\u00c5") + "</text></g>\n";
  svg += "</svg>\n";
  return svg;
}

std::string stereogram_picture(const std::vector<pole>& poles, bool directions,
                               const std::vector<std::vector<std::array<double, 2>>>& traces,
                               const std::string& title) {
  constexpr double size = 640;
  constexpr double centre = size / 2;
  constexpr double radius = centre - 50;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(size) + "\" height=\"" + number(size) +
         "\" viewBox=\"0 0 " + number(size) + " " + number(size) + "\" font-family=\"sans-serif\" font-size=\"10\">\n";
  svg += "<title>" + escaped(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"10\" y=\"18\" font-size=\"13\">" + escaped(title) + "</text>\n";
  svg += "<circle id=\"primitive\" cx=\"" + number(centre) + "\" cy=\"" + number(centre) + "\" r=\"" + number(radius) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += "<g id=\"traces\" fill=\"none\" stroke=\"#c0392b\">\n";
  // One polyline per trace, so that separate curves are not joined by a stray segment.
  for (const auto& trace : traces) {
    svg += "<polyline points=\"";
    for (std::size_t i = 0; i < trace.size(); ++i) {
      if (i != 0) svg += ' ';
      // Trace and pole coordinates are in units of the primitive circle's radius, with y up: (0,
      // 1) falls on the top of the circle at (320, 50).
      svg += number(centre + trace[i][0] * radius);
      svg += ',';
      svg += number(centre - trace[i][1] * radius);
    }
    svg += "\"/>\n";
  }
  svg += "</g>\n<g id=\"poles\" fill=\"#1f4e9a\">\n";
  // Collected during the loop and written after it, so the labels lie over all the circles and
  // outside the poles' blue group.
  std::string labels;
  for (const pole& p : poles) {
    const double x = centre + p.x * radius;
    const double y = centre - p.y * radius;
    svg += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"3\"/>\n";
    // Crystallographic notation: square brackets for a direction, round ones for a plane.
    std::string name = directions ? "[" : "(";
    name.append(std::to_string(p.hkl.h)).append(" ").append(std::to_string(p.hkl.k)).append(" ");
    name.append(std::to_string(p.hkl.l)).append(directions ? "]" : ")");
    labels += "<text x=\"" + number(x + 5) + "\" y=\"" + number(y - 4) + "\">" + name + "</text>\n";
  }
  svg += "</g>\n<g id=\"labels\">\n" + labels + "</g>\n</svg>\n";
  return svg;
}

}  // namespace latcalc
