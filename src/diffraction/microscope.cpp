// SPDX-License-Identifier: MIT
// Zone-axis patterns and the indexing of spot pairs, from the cell's
// spacings and angles and the group's absences.
#include "microscope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iterator>
#include <numbers>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>

#include "diffraction.h"
#include "notation.h"

namespace latcalc {
namespace {

// Works out the geometry that electron diffraction patterns and stereograms need, from a cell's
// metric tensors and, where given, a space group's absences and symmetry. zone_axis_pattern lays
// out the spots of one zone and index_spots goes the other way, from two measured spots to
// candidate planes and their zone. angle_table and fit_camera_constant fall back on holohedry when
// no group is given. stereogram and zone_trace both place their points through projection_frame,
// so poles and traces made with the same view and up direction overlay. Bad input is returned as
// an index_error before the main loops begin.
std::int64_t dot(const indices& h, const indices& u) {
  return std::int64_t(h.h) * u.h + std::int64_t(h.k) * u.k + std::int64_t(h.l) * u.l;
}
// Taken in double, so the products cannot overflow int. The result has components on the other
// basis: two planes give a direction, two directions give a plane's normal, up to a factor of the
// cell volume.
std::array<double, 3> cross(const indices& p, const indices& q) {
  return {double(p.k) * q.l - double(p.l) * q.k, double(p.l) * q.h - double(p.h) * q.l,
          double(p.h) * q.k - double(p.k) * q.h};
}
bool zero(const indices& t) { return t.h == 0 && t.k == 0 && t.l == 0; }
indices sum(const indices& p, const indices& q) { return {p.h + q.h, p.k + q.k, p.l + q.l}; }
indices difference(const indices& p, const indices& q) { return {p.h - q.h, p.k - q.k, p.l - q.l}; }
// A total order on indices, by h, then k, then l. It serves both to test equality and to pick one
// member of a set of equivalents.
auto key(const indices& t) { return std::tuple(t.h, t.k, t.l); }

// The sign of u . (g0 x g): g0 x g is sum_k (h0 x h)_k a_k / V, so its dot
// with the direct vector u is (h0 x h)^T G u / V.
double handedness(const tensor& direct, const indices& u, const indices& g0, const indices& g) {
  const auto c = cross(g0, g);
  const double uv[3] = {double(u.h), double(u.k), double(u.l)};
  double s = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) s += c[i] * direct[i][j] * uv[j];
  }
  // Only the sign has meaning for the caller; the positive factor 1 / V is left out.
  return s;
}

// Without a group nothing is absent.
bool allowed(const space_group* g, const indices& h) { return g == nullptr || !g->is_absent(h); }

// The first-order Laue zone's radius in inverse Angstroms: the ring where
// the Ewald sphere of radius 1/lambda meets the first layer n of allowed
// reflections, at height H = n / |u| above the zero-order zone.
double folz(const tensor& direct, const indices& u, double lambda, const space_group* g) {
  const double uv[3] = {double(u.h), double(u.k), double(u.l)};
  double length_sq = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) length_sq += uv[i] * direct[i][j] * uv[j];
  }
  // The search is bounded: layers 1 to 6, with indices up to 8 either way. If no allowed
  // reflection turns up there, the result is NaN.
  constexpr int reach = 8;
  for (int n = 1; n <= 6; ++n) {
    for (int h = -reach; h <= reach; ++h) {
      for (int k = -reach; k <= reach; ++k) {
        for (int l = -reach; l <= reach; ++l) {
          const indices t{h, k, l};
          // The first hit ends the search, whichever it is, because the radius depends on the
          // layer n and not on the reflection found in it.
          if (dot(t, u) != n || !allowed(g, t)) continue;
          // For a cubic cell of 4 Angstroms along [001], n = 1 gives a height of 0.25. With lambda
          // = 0.025 the radius is sqrt(20 - 0.0625) = 4.465 inverse Angstroms.
          const double height = n / std::sqrt(length_sq);
          return std::sqrt(2 * height / lambda - height * height);
        }
      }
    }
  }
  return NAN;
}

}  // namespace

expected<zone_pattern, index_error> zone_axis_pattern(const cell& c_given, const indices& uvw, const zone_options& o,
                                                      const space_group* g_given, const structure* s) {
  if (zero(uvw)) return index_error::zero_axis;
  // A structure brings its own cell and group, which take the place of those passed in.
  const cell& c = s != nullptr ? s->unit_cell() : c_given;
  const space_group* g = s != nullptr ? &s->group() : g_given;
  if (!(o.wavelength > 0 && std::isfinite(o.wavelength))) return index_error::bad_wavelength;
  if (g != nullptr && !g->fits(c)) return index_error::misfit;
  const auto direct = c.metric_tensor();
  if (!direct) return direct.error();
  std::vector<reflection> zone;
  // Collected without regard to the group's absences, so that forbidden reflections are still at
  // hand for the double diffraction test below.
  const index_error e = c.for_each_reflection(o.d_min, centring::P, false, [&](const reflection& r) {
    if (dot(r.hkl, uvw) == 0) zone.push_back(r);
  });
  if (e != index_error::none) return e;
  std::vector<indices> permitted;
  for (const reflection& r : zone) {
    if (allowed(g, r.hkl)) permitted.push_back(r.hkl);
  }
  zone_pattern p;
  if (o.x_along) {
    // The x axis must be a plane of the zone itself, or the angles measured from it would not lie
    // in the pattern.
    if (zero(*o.x_along) || dot(*o.x_along, uvw) != 0) return index_error::parallel;
    p.x_along = *o.x_along;
  } else {
    if (permitted.empty()) return zone_pattern{{}, {0, 0, 0}, folz(*direct, uvw, o.wavelength, g)};
    p.x_along = permitted.front();
  }
  // With a camera length, radii are lambda L / d in its unit; without one they stay 1 / d, in
  // inverse Angstroms.
  const double scale = o.camera_length > 0 ? o.wavelength * o.camera_length : 1;
  for (const reflection& r : zone) {
    const bool forbidden = !allowed(g, r.hkl);
    if (forbidden) {
      if (!o.double_diffraction) continue;
      // A forbidden spot appears if it is the sum of two allowed reflections, g1 + g2. Since g and
      // g1 both lie in the zone, so does their difference g2, and the zone need not be tested
      // again. g2 = 0 is excluded, as it stands for no second reflection.
      const bool reached = std::any_of(permitted.begin(), permitted.end(), [&](const indices& g1) {
        const indices g2 = difference(r.hkl, g1);
        return !zero(g2) && allowed(g, g2);
      });
      if (!reached) continue;
    }
    const double radius = scale / r.d;
    const double phi = *c.plane_angle(p.x_along, r.hkl);
    // plane_angle gives 0 to 180 without a side. The handedness supplies it: a spot at 90 on the
    // negative side becomes 270, while 0 stays 0 and 180 comes out as 180 either way.
    const double turn = handedness(*direct, uvw, p.x_along, r.hkl) < 0 ? -1.0 : 1.0;
    const double angle = turn < 0 && phi > 0 ? 360 - phi : phi;
    const double radians = angle * std::numbers::pi / 180;
    double intensity = 0;
    // The squared modulus of the electron structure factor. It stays 0 without a structure, and
    // also where the factor cannot be computed.
    if (s != nullptr) intensity = std::norm(structure_factor(*s, r.hkl, radiation::electron).value_or(0.0));
    p.spots.push_back(
        {r.hkl, radius * std::cos(radians), radius * std::sin(radians), r.d, angle, intensity, forbidden});
  }
  p.folz_radius = scale * folz(*direct, uvw, o.wavelength, g);
  return p;
}

expected<double, index_error> folz_radius(const cell& c, const indices& uvw, double wavelength, double camera_length,
                                          const space_group* g) {
  if (zero(uvw)) return index_error::zero_axis;
  if (!(wavelength > 0 && std::isfinite(wavelength))) return index_error::bad_wavelength;
  const auto direct = c.metric_tensor();
  if (!direct) return direct.error();
  // The same scaling as in zone_axis_pattern, so the ring can be drawn over that pattern's spots.
  return (camera_length > 0 ? wavelength * camera_length : 1) * folz(*direct, uvw, wavelength, g);
}

expected<std::vector<spot_match>, index_error> index_spots(const cell& c, double d1, double d2, double angle,
                                                           const index_options& o, const space_group* g) {
  // Whatever d1 and d2 stand for, spacings or radii on the plate, they must be positive and
  // finite, as they are divided by below.
  if (!(d1 > 0 && d2 > 0 && std::isfinite(d1) && std::isfinite(d2))) return index_error::bad_resolution;
  if (o.ratio) {
    // Only the ratio of the radii is known, so d1 becomes 1 and d2 the ratio of the spacings.
    // Radii of 10 and 20 give d2 = 0.5: the farther spot has the smaller spacing.
    d2 = d1 / d2, d1 = 1;  // d2 / d1 = R1 / R2
  } else if (o.camera_constant) {
    if (!(*o.camera_constant > 0 && std::isfinite(*o.camera_constant))) return index_error::bad_resolution;
    // With a camera constant of 20, a radius of 10 gives a spacing of 2.
    d1 = *o.camera_constant / d1, d2 = *o.camera_constant / d2;  // R = lambda L / d
  }
  if (!(angle >= 0 && angle <= 180) || !(o.tolerance_d >= 0) || !(o.tolerance_angle >= 0)) {
    return index_error::bad_resolution;
  }
  // The planes are listed in full, (2m + 1)^3 - 1 of them before absences: over two million at m =
  // 64.
  if (o.max_index < 1 || o.max_index > 64) return index_error::out_of_range;
  if (g != nullptr && !g->fits(c)) return index_error::misfit;
  struct plane {
    indices hkl;
    double d;
  };
  std::vector<plane> planes;
  const int m = o.max_index;
  for (int h = -m; h <= m; ++h) {
    for (int k = -m; k <= m; ++k) {
      for (int l = -m; l <= m; ++l) {
        const indices t{h, k, l};
        if (zero(t) || !allowed(g, t)) continue;
        planes.push_back({t, *c.spacing(t)});
      }
    }
  }
  // Largest spacing first, so the loops below meet low-order planes early, and of equivalent pairs
  // the first one met is kept.
  std::sort(planes.begin(), planes.end(), [](const plane& x, const plane& y) { return x.d > y.d; });
  const double ratio = d2 / d1;
  // The tolerance on spacings is a fraction of the target, whereas the one on the angle is in
  // degrees.
  const auto near = [&](double d, double target) { return std::abs(d - target) <= o.tolerance_d * target; };
  // The deviation in units of its tolerance: 1 % off with a tolerance of 0.02 counts 0.5. With a
  // zero tolerance only exact matches get this far, so 0 is returned rather than 0 / 0.
  const auto misfit = [](double off, double tolerance) { return tolerance > 0 ? off / tolerance : 0.0; };
  // The rotations of the Laue class, as they act on indices: h' = h R.
  std::vector<std::array<std::array<int, 3>, 3>> laue;
  if (g != nullptr) {
    std::set<std::array<std::array<int, 3>, 3>> seen;
    for (const symmetry_operation& op : g->operations()) {
      // Each rotation goes in with its negative, since the Laue class contains the inversion
      // whether or not the group does. The set drops repeats, such as operations that differ in
      // their translation alone.
      for (const int sign : {1, -1}) {
        std::array<std::array<int, 3>, 3> r{};
        for (std::size_t i = 0; i < 3; ++i) {
          for (std::size_t j = 0; j < 3; ++j) r[i][j] = sign * op.rotation[i][j];
        }
        seen.insert(r);
      }
    }
    laue.assign(seen.begin(), seen.end());
  }
  const auto apply = [](const std::array<std::array<int, 3>, 3>& r, const indices& h) {
    // The indices multiply as a row vector from the left, so it is the columns of r that are
    // summed over.
    return indices{h.h * r[0][0] + h.k * r[1][0] + h.l * r[2][0], h.h * r[0][1] + h.k * r[1][1] + h.l * r[2][1],
                   h.h * r[0][2] + h.k * r[1][2] + h.l * r[2][2]};
  };
  // One of each orbit of pairs: g1 the name of its form (one of each
  // Friedel pair without a group), g2 the least of its images under the
  // rotations that keep g1.
  const auto first_of_orbit = [&](const indices& g1) {
    return g != nullptr ? key(g->form_name(g1)) == key(g1) : first_of_friedel_pair(g1);
  };
  const auto canonical = [&](const indices& g1, const indices& g2) {
    indices least = g2;
    for (const auto& r : laue) {
      // Only rotations that leave g1 where it is may move g2; another would change the pair's
      // first member as well. Without a group the list is empty and g2 is returned as it came.
      if (key(apply(r, g1)) != key(g1)) continue;
      const indices image = apply(r, g2);
      if (key(image) < key(least)) least = image;
    }
    return least;
  };
  std::vector<spot_match> out;
  std::set<std::tuple<int, int, int, int, int, int>> kept;
  for (const plane& p1 : planes) {
    if (!o.ratio && !near(p1.d, d1)) continue;
    if (!first_of_orbit(p1.hkl)) continue;
    // By ratio there is no absolute scale, so each p1 sets its own target for the second spacing.
    const double target = o.ratio ? p1.d * ratio : d2;
    for (const plane& p2 : planes) {
      if (!near(p2.d, target)) continue;
      const auto between = c.plane_angle(p1.hkl, p2.hkl);
      if (!between || std::abs(*between - angle) > o.tolerance_angle) continue;
      const auto zone = zone_axis(p1.hkl, p2.hkl);
      if (!zone) continue;  // parallel planes make no pattern
      const indices g2 = canonical(p1.hkl, p2.hkl);
      // insert reports whether the pair was new. The canonical g2 serves only as the key; the
      // match keeps the p2 that was met first.
      if (!kept.insert({p1.hkl.h, p1.hkl.k, p1.hkl.l, g2.h, g2.k, g2.l}).second) continue;
      // By ratio p1 has no measured spacing to be compared with, so it adds nothing to the error.
      const double e1 = o.ratio ? 0 : misfit((p1.d - d1) / d1, o.tolerance_d);
      const double e2 = misfit((p2.d - target) / target, o.tolerance_d);
      const double ea = misfit(*between - angle, o.tolerance_angle);
      const indices g3 = sum(p1.hkl, p2.hkl);
      const double d3 = zero(g3) ? INFINITY : *c.spacing(g3);
      // The error is the root of the sum of the three squares, so it ranks matches within the
      // tolerances and 0 is a perfect fit.
      out.push_back({p1.hkl, p2.hkl, *zone, g3, p1.d, p2.d, *between, d3, std::sqrt(e1 * e1 + e2 * e2 + ea * ea)});
    }
  }
  // Equal errors, as multiples of one pair have by ratio, the lowest indices first.
  std::stable_sort(out.begin(), out.end(), [](const spot_match& x, const spot_match& y) {
    // -d1 puts the larger spacing first among equal errors.
    return std::pair(x.error, -x.d1) < std::pair(y.error, -y.d1);
  });
  return out;
}

space_group holohedry(const cell& c) {
  // What the default case leaves in place: a cell of no listed system gets the inversion alone.
  // The groups named here are symmorphic and of primitive cells, so they bring no absences.
  const char* name = "P-1";
  switch (c.system()) {
    case latcalc::cubic: name = "Pm-3m"; break;
    case latcalc::tetragonal: name = "P4/mmm"; break;
    case latcalc::orthorhombic: name = "Pmmm"; break;
    case latcalc::hexagonal: name = "P6/mmm"; break;
    case latcalc::rhombohedral: name = "R-3m:R"; break;
    case latcalc::monoclinic: name = "P2/m"; break;
    default: break;
  }
  return *space_group::named(name);
}

namespace {

// The planes with indices up to m, their gcd 1, that the group allows.
std::vector<indices> primitive_planes(int m) {
  std::vector<indices> out;
  for (int h = -m; h <= m; ++h) {
    for (int k = -m; k <= m; ++k) {
      for (int l = -m; l <= m; ++l) {
        // The gcd of 0, 0, 0 is 0, so the zero triple is left out here too. (2, 0, 0) is dropped
        // as a multiple of (1, 0, 0), while (1, 0, 0) and (-1, 0, 0) both stay.
        if (std::gcd(std::gcd(std::abs(h), std::abs(k)), std::abs(l)) == 1) out.push_back({h, k, l});
      }
    }
  }
  return out;
}

}  // namespace

expected<std::vector<family_angle>, index_error> angle_table(const cell& c, int max_index, const space_group* given) {
  if (max_index < 1 || max_index > 12) return index_error::out_of_range;
  const space_group g = given != nullptr ? *given : holohedry(c);
  if (!g.fits(c)) return index_error::misfit;
  const std::vector<indices> planes = primitive_planes(max_index);
  std::vector<indices> families;
  // One plane for each family: the one that the group itself uses as the name of the form.
  std::copy_if(planes.begin(), planes.end(), std::back_inserter(families),
               [&](const indices& t) { return key(g.form_name(t)) == key(t); });
  // Lower indices first, as tables print them: by the largest |index|, then the sum of |indices|.
  const auto order = [](const indices& t) {
    const int a = std::abs(t.h);
    const int b = std::abs(t.k);
    const int l = std::abs(t.l);
    // For example 100, 110, 111, 210: the keys begin 1 1, 1 2, 1 3 and 2 3. The negated indices
    // put positive ones ahead of negative ones where the first two keys are equal.
    return std::tuple(std::max({a, b, l}), a + b + l, -t.h, -t.k, -t.l);
  };
  std::sort(families.begin(), families.end(), [&](const indices& x, const indices& y) { return order(x) < order(y); });
  std::vector<family_angle> out;
  for (std::size_t i = 0; i < families.size(); ++i) {
    // Starts at i, so that a pair of families is listed once, and a family is also paired with
    // itself.
    for (std::size_t j = i; j < families.size(); ++j) {
      std::vector<std::pair<double, indices>> angles;
      // One plane of the first family is held fixed while the second runs through its equivalents;
      // by symmetry this gives the angles between any two members.
      for (const indices& member : g.equivalents(families[j], true)) {
        const auto a = c.plane_angle(families[i], member);
        // Parallel and antiparallel planes are left out. For {100} with itself in a cubic cell
        // that removes 0 and 180 and leaves 90.
        if (!a || *a < 1e-9 || *a > 180 - 1e-9) continue;
        angles.emplace_back(*a, member);
      }
      std::sort(angles.begin(), angles.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      for (std::size_t k = 0; k < angles.size(); ++k) {
        // After sorting, equal angles are neighbours, so comparing with the one before is enough.
        // The 1e-9 degrees takes up rounding between equivalents.
        if (k > 0 && angles[k].first - angles[k - 1].first <= 1e-9) continue;
        out.push_back({families[i], families[j], angles[k].second, angles[k].first});
      }
    }
  }
  return out;
}

expected<camera_fit, index_error> fit_camera_constant(const cell& c, const std::vector<double>& radii,
                                                      const space_group* given) {
  // Radii are divided by below, so one that is zero, negative or not finite refuses the whole set.
  if (radii.empty() || !std::all_of(radii.begin(), radii.end(), [](double r) { return r > 0 && std::isfinite(r); })) {
    return index_error::bad_resolution;
  }
  const space_group g = given != nullptr ? *given : holohedry(c);
  const double smallest = *std::min_element(radii.begin(), radii.end());
  // The smallest ring is tried as each of the first ten lines.
  const auto first = powder_lines(c, 0.3, g);
  if (!first) return first.error();
  std::vector<double> spacings;
  std::transform(first->begin(), first->end(), std::back_inserter(spacings), [](const crystal_line& l) { return l.d; });
  if (spacings.empty()) return index_error::unreachable;
  camera_fit best{NAN, {}};
  double best_misfit = INFINITY;
  for (std::size_t j = 0; j < std::min<std::size_t>(10, spacings.size()); ++j) {
    // Supposes that the smallest ring is line j, which fixes a trial constant R d.
    double constant = smallest * spacings[j];
    std::vector<double> d(radii.size());
    // Alternates two steps: give each ring the line nearest to its spacing at the present
    // constant, then refit the constant to those lines. Three passes are made, whether or not the
    // assignment has settled.
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t i = 0; i < radii.size(); ++i) {
        const double target = constant / radii[i];
        d[i] = *std::min_element(spacings.begin(), spacings.end(),
                                 [&](double x, double y) { return std::abs(x - target) < std::abs(y - target); });
      }
      double num = 0;
      double den = 0;
      // Least squares for R = K / d: K is the sum of R / d over the sum of 1 / d^2. Rings at 10
      // and 20 with spacings 2 and 1 give 25 / 1.25 = 20.
      for (std::size_t i = 0; i < radii.size(); ++i) num += radii[i] / d[i], den += 1 / (d[i] * d[i]);
      constant = num / den;
    }
    double misfit = 0;
    // Relative deviations, so that a large ring does not outweigh a small one when the trials are
    // compared.
    for (std::size_t i = 0; i < radii.size(); ++i) misfit += std::pow((radii[i] - constant / d[i]) / radii[i], 2);
    // The margin keeps the earlier trial when two converge to the same fit and differ by rounding
    // alone.
    if (misfit < best_misfit - 1e-12) best_misfit = misfit, best = {constant, d};
  }
  return best;
}

namespace {

// p M q, the scalar product in a skew basis: with the direct metric tensor for two directions,
// with the reciprocal one for two planes.
double dot3(const std::array<double, 3>& p, const tensor& m, const std::array<double, 3>& q) {
  double s = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) s += p[i] * m[i][j] * q[j];
  }
  return s;
}
std::array<double, 3> real(const indices& t) { return {double(t.h), double(t.k), double(t.l)}; }
// The product of a plane with a direction. It needs no metric, because the two bases are dual to
// each other.
double plain_dot(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

}  // namespace

namespace {

// The frame of a projection: z along the view, toward the viewer; y along
// the up direction less its part along the view; x = y x z. A plane's
// normal or a direction, as a unit vector in it.
class projection_frame {
 public:
  static expected<projection_frame, index_error> of(const cell& c, const indices& view,
                                                    const std::optional<indices>& up_given) {
    if (zero(view)) return index_error::zero_axis;
    const auto direct = c.metric_tensor();
    const auto reciprocal = c.reciprocal_metric_tensor();
    const auto volume = c.volume();
    if (!direct || !reciprocal || !volume) return index_error::overflow;
    std::optional<indices> up = up_given;
    if (!up) {
      // The default up direction is the first of [001], [010] and [100] not parallel to the view;
      // for a view along [001] it is [010]. The view is nonzero here, so at most one of them is
      // parallel to it and up is set after the loop.
      for (const indices& t : {indices{0, 0, 1}, indices{0, 1, 0}, indices{1, 0, 0}}) {
        const auto across = cross(view, t);
        if (across[0] != 0 || across[1] != 0 || across[2] != 0) {
          up = t;
          break;
        }
      }
    }
    // Chiefly for an up direction given by the caller: parallel to the view, it would leave
    // w_perp_ zero and unit would divide by it.
    if (zero(*up) || !zone_axis(view, *up)) return index_error::parallel;
    projection_frame f;
    f.direct_ = *direct, f.reciprocal_ = *reciprocal, f.volume_ = *volume;
    f.v_ = real(view), f.w_ = real(*up);
    f.vv_ = dot3(f.v_, f.direct_, f.v_);
    f.wv_ = dot3(f.w_, f.direct_, f.v_);
    // The length of the up direction's part across the view, by Pythagoras: |w|^2 less the square
    // of its projection on v.
    f.w_perp_ = std::sqrt(dot3(f.w_, f.direct_, f.w_) - f.wv_ * f.wv_ / f.vv_);
    f.wxv_ = cross(*up, view);  // w x v = V sum (w x v)_k a*_k
    return f;
  }

  // x, y, z of the unit vector along a plane's normal, or a direction.
  std::array<double, 3> unit(const indices& t, bool direction) const {
    const std::array<double, 3> n = real(t);
    double nv = 0;
    double nw = 0;
    double nr = 0;
    double length = 0;
    if (direction) {
      // A direction meets v and w through the direct metric. w x v has components on the
      // reciprocal basis, so its product with a direction is the plain sum times V.
      nv = dot3(n, direct_, v_), nw = dot3(n, direct_, w_), length = std::sqrt(dot3(n, direct_, n));
      nr = volume_ * plain_dot(wxv_, n);
    } else {
      // A plane's normal is the other way round: plain sums with v and w, the reciprocal metric
      // with w x v.
      nv = plain_dot(n, v_), nw = plain_dot(n, w_), length = std::sqrt(dot3(n, reciprocal_, n));
      nr = volume_ * dot3(wxv_, reciprocal_, n);
    }
    // The three products divided by the lengths, with y freed of its part along the view. In a
    // unit cube viewed along [001] with [010] up, the plane (1, 0, 0) gives 1, 0, 0.
    return {nr / (length * w_perp_ * std::sqrt(vv_)), (nw - wv_ / vv_ * nv) / (length * w_perp_),
            nv / (length * std::sqrt(vv_))};
  }

 private:
  // Private, so that other code gets a frame from of with its derived values filled in. expected
  // is a friend because it has to build an empty frame itself.
  projection_frame() = default;
  template <typename T, typename E>
  friend class latcalc::expected;
  tensor direct_{}, reciprocal_{};
  double volume_ = 0, vv_ = 0, wv_ = 0, w_perp_ = 0;
  std::array<double, 3> v_{}, w_{}, wxv_{};
};

}  // namespace

expected<std::vector<pole>, index_error> stereogram(const cell& c, int max_index, const indices& view,
                                                    const std::optional<indices>& up, bool directions) {
  if (max_index < 1 || max_index > 12) return index_error::out_of_range;
  const auto frame = projection_frame::of(c, view, up);
  if (!frame) return frame.error();
  std::vector<pole> out;
  for (const indices& t : primitive_planes(max_index)) {
    const auto [x, y, z] = frame->unit(t, directions);
    // The small allowance keeps poles on the primitive circle whose z rounds just below 0, so both
    // ends of such a normal appear. It also keeps 1 + z well away from 0.
    if (z < -1e-12) continue;  // the lower hemisphere
    // Projected from the point opposite the viewer, so the radius is tan of half the angle to the
    // view: at 45 degrees, 0.7071 / 1.7071 = 0.4142.
    out.push_back({t, x / (1 + z), y / (1 + z)});
  }
  return out;
}

expected<std::vector<std::array<double, 2>>, index_error> zone_trace(const cell& c, const indices& zone,
                                                                     const indices& view,
                                                                     const std::optional<indices>& up, int points) {
  if (zero(zone)) return index_error::zero_axis;
  // The step divides by points - 1, and an arc needs its two ends.
  if (points < 2) return index_error::out_of_range;
  const auto frame = projection_frame::of(c, view, up);
  if (!frame) return frame.error();
  // The normals of the zone's planes: the unit circle about the axis U,
  // from e1 = U x z on the primitive circle over the upper half to -e1.
  const auto u = frame->unit(zone, true);
  std::array<double, 3> e1 = {u[1], -u[0], 0.0};  // U x z
  double turn = std::numbers::pi;
  if (std::hypot(e1[0], e1[1]) < 1e-12) {
    e1 = {1, 0, 0};  // the zone is the view's: its trace is the primitive circle
    // Here the whole circle lies in the plane of projection, so a half turn would draw only half
    // of it. The last point falls on the first and closes the curve.
    turn = 2 * std::numbers::pi;
  }
  const double n1 = std::hypot(e1[0], e1[1]);
  e1 = {e1[0] / n1, e1[1] / n1, 0};
  // e2 = U x e1, the second unit vector across the axis. Its sign is chosen below so that the half
  // turn passes over the upper hemisphere.
  std::array<double, 3> e2 = {u[1] * e1[2] - u[2] * e1[1], u[2] * e1[0] - u[0] * e1[2], u[0] * e1[1] - u[1] * e1[0]};
  if (e2[2] < 0) e2 = {-e2[0], -e2[1], -e2[2]};
  std::vector<std::array<double, 2>> out;
  for (int i = 0; i < points; ++i) {
    // Both ends are included: 181 points over a half turn lie 1 degree apart on the sphere, though
    // not evenly in the projection.
    const double t = turn * i / (points - 1);
    const double x = std::cos(t) * e1[0] + std::sin(t) * e2[0];
    const double y = std::cos(t) * e1[1] + std::sin(t) * e2[1];
    // At the far end sin(t) may round to just below 0, and the clamp holds the point on the
    // primitive circle.
    const double z = std::max(std::sin(t) * e2[2], 0.0);
    out.push_back({x / (1 + z), y / (1 + z)});
  }
  return out;
}

}  // namespace latcalc
