// SPDX-License-Identifier: MIT
// The prepared cell: the shape of a cell and its metric tensors formed once,
// and each question answered from them in double where the bound on the
// rounding error allows, from the general forms where it does not.
//
// With the edges in units of a, G is the direct metric and R = adj(G) = V^2 G*
// the reciprocal one times V^2 (Giacovazzo et al., Fundamentals of
// Crystallography, ch. 2), so that 1/d^2 = h' R h / (a^2 V^2); an angle is
// acos(x'Ay / sqrt((x'Ax)(y'Ay))) in A = R for planes and A = G for zone axes.
#include "cell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "cell_rule.h"
#include "cell_shape.h"
#include "double_double.h"
#include "forms.h"
#include "general_forms.h"
#include "geometry.h"
#include "indices.h"
#include "kernels.h"
#include "parallel.h"
#include "prepared_cell.h"
#include "triples.h"

namespace latcalc {

using detail::dd;
using detail::lattice;

using prepared = detail::prepared_cell;

namespace {

constexpr int of(lattice kind) { return kind == lattice::reciprocal ? 0 : 1; }

// Whether the cell has its metrics in double: all but the wide ones.
bool in_double(const prepared& f) { return f.a_V == f.a_V; }

detail::metric rounded(const detail::metric_dd& m) {
  detail::metric r{};
  for (int i = 0; i < 6; ++i) r.g[i] = m.g[i].hi;
  return r;
}

// The metrics in units of a: G / a^2, and R = V^2 G* (in units of a,
// V^2 / a^6 = W (b c / a^2)^2), from the tensors in units of a.
struct metrics_in_units_of_a {
  detail::metric_dd direct, reciprocal;
  dd V2;
};

metrics_in_units_of_a metrics_of(const detail::cell_shape& s, const detail::cell_edges& edges, double a) {
  const detail::scaled_tensors t = detail::tensors_in_units_of(s, edges, a);
  const dd bc_a2 = detail::ldexp(detail::two_prod(edges.b.m, edges.c.m) / detail::two_prod(edges.a.m, edges.a.m),
                                 edges.b.e + edges.c.e - 2 * edges.a.e);
  metrics_in_units_of_a m{};
  m.V2 = s.W * bc_a2 * bc_a2;
  const int row[6] = {0, 1, 2, 0, 0, 1};
  const int column[6] = {0, 1, 2, 1, 2, 2};
  for (int i = 0; i < 6; ++i) {
    const detail::scaled& g = t.direct[row[i]][column[i]];
    const detail::scaled& r = t.reciprocal[row[i]][column[i]];
    m.direct.g[i] = detail::ldexp(g.m, g.e);
    m.reciprocal.g[i] = detail::ldexp(r.m, r.e) * m.V2;
  }
  return m;
}

// Edges beyond 2^-96 to 2^96, or more than 2^32 apart, could take the metrics
// in units of a out of the double range (their entries go as the fourth and
// sixth powers of the ratios of the edges).
bool wide(double a, double b, double c) {
  const double longest = std::max({a, b, c});
  const double shortest = std::min({a, b, c});
  return !detail::ordinary(shortest) || !detail::ordinary(longest) || longest > 0x1p32 * shortest;
}

// In a well conditioned cell every spacing form is at least 1/64 of its
// largest term, so at least 1/64 of the smallest diagonal entry, and at most
// six terms of the largest entry times 2^31: within the normal range when the
// entries allow, for every triple.
bool spacings_in_range(const detail::metric& R) {
  double largest = 0;
  for (int i = 0; i < 6; ++i) largest = std::max(largest, (i < 3 ? 1 : 2) * std::fabs(R.g[i]));
  const double smallest_diagonal = std::min({R.g[0], R.g[1], R.g[2]});
  return smallest_diagonal / 64 >= 0x1p-1022 && largest * 0x1p33 <= 0x1p1020;
}

}  // namespace

const char* version() { return LATCALC_VERSION; }

const char* system_name(char system) {
  static constexpr const char* names[] = {"cubic",        "tetragonal", "orthorhombic", "hexagonal",
                                          "rhombohedral", "monoclinic", "triclinic"};
  return parameters_of(system) != nullptr ? names[system - latcalc::cubic] : "unknown";
}

expected<double, index_error> cell::volume() const {
  // Formed at each call, not with the forms: few questions read it.
  const detail::prepared_cell& f = forms();
  const double V = detail::general_volume(f.shape, f.edges);
  if (V > std::numeric_limits<double>::max()) return index_error::overflow;
  if (!(V >= std::numeric_limits<double>::min())) return index_error::underflow;
  return V;
}

expected<cell, cell_defect> cell::cubic(double a) { return make(latcalc::cubic, a, a, a, 90, 90, 90); }
expected<cell, cell_defect> cell::tetragonal(double a, double c) {
  return make(latcalc::tetragonal, a, a, c, 90, 90, 90);
}
expected<cell, cell_defect> cell::orthorhombic(double a, double b, double c) {
  return make(latcalc::orthorhombic, a, b, c, 90, 90, 90);
}
expected<cell, cell_defect> cell::hexagonal(double a, double c) {
  return make(latcalc::hexagonal, a, a, c, 90, 90, 120);
}
expected<cell, cell_defect> cell::rhombohedral(double a, double alpha) {
  return make(latcalc::rhombohedral, a, a, a, alpha, alpha, alpha);
}
expected<cell, cell_defect> cell::monoclinic(double a, double b, double c, double beta) {
  return make(latcalc::monoclinic, a, b, c, 90, beta, 90);
}
expected<cell, cell_defect> cell::triclinic(double a, double b, double c, double alpha, double beta, double gamma) {
  return make(latcalc::triclinic, a, b, c, alpha, beta, gamma);
}

namespace {

// The metrics in double of a cell whose edges are far apart or near the ends
// of the range: NaN, which no bound passes, so that every spacing goes to
// the general forms, and every angle to the scaled metrics of
// general_form_table first.
void leave_to_the_general_forms(prepared& f) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  f.reciprocal = f.direct = detail::metric{{nan, nan, nan, nan, nan, nan}};
  f.a_V = f.V2 = nan;
  f.well_conditioned[0] = f.well_conditioned[1] = false;
  f.spacings_in_range = false;
}

// The basis in double, with the magnitudes that bound its entries' errors:
// 2^-40 of their terms beside the two differences, whose 106 bits are within
// 2^-100 of those. Its cofactors C in double, each within a unit of
// rounding of its double-double value, which is within 2^-99 of the
// products of B's magnitudes that make it: within 2 units of |c| and 2^-40
// of those products.
bool make_basis(const detail::exact_basis& x, detail::triangular& B, detail::triangular& C) {
  if (!x.in_range) return false;
  B.upper = true;
  for (int i = 0; i < 6; ++i) {
    B.e[i] = x.b[i].hi;
    B.m[i] = std::fabs(B.e[i]) + (i == 1 || i == 2 ? 0x1p-40 * x.terms[i] : 0);
  }
  const double* m = B.m;
  const double products[6] = {m[3] * m[5], m[1] * m[5], m[0] * m[5], m[1] * m[4] + m[2] * m[3],
                              m[0] * m[4], m[0] * m[3]};
  C.upper = false;
  for (int i = 0; i < 6; ++i) {
    C.e[i] = x.cofactors[i].hi;
    C.m[i] = std::fabs(C.e[i]) + 0x1p-40 * products[i];
  }
  return true;
}

// The metrics in double, in units of a, and the bounds on their forms.
void prepare_metrics(prepared& f, double a) {
  const metrics_in_units_of_a m = metrics_of(f.shape, f.edges, a);
  f.reciprocal = rounded(m.reciprocal);
  f.direct = rounded(m.direct);
  f.terms[of(lattice::reciprocal)] = detail::metric_terms_of(f.reciprocal);
  f.terms[of(lattice::direct)] = detail::metric_terms_of(f.direct);
  f.V2 = m.V2.hi;
  f.a_V = a * std::sqrt(m.V2.hi);
  const double bound[2] = {detail::cancellation_bound(m.reciprocal, m.direct, m.V2.hi),
                           detail::cancellation_bound(m.direct, m.reciprocal, m.V2.hi)};
  for (int i = 0; i < 2; ++i) {
    f.well_conditioned[i] = bound[i] < 64;
    f.acos_limit[i] = detail::acos_limit(bound[i]);
  }
  f.spacings_in_range = f.well_conditioned[of(lattice::reciprocal)] && spacings_in_range(f.reciprocal);
  // A thin or needle cell's spacings from the basis, where its holohedry
  // makes no planes equivalent but by signs, which change the components'
  // signs alone. With a_V kept within 2^-500 to 2^500, every such spacing
  // is normal.
  if (!f.spacings_in_range && f.holohedry == detail::holohedry::general && f.a_V >= 0x1p-500 && f.a_V <= 0x1p500) {
    f.exact = detail::exact_basis_of(f.shape, f.edges);
    f.has_basis = make_basis(f.exact, f.basis, f.cofactors);
  }
  // Where the general forms may lose digits, the basis's components, which
  // cancel by the roots of those, answer instead.
  f.basis_answers = f.has_basis && detail::forms_cancel_beyond_double_double(f.shape);
}

}  // namespace

// The cell rule; the forms are left to the first question.
expected<cell, cell_defect> cell::make(char system, double a, double b, double c, double alpha, double beta,
                                       double gamma) {
  // The rule reads the angles that the system leaves free, alone.
  const system_parameters& p = *parameters_of(system);
  const auto radians = [](setting s, double degrees) { return s == setting::free ? radians_from_degrees(degrees) : 0; };
  const cell_defect defect =
      detail::defect_of(a, b, c, radians(p.alpha, alpha), radians(p.beta, beta), radians(p.gamma, gamma), system);
  if (defect != cell_defect::none) return defect;
  cell x;
  x.system_ = system;
  x.a_ = a, x.b_ = b, x.c_ = c;
  x.alpha_ = alpha, x.beta_ = beta, x.gamma_ = gamma;
  return x;
}

// The shape from the degrees as given, and the edges; the metrics in double
// where the edges allow. Made on each thread that asks before any has set
// them; the first set is kept.
const detail::prepared_cell& detail::prepare(std::atomic<shared_forms*>& made, const cell& x) {
  auto* mine = new shared_forms{};  // NOLINT(cppcoreguidelines-owning-memory): counted by forms_handle
  prepared& f = mine->forms;
  f.shape = detail::shape_of(x.system(), x.alpha(), x.beta(), x.gamma(), detail::angle_unit::degrees);
  f.edges = detail::edges_of(x.system(), x.a(), x.b(), x.c());
  f.holohedry = detail::holohedry_of(x.system());
  if (wide(x.a(), x.b(), x.c())) {
    leave_to_the_general_forms(f);
  } else {
    prepare_metrics(f, x.a());
  }
  shared_forms* first = nullptr;
  if (made.compare_exchange_strong(first, mine, std::memory_order_acq_rel)) return mine->forms;
  delete mine;  // NOLINT(cppcoreguidelines-owning-memory)
  return first->forms;
}

detail::prepared_cell::~prepared_cell() {
  delete general_forms.load(std::memory_order_acquire);  // NOLINT(cppcoreguidelines-owning-memory): made below
}

namespace {

// Scaled by its diagonal, the metric of a pattern's form is adj(Gamma) so
// scaled, or a principal part of it, which cancels no more than the whole
// (and the holohedry's sums of products, less). Where that is below 64
// (shape_cancellation), the form is at least 1/64 of its diagonal terms, so
// at least 1/256 (its largest coefficient lies within 1/2 to 2, and a
// diagonal one is at least half of that), and below 2^34 (six coefficients
// below 2 times products up to 2^31): 1/sqrt of it lies within 2^-17 to 16,
// which 2^(-e/2) keeps in the normal range for -e/2 from -1004 to 1019.
bool form_in_range(const detail::spacing_form& form, bool shape_keeps_digits) {
  const int k = -form.e / 2;
  return shape_keeps_digits && !form.rhombohedral && form.of != detail::holohedry::rhombohedral && k >= -1004 &&
         k <= 1019;
}

}  // namespace

const detail::general_form_table& detail::make_general_forms(const prepared_cell& f) {
  auto* mine = new general_form_table;  // NOLINT(cppcoreguidelines-owning-memory): owned by the cell's forms
  spacing_forms_of(f.shape, f.edges, f.holohedry, mine->of_pattern);
  scaled_angle_metrics(f.shape, f.edges, mine->angles);
  double bound[2];
  detail::lattice_cancellations(f.shape, bound);
  normalized_angle_metrics(f.shape, f.edges, bound, mine->normalized);
  // The scaled metrics' acos limit, from the cell's bounds. Where one axis
  // is more than 2^8 longer than the others, most pairs lie nearer parallel
  // than the cosine can take, and go to the bounds alone.
  for (int i = 0; i < 2; ++i) {
    double diagonal[3] = {mine->angles[i].A.g[0], mine->angles[i].A.g[1], mine->angles[i].A.g[2]};
    std::sort(std::begin(diagonal), std::end(diagonal));
    const bool spread = diagonal[1] >= 0x1p-16 * diagonal[2];
    mine->acos_limit[i] = bound[i] < 64 && spread ? detail::acos_limit(bound[i]) : 0;
  }
  const bool keeps = !f.shape.rhombohedral && bound[0] < 64;
  for (int p = 0; p < 7; ++p) mine->in_range[p] = form_in_range(mine->of_pattern[p], keeps);
  // Each pattern to the widest pattern around it whose form has its power of two.
  mine->answered_by[0] = 0;
  for (int p = 1; p < 8; ++p) {
    int by = p;
    for (int q = 7; q > p && by == p; --q)
      if ((q & p) == p && mine->of_pattern[q - 1].e == mine->of_pattern[p - 1].e) by = q;
    mine->answered_by[p] = (unsigned char)by;
  }
  for (int q = 1; q < 8; ++q) {
    mine->patterns[q - 1] = 0;
    for (int p = 1; p < 8; ++p)
      if (mine->answered_by[p] == q) mine->patterns[q - 1] |= 1u << p;
  }
  const general_form_table* first = nullptr;
  if (f.general_forms.compare_exchange_strong(first, mine, std::memory_order_acq_rel)) return *mine;
  delete mine;  // NOLINT(cppcoreguidelines-owning-memory)
  return *first;
}

namespace {

void share(detail::shared_forms* made) {
  if (made != nullptr) made->users.fetch_add(1, std::memory_order_relaxed);
}

void leave(detail::shared_forms* made) {
  if (made != nullptr && made->users.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete made;  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace

detail::forms_handle::forms_handle(const forms_handle& other) : made(other.made.load(std::memory_order_acquire)) {
  share(made.load(std::memory_order_relaxed));
}

detail::forms_handle& detail::forms_handle::operator=(const forms_handle& other) {
  if (this == &other) return *this;
  shared_forms* theirs = other.made.load(std::memory_order_acquire);
  share(theirs);
  leave(made.exchange(theirs, std::memory_order_acq_rel));
  return *this;
}

detail::forms_handle::~forms_handle() { leave(made.load(std::memory_order_acquire)); }

namespace {

// Where a form may have cancelled, or left the range.
[[gnu::noinline]] expected<double, index_error> checked_spacing(const prepared& f, const indices& hkl) {
  if (f.has_basis) {
    if (const detail::bounded_form q = detail::basis_form_value(f.basis, hkl); detail::keeps_basis_digits(q))
      return f.a_V / std::sqrt(q.value);
    return f.a_V / std::sqrt(detail::basis_form(f.exact.b, hkl).hi);
  }
  if (const detail::bounded_form q = detail::spacing_form_value(f.reciprocal, f.holohedry, hkl);
      detail::keeps_spacing_digits(q)) {
    return f.a_V / std::sqrt(q.value);
  }
  const double d = detail::general_spacing(detail::spacing_forms(f)[detail::pattern_of(hkl) - 1], hkl);
  if (!(d >= std::numeric_limits<double>::min())) return index_error::underflow;
  return d;
}

// The angle of p and q from the forms Q1, Q2 and M of their vectors, with
// their bounds, and near parallel from the sine's form sine(n) of n = p x q,
// the sine times m's root_scale; NaN where a bound fails.
template <typename Sine>
double angle_of_forms(const detail::angle_metrics& m, bool well_conditioned, double acos_limit, const indices& p,
                      const indices& q, const detail::bounded_form& Q1, const detail::bounded_form& Q2,
                      const detail::bounded_form& M, Sine sine) {
  if (Q1.value >= m.least_form && Q2.value >= m.least_form) {
    const detail::bounded_cosine cosine =
        well_conditioned ? detail::cosine_of(Q1, Q2, M, acos_limit) : detail::cosine_of(Q1, Q2, M);
    const double degrees = detail::bounded_degrees(
        cosine, M, p, q,
        [&](const indices& n) {
          const detail::bounded_form S = sine(n);
          return S.value >= m.least_form ? S : detail::bounded_form{detail::no_answer, detail::no_answer};
        },
        m.root_scale);
    if (degrees == degrees && !(m.scaled && degrees > 0 && degrees < m.least_degrees)) return degrees;
  }
  return detail::no_answer;
}
// The same from the forms in m of the vectors x and y of p and q, the
// sine's of cross(n), the vector of n.
template <typename Cross>
double metric_angle(const detail::angle_metrics& m, bool well_conditioned, double acos_limit, const indices& p,
                    const indices& q, const detail::real_triple& x, const detail::real_triple& y, Cross cross) {
  return angle_of_forms(m, well_conditioned, acos_limit, p, q, detail::form(m.A, x, x), detail::form(m.A, y, y),
                        detail::form(m.A, x, y), [&](const indices& n) {
                          const detail::real_triple c = cross(n);
                          const detail::bounded_form G = detail::form(m.B, c, c);
                          return detail::bounded_form{m.scale * G.value, m.scale * G.size};
                        });
}
// Of a thin or needle cell, the vectors and sines of planes or zone axes
// from its basis and cofactors.
detail::angle_basis angle_basis_of(const prepared& f, lattice kind) {
  if (kind == lattice::reciprocal) return {f.basis, f.cofactors, 1};
  return {f.cofactors, f.basis, std::fabs(f.basis.e[0] * f.basis.e[3] * f.basis.e[5])};
}
// The same from a thin or needle cell's basis.
double basis_angle_in_double(const detail::angle_basis& b, const indices& p, const indices& q) {
  const detail::basis_vector u = detail::times(b.vectors, detail::real(p));
  const detail::basis_vector v = detail::times(b.vectors, detail::real(q));
  detail::angle_metrics scales{};
  scales.root_scale = b.root_scale;
  return angle_of_forms(scales, false, 0, p, q, detail::basis_product(u, u), detail::basis_product(v, v),
                        detail::basis_product(u, v), [&](const indices& n) {
                          const detail::basis_vector w = detail::times(b.sines, detail::real(n));
                          return detail::basis_product(w, w);
                        });
}

// The angle from the forms of the metrics in double with their bounds
// (angle_metrics); for a thin or needle cell, where those cancel, from its
// basis; for a wide cell, where the scaled metrics lose the forms, with each
// vector at its own power of two; else the general form.
double bounded_angle(const prepared& f, lattice kind, const detail::angle_metrics& m, const indices& p,
                     const indices& q) {
  const double plain = metric_angle(m, f.well_conditioned[of(kind)], f.acos_limit[of(kind)], p, q, detail::real(p),
                                    detail::real(q), [](const indices& n) { return detail::real(n); });
  if (plain == plain) return plain;
  if (f.has_basis) {
    const double degrees = basis_angle_in_double(angle_basis_of(f, kind), p, q);
    if (degrees == degrees) return degrees;
  }
  if (!in_double(f)) {
    if (const detail::normalized_metrics& x = detail::general_forms_of(f).normalized[of(kind)]; x.usable) {
      const std::int64_t t_p = detail::normalizing_power(p, x.powers);
      const std::int64_t t_q = detail::normalizing_power(q, x.powers);
      const detail::real_triple u = detail::normalized(p, x.powers, t_p);
      const detail::real_triple v = detail::normalized(q, x.powers, t_q);
      const double degrees = metric_angle(x.m, false, 0, p, q, u, v, [&](const indices& n) {
        return detail::normalized_cross(n, x.powers, t_p + t_q);
      });
      if (degrees == degrees) return degrees;
      const double root = std::sqrt(detail::form(x.m.A, u, u).value * detail::form(x.m.A, v, v).value);
      const detail::angle_below_range below =
          detail::angle_below_the_range(detail::cross(p, q), x.powers, t_p + t_q, detail::form(x.m.A, u, v), root);
      if (below.holds != 0) return below.degrees;
    }
  }
  if (f.basis_answers) return detail::basis_angle(f.exact, kind, p, q, detail::angle_unit::degrees);
  return detail::general_angle(kind, f.shape, f.edges, p, q, detail::angle_unit::degrees);
}

// The metrics of the angles with their bounds: the cell's own, in units of
// a (adj(R) = V^2 G, adj(G) = R), or a wide cell's scaled ones.
detail::angle_metrics angle_metrics_of(const prepared& f, lattice kind) {
  if (!in_double(f)) return detail::general_forms_of(f).angles[of(kind)];
  if (kind == lattice::reciprocal) return {f.reciprocal, f.direct, f.V2};
  return {f.direct, f.reciprocal, 1};
}

// Near parallel, or where a form may have cancelled: with the bounds of each
// form, and the sine.
[[gnu::noinline]] double checked_angle(const prepared& f, lattice kind, const indices& p, const indices& q) {
  return bounded_angle(f, kind, angle_metrics_of(f, kind), p, q);
}

// A well conditioned cell's pair near parallel, as the sine kernel answers it.
[[gnu::noinline]] double near_parallel_angle(const prepared& f, lattice kind, const indices& p, const indices& q) {
  const detail::angle_metrics m = angle_metrics_of(f, kind);
  const detail::sine_degrees s = detail::near_parallel_angle(m.A, m.B, m.scale, f.acos_limit[of(kind)], p, q);
  return s.answers != 0 ? s.degrees : checked_angle(f, kind, p, q);
}

// The common case, a well conditioned cell and a pair far from parallel,
// from the cosine alone, and near parallel from the sine.
double angle(const prepared& f, lattice kind, const indices& p, const indices& q) {
  if (f.well_conditioned[of(kind)]) {
    const detail::metric& A = kind == lattice::reciprocal ? f.reciprocal : f.direct;
    const detail::value_cosine c = detail::cosine_of_values(A, f.terms[of(kind)], p, q, f.acos_limit[of(kind)]);
    if (c.holds) return detail::arccos_in_degrees(c.cosine);
    return near_parallel_angle(f, kind, p, q);
  }
  if (!in_double(f)) {
    // A wide cell's the same way, in its scaled metrics.
    const detail::general_form_table& forms = detail::general_forms_of(f);
    const detail::angle_metrics& m = forms.angles[of(kind)];
    const detail::value_cosine c = detail::cosine_of_scaled_values(m.A, m.least_form, p, q, forms.acos_limit[of(kind)]);
    if (c.holds) return detail::arccos_in_degrees(c.cosine);
  }
  return checked_angle(f, kind, p, q);
}

}  // namespace

expected<double, index_error> cell::spacing(const indices& hkl) const {
  const prepared& f = forms();
  // The common case: a form that neither cancels nor leaves the range. The
  // plane (0 0 0), whose form is 0, is told by its indices, which are read
  // before the form is summed.
  if (f.spacings_in_range && detail::is_plain(hkl)) [[likely]]
    return f.a_V / std::sqrt(detail::spacing_value(f.reciprocal, f.holohedry, f.terms[of(lattice::reciprocal)], hkl));
  if (!detail::is_plain(hkl)) return detail::refusal(hkl, index_error::zero_plane);
  if (f.well_conditioned[of(lattice::reciprocal)]) {
    const double q = detail::spacing_value(f.reciprocal, f.holohedry, f.terms[of(lattice::reciprocal)], hkl);
    if (detail::in_range(q)) return f.a_V / std::sqrt(q);
  }
  return checked_spacing(f, hkl);
}

expected<double, index_error> cell::plane_angle(const indices& p, const indices& q) const {
  if (!detail::is_plain(p)) return detail::refusal(p, index_error::zero_plane);
  if (!detail::is_plain(q)) return detail::refusal(q, index_error::zero_plane);
  return angle(forms(), lattice::reciprocal, p, q);
}

expected<double, index_error> cell::zone_angle(const indices& u, const indices& v) const {
  if (!detail::is_plain(u)) return detail::refusal(u, index_error::zero_axis);
  if (!detail::is_plain(v)) return detail::refusal(v, index_error::zero_axis);
  return angle(forms(), lattice::direct, u, v);
}

namespace {

// Answers of out[begin, end): the kernel's block by block, and the single
// call's for each triple the kernel leaves unanswered.
template <std::size_t block = detail::kernel_block, typename Kernel, typename Single>
span_result in_blocks(std::size_t begin, std::size_t end, double* out, Kernel kernel, Single single) {
  unsigned char answered[block];
  for (std::size_t start = begin; start < end; start += block) {
    const std::size_t n = std::min(block, end - start);
    if (kernel(start, n, out + start, answered)) continue;
    for (std::size_t i = start; i < start + n; ++i) {
      if (answered[i - start]) continue;
      const expected<double, index_error> r = single(i);
      if (!r) return {r.error(), i};
      out[i] = *r;
    }
  }
  return {};
}

// No triple of the block is the kernel's.
bool none_answered(std::size_t n, unsigned char* answered) {
  std::fill_n(answered, n, 0);
  return false;
}

// Planes a block of a cell that is not in the range of the spacing kernel
// holds: few of a thin cell's need the general forms, which run many at once.
inline constexpr std::size_t general_block = 8 * detail::kernel_block;

// The places of the marks of 0 among n (each mark 0 or 1), found 64 at a
// time, in a mask whose bits are read in a loop that ends once for the 64
// rather than at every word; their count.
std::size_t unanswered(const unsigned char* answered, std::size_t n, std::uint16_t* places) {
  std::size_t m = 0;
  std::size_t w = 0;
  for (; w + 64 <= n; w += 64) {
    std::uint64_t missing = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      std::uint64_t marks;
      std::memcpy(&marks, answered + w + 8 * k, 8);
      if constexpr (std::endian::native == std::endian::big) marks = __builtin_bswap64(marks);
      // The low bit of each byte, gathered into the top byte by the product.
      missing |= (((~marks & 0x0101010101010101) * 0x0102040810204080) >> 56) << (8 * k);
    }
    for (; missing != 0; missing &= missing - 1)
      places[m++] = std::uint16_t(w + std::size_t(std::countr_zero(missing)));
  }
  for (; w < n; ++w)
    if (answered[w] == 0) places[m++] = std::uint16_t(w);
  return m;
}

// The planes that a kernel left, by the general forms' kernels, one form at
// a time, gathered from the block and their answers put back: of a wide
// cell, by the form's value in double first; of a thin one, whose bounded
// kernel has taken that, in double-double. True where every plane is
// answered.
bool by_patterns(const prepared& f, const detail::kernels& kernels, const indices* planes, std::size_t n, double* d,
                 unsigned char* answered) {
  const detail::general_form_table& forms = detail::general_forms_of(f);
  // The places of the planes left, and the pattern of the form of each.
  std::uint16_t left[general_block];
  const std::size_t m = unanswered(answered, n, left);
  unsigned char form_of[general_block];
  unsigned present = 0;  // the bits of the forms that answer some
  for (std::size_t j = 0; j < m; ++j) {
    form_of[j] = forms.answered_by[detail::pattern_of(planes[left[j]])];
    present |= 1u << form_of[j];
  }

  // k planes at `place` by a kernel, in a multiple of eight lanes (the
  // last plane repeated), so that none runs in a loop's scalar remainder;
  // those left stay at the front of `place`, and their count is returned.
  std::uint16_t place[detail::kernel_block];
  indices some[detail::kernel_block];
  double x[detail::kernel_block];
  unsigned char ok[detail::kernel_block];
  const auto run = [&](const auto& kernel, std::size_t k) {
    const std::size_t lanes = (k + 7) / 8 * 8;
    for (std::size_t i = 0; i < lanes; ++i) some[i] = planes[place[std::min(i, k - 1)]];
    kernel(some, lanes, x, ok);
    std::size_t rest = 0;
    for (std::size_t i = 0; i < k; ++i) {
      if (ok[i] == 0) {
        place[rest++] = place[i];
        continue;
      }
      d[place[i]] = x[i];
      answered[place[i]] = 1;
    }
    return rest;
  };
  bool all = (present & 1) == 0;
  for (unsigned rest = present & ~1u; rest != 0; rest &= rest - 1) {
    const auto q = unsigned(std::countr_zero(rest));
    const detail::spacing_form& form = forms.of_pattern[q - 1];
    std::size_t from = 0;
    while (from < m) {
      // The next places of the form, in order, by a branchless gather.
      std::size_t k = 0;
      for (; from < m && k < detail::kernel_block; ++from) {
        place[k] = left[from];
        k += form_of[from] == q ? 1 : 0;
      }
      if (k == 0) break;
      // A wide cell's planes of the pattern 7's form have had the value in double, in place.
      if (!in_double(f) && q != 7) {
        const unsigned patterns = forms.patterns[q - 1];
        const bool in_range = forms.in_range[q - 1];
        k = run([&](auto... a) { return kernels.pattern_spacings(form, patterns, in_range, a...); }, k);
      }
      if (k != 0) all &= run([&](auto... a) { return kernels.general_spacings(form, a...); }, k) == 0;
    }
  }
  return all;
}

}  // namespace

span_result cell::spacing(std::span<const indices> planes, std::span<double> out, int workers) const {
  if (planes.size() != out.size()) return {index_error::size_mismatch, std::min(planes.size(), out.size())};
  const prepared& f = forms();
  const detail::kernels& kernels = detail::machine_kernels();
  // A block with a plane that is not plain goes by single calls; a cell
  // whose forms may cancel or leave the range takes each form's bound, and
  // the general forms where it fails; a wide cell, the general forms alone;
  // and the single calls what is left.
  const auto blocks = [&](std::size_t start, std::size_t n, double* d, unsigned char* answered) {
    const indices* first = planes.data() + start;
    if (f.spacings_in_range) {
      if (kernels.spacings(f.reciprocal, f.a_V, f.holohedry, first, n, d)) return true;
      return none_answered(n, answered);
    }
    // Of a wide cell, the planes that the form of pattern 7 answers, nearly
    // all, by its value in double, in place.
    bool all = true;
    for (std::size_t s = 0; s < n; s += detail::kernel_block) {
      const std::size_t m = std::min(detail::kernel_block, n - s);
      if (f.has_basis) {
        all &= kernels.basis_spacings(f.basis, f.a_V, first + s, m, d + s, answered + s);
        continue;
      }
      if (in_double(f)) {
        all &= kernels.bounded_spacings(f.reciprocal, f.a_V, f.holohedry, first + s, m, d + s, answered + s);
        continue;
      }
      const detail::general_form_table& forms = detail::general_forms_of(f);
      all &= kernels.pattern_spacings(forms.of_pattern[6], forms.patterns[6], forms.in_range[6], first + s, m, d + s,
                                      answered + s);
    }
    // The few planes a basis leaves go by single calls.
    return all || (!f.has_basis && by_patterns(f, kernels, first, n, d, answered));
  };
  const auto single = [&](std::size_t i) { return spacing(planes[i]); };
  return detail::in_chunks(planes.size(), workers, [&](std::size_t begin, std::size_t end) {
    if (f.spacings_in_range) return in_blocks(begin, end, out.data(), blocks, single);
    return in_blocks<general_block>(begin, end, out.data(), blocks, single);
  });
}

namespace {

// The pairs that the bounded kernel left, by kernel(p, q, lanes, degrees,
// answered), gathered from the block (a single triple x or y for all where
// x_one or y_one) in a multiple of eight lanes, and their answers put back.
// True where every pair is answered.
template <typename Kernel>
bool left_pairs(const indices* x, bool x_one, const indices* y, bool y_one, std::size_t n, double* degrees,
                unsigned char* answered, Kernel kernel) {
  std::uint16_t left[general_block];
  const std::size_t m = unanswered(answered, n, left);
  indices p[detail::kernel_block];
  indices q[detail::kernel_block];
  double angle[detail::kernel_block];
  unsigned char ok[detail::kernel_block];
  bool all = true;
  for (std::size_t j = 0; j < m; j += detail::kernel_block) {
    const std::size_t k = std::min(detail::kernel_block, m - j);
    const std::size_t lanes = (k + 7) / 8 * 8;
    for (std::size_t i = 0; i < lanes; ++i) {
      const std::size_t at = left[j + std::min(i, k - 1)];
      p[i] = x[x_one ? 0 : at];
      q[i] = y[y_one ? 0 : at];
    }
    all &= kernel(p, q, lanes, angle, ok);
    for (std::size_t i = 0; i < k; ++i) {
      degrees[left[j + i]] = angle[i];
      answered[left[j + i]] = ok[i];
    }
  }
  return all;
}

// Pairs of triples, one of which may be a single triple for all.
template <typename Single>
span_result angles(const prepared& f, lattice kind, std::span<const indices> p, std::span<const indices> q,
                   std::span<double> out, int workers, Single single) {
  const bool p_one = p.size() == 1;
  const bool q_one = q.size() == 1;
  if ((p.size() != out.size() && !p_one) || (q.size() != out.size() && !q_one)) return {index_error::size_mismatch, 0};
  if (p_one && q_one) {
    // One pair for every result.
    if (out.empty()) return {};
    const expected<double, index_error> r = single(p[0], q[0]);
    if (!r) return {r.error(), 0};
    std::fill(out.begin(), out.end(), *r);
    return {};
  }
  const auto side = p_one ? detail::single_side::p : q_one ? detail::single_side::q : detail::single_side::none;
  const detail::kernels& kernels = detail::machine_kernels();
  const detail::metric& A = kind == lattice::reciprocal ? f.reciprocal : f.direct;
  const detail::angle_metrics bounded = angle_metrics_of(f, kind);
  // A well conditioned cell from the values of the forms; others with their
  // bounds, and the general angle's kernel where those fail.
  const auto blocks = [&](std::size_t start, std::size_t n, double* degrees, unsigned char* answered) {
    const indices* x = p.data() + (p_one ? 0 : start);
    const indices* y = q.data() + (q_one ? 0 : start);
    if (f.well_conditioned[of(kind)]) {
      // The pairs near parallel, from the sine.
      if (kernels.angles[int(side)](A, f.acos_limit[of(kind)], x, y, n, degrees, answered)) return true;
      const auto sine = [&](const indices* s, const indices* t, std::size_t m, double* d, unsigned char* ok) {
        return kernels.sine_angles(bounded, f.acos_limit[of(kind)], s, t, m, d, ok);
      };
      return left_pairs(x, p_one, y, q_one, n, degrees, answered, sine);
    }
    const detail::general_form_table* forms = in_double(f) ? nullptr : &detail::general_forms_of(f);
    // kernel(p, q, m, degrees, answered) over the block, kernel_block at a
    // time, the results folded from first by fold.
    const auto over_block = [&](auto kernel, auto first, auto fold) {
      for (std::size_t s = 0; s < n; s += detail::kernel_block) {
        first = fold(first, kernel(x + (p_one ? 0 : s), y + (q_one ? 0 : s), std::min(detail::kernel_block, n - s),
                                   degrees + s, answered + s));
      }
      return first;
    };
    const auto with_bounds = [&](const indices* s, const indices* t, std::size_t m, double* d, unsigned char* ok) {
      return kernels.bounded_angles[int(detail::single_side::none)](bounded, s, t, m, d, ok);
    };
    bool all = true;
    if (forms != nullptr && forms->acos_limit[of(kind)] > 0) {
      // A wide cell's from the values of the scaled forms first, and the
      // pairs they leave with the bounds.
      all = over_block(
          [&](const indices* s, const indices* t, std::size_t m, double* d, unsigned char* ok) {
            return kernels.scaled_angles[int(side)](bounded.A, bounded.least_form, forms->acos_limit[of(kind)], s, t, m,
                                                    d, ok);
          },
          true, std::logical_and<>());
      all = all || left_pairs(x, p_one, y, q_one, n, degrees, answered, with_bounds);
    } else {
      // From the sine first, which answers nearly every pair here, and the
      // pairs it leaves with the cosine too, where it may answer some.
      const detail::sine_left left =
          over_block([&](const indices* s, const indices* t, std::size_t m, double* d,
                         unsigned char* ok) { return kernels.bounded_sine_angles[int(side)](bounded, s, t, m, d, ok); },
                     detail::sine_left::none, [](detail::sine_left a, detail::sine_left b) { return std::max(a, b); });
      all = left == detail::sine_left::none;
      if (left == detail::sine_left::for_cosine)
        all = left_pairs(x, p_one, y, q_one, n, degrees, answered, with_bounds);
    }
    if (!all && f.has_basis) {
      const detail::angle_basis b = angle_basis_of(f, kind);
      const auto basis = [&](const indices* s, const indices* t, std::size_t m, double* d, unsigned char* ok) {
        return kernels.basis_angles(b, s, t, m, d, ok);
      };
      all = left_pairs(x, p_one, y, q_one, n, degrees, answered, basis);
    }
    // The pairs of such cells are left to single calls.
    if (all || f.shape.rhombohedral || f.basis_answers) return all;
    if (forms != nullptr) {
      const detail::normalized_metrics& normal = forms->normalized[of(kind)];
      const auto normalized = [&](const indices* s, const indices* t, std::size_t m, double* d, unsigned char* ok) {
        return kernels.normalized_angles(normal, s, t, m, d, ok);
      };
      if (normal.usable && left_pairs(x, p_one, y, q_one, n, degrees, answered, normalized)) return true;
    }
    const auto general = [&](const indices* s, const indices* t, std::size_t m, double* d, unsigned char* ok) {
      return kernels.general_angles[int(kind == lattice::reciprocal)](f.shape, f.edges, s, t, m, d, ok);
    };
    return left_pairs(x, p_one, y, q_one, n, degrees, answered, general);
  };
  const auto one = [&](std::size_t i) { return single(p[p_one ? 0 : i], q[q_one ? 0 : i]); };
  const auto chunk = [&](std::size_t begin, std::size_t end) {
    if (f.well_conditioned[of(kind)] && in_double(f)) return in_blocks(begin, end, out.data(), blocks, one);
    return in_blocks<general_block>(begin, end, out.data(), blocks, one);
  };
  return detail::in_chunks(
      out.size(), workers, chunk, [] { return true; }, detail::angle_chunk_size);
}

}  // namespace

span_result cell::plane_angle(std::span<const indices> p, std::span<const indices> q, std::span<double> out,
                              int workers) const {
  return angles(forms(), lattice::reciprocal, p, q, out, workers,
                [this](const indices& x, const indices& y) { return plane_angle(x, y); });
}

span_result cell::zone_angle(std::span<const indices> u, std::span<const indices> v, std::span<double> out,
                             int workers) const {
  return angles(forms(), lattice::direct, u, v, out, workers,
                [this](const indices& x, const indices& y) { return zone_angle(x, y); });
}

}  // namespace latcalc
