// SPDX-License-Identifier: MIT
// The kernels, compiled once for the baseline of the architecture and, on
// x86-64, once more for AVX2 and once for AVX-512, of which
// machine_kernels() takes the widest the processor has. The bodies are the
// single calls' expressions; only the unit that runs them differs.
#include "kernels.h"

#include <algorithm>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "double_double.h"
#include "forms.h"
#include "inverse_trig.h"
#include "triples.h"

namespace latcalc::detail {

namespace {

[[gnu::always_inline]] inline bool all_answered(const unsigned char* answered, std::size_t n) {
  unsigned missing = 0;
  for (std::size_t i = 0; i < n; ++i) missing |= answered[i] ^ 1u;
  return missing == 0;
}

// Whether both triples' indices are in range, as an int for the lanes.
[[gnu::always_inline]] inline int in_range_lane(const indices& x, const indices& y) {
  return int((index_offsets(x) | index_offsets(y)) <= offsets_in_range);
}

template <holohedry of>
[[gnu::always_inline]] inline bool spacings_of(const metric& R, double a_V, const indices* planes, std::size_t n,
                                               double* d) {
  const metric r = R;  // in registers: the stores cannot touch it
  // The indices' offsets, and above them a bit for a form of 0, the plane
  // (0 0 0)'s alone: one reduction, in lanes as wide as the doubles'.
  std::uint64_t flags = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const indices& t = planes[i];
    const double q = form_value(r, spacing_products(of, t));
    d[i] = a_V / std::sqrt(q);
    flags |= std::uint64_t(index_offsets(t)) | (std::uint64_t(q == 0) << 32);
  }
  return flags <= offsets_in_range;
}

// The marks of n <= kernel_block triples, set where marks[i] is not 0. The
// kernels whose bodies are long keep their marks in doubles: with bytes in
// the loop, the compiler would take 32 or 64 triples at a time, in more
// registers than the machine has.
[[gnu::always_inline]] inline bool marked(const double* marks, std::size_t n, unsigned char* answered) {
  for (std::size_t i = 0; i < n; ++i) answered[i] = (unsigned char)(marks[i] != 0);
  return all_answered(answered, n);
}

// One loop for each holohedry, its products' form fixed within it:
// loop(std::integral_constant<holohedry, of>) for the one given. The loops
// are always inlined: else the compiler may make one copy of a loop, for the
// baseline unit, and call it from every unit's kernel.
template <typename Loop>
[[gnu::always_inline]] inline bool by_holohedry(holohedry of, Loop loop) {
  switch (of) {
    case holohedry::cubic: return loop(std::integral_constant<holohedry, holohedry::cubic>{});
    case holohedry::tetragonal: return loop(std::integral_constant<holohedry, holohedry::tetragonal>{});
    case holohedry::hexagonal: return loop(std::integral_constant<holohedry, holohedry::hexagonal>{});
    case holohedry::rhombohedral: return loop(std::integral_constant<holohedry, holohedry::rhombohedral>{});
    default: return loop(std::integral_constant<holohedry, holohedry::general>{});
  }
}

[[gnu::always_inline]] inline bool spacings_body(const metric& R, double a_V, holohedry of, const indices* planes,
                                                 std::size_t n, double* d) {
  const auto loop = [&](auto h) __attribute__((always_inline)) { return spacings_of<h.value>(R, a_V, planes, n, d); };
  return by_holohedry(of, loop);
}

// The angles from the values of the forms alone, cosine(x, y) giving the
// cosine and whether it holds. The cosines first, then their angles in a
// loop of their own: two short loops overlap their lanes' chains better
// than one long one.
template <single_side single, typename Cosine>
[[gnu::always_inline]] inline bool value_angles(const indices* p, const indices* q, std::size_t n, double* degrees,
                                                unsigned char* answered, Cosine cosine) {
  double marks[kernel_block];
  for (std::size_t i = 0; i < n; ++i) {
    const indices& x = p[single == single_side::p ? 0 : i];
    const indices& y = q[single == single_side::q ? 0 : i];
    const value_cosine c = cosine(x, y);
    degrees[i] = c.cosine;
    // A triple (0 0 0) has a form of 0, out of range: its cosine does not hold.
    marks[i] = (in_range_lane(x, y) & int(c.holds)) != 0 ? 1.0 : 0.0;
  }
  for (std::size_t i = 0; i < n; ++i) degrees[i] = arccos_in_degrees(degrees[i]);
  return marked(marks, n, answered);
}

template <single_side single>
[[gnu::always_inline]] inline bool angles_body(const metric& A, double limit, const indices* p, const indices* q,
                                               std::size_t n, double* degrees, unsigned char* answered) {
  const metric a = A;
  const auto cosine = [&](const indices& x, const indices& y) __attribute__((always_inline)) {
    return cosine_of_values(a, x, y, limit);
  };
  return value_angles<single>(p, q, n, degrees, answered, cosine);
}

// The same in a wide cell's scaled metric.
template <single_side single>
[[gnu::always_inline]] inline bool scaled_angles_body(const metric& A, double least_form, double limit,
                                                      const indices* p, const indices* q, std::size_t n,
                                                      double* degrees, unsigned char* answered) {
  const metric a = A;
  const auto cosine = [&](const indices& x, const indices& y) __attribute__((always_inline)) {
    return cosine_of_scaled_values(a, least_form, x, y, limit);
  };
  return value_angles<single>(p, q, n, degrees, answered, cosine);
}

// is_plain in comparisons of doubles alone, so that a loop whose other
// tests compare doubles keeps one width of mask and stays in vector lanes.
[[gnu::always_inline]] inline int plain_lane(const indices& t) {
  const double h = t.h;
  const double k = t.k;
  const double l = t.l;
  const auto in = [](double x) { return int(x >= index_min) & int(x <= index_max); };
  return in(h)&in(k)&in(l) & int(std::fabs(h) + std::fabs(k) + std::fabs(l) != 0);
}

// As cell.cpp's checked_spacing: a form with its size, sized(t), and the
// answer where keeps(form) holds, the size bounding its cancellation.
template <typename Sized, typename Keeps>
[[gnu::always_inline]] inline bool checked_spacings(double a_V, const indices* planes, std::size_t n, double* d,
                                                    unsigned char* answered, Sized sized, Keeps keeps) {
  double marks[kernel_block];
  for (std::size_t i = 0; i < n; ++i) {
    const indices& t = planes[i];
    const bounded_form q = sized(t);
    d[i] = a_V / std::sqrt(q.value);
    marks[i] = (plain_lane(t) & int(keeps(q))) != 0 ? 1.0 : 0.0;
  }
  return marked(marks, n, answered);
}

// Of h'Rh, summed by the holohedry.
[[gnu::always_inline]] inline bool bounded_spacings_body(const metric& R, double a_V, holohedry of,
                                                         const indices* planes, std::size_t n, double* d,
                                                         unsigned char* answered) {
  const metric r = R;
  const auto loop = [&](auto h) __attribute__((always_inline)) {
    const auto sized = [&](const indices& t) __attribute__((always_inline)) {
      return spacing_form_value(r, h.value, t);
    };
    return checked_spacings(a_V, planes, n, d, answered, sized, keeps_spacing_digits);
  };
  return by_holohedry(of, loop);
}

// Of |Bh|^2, for a cell with a basis.
[[gnu::always_inline]] inline bool basis_spacings_body(const triangular& B, double a_V, const indices* planes,
                                                       std::size_t n, double* d, unsigned char* answered) {
  const triangular basis = B;
  const auto sized = [&](const indices& t) __attribute__((always_inline)) { return basis_form_value(basis, t); };
  return checked_spacings(a_V, planes, n, d, answered, sized, keeps_basis_digits);
}

// Whether general_spacing takes the form's power of two 2^(-e/2) by a
// product, and that power (1 where it does not, for the single call).
struct scaling {
  int scales;
  double power;
};
[[gnu::always_inline]] inline scaling scaling_of(const spacing_form& f) {
  const int scales = int(scales_by_a_normal_power(f));
  return {scales, power_of_two(scales != 0 ? -f.e / 2 : 0)};
}

// As general_spacing, for planes of the form's pattern whose S.hi lies within
// the bounds that inverse_root<true> takes.
template <holohedry of>
[[gnu::always_inline]] inline bool general_spacings_of(const spacing_form& F, const indices* __restrict planes,
                                                       std::size_t n, double* __restrict d,
                                                       unsigned char* __restrict answered) {
  const spacing_form f = F;
  const metric g = leading_metric(f);
  const scaling by = scaling_of(f);
  const int scales = by.scales;
  const double power = by.power;
  double marks[kernel_block];
  for (std::size_t i = 0; i < n; ++i) {
    const indices& t = planes[i];
    const bounded_form q = spacing_form_value(g, of, t);
    const dd S = unit_d_star_sq<of>(f, t);
    const double fast = 1 / std::sqrt(q.value);
    const double full = inverse_root<true>(S);
    // d >= DBL_MIN tested before the clamp at DBL_MAX, which the compiler
    // would otherwise fold into the test in a form that lanes do not take.
    const double unit = keeps_spacing_digits(q) ? fast : full;
    d[i] = scaled_spacing(unit, power);
    const int by_split = int(S.hi >= 0x1p-900) & int(S.hi <= 0x1p900);
    const int holds = plain_lane(t) & scales & by_split & int(unit * power >= std::numeric_limits<double>::min());
    marks[i] = holds != 0 ? 1.0 : 0.0;
  }
  return marked(marks, n, answered);
}

// The same where the form's value in double keeps the digits and the
// pattern of the plane's nonzero indices is one of `patterns` (bits 1 to 7);
// the others are marked, for general_spacings_of or the form of their
// pattern to answer. Where
// in_range, the digits and the range hold without a test, and d is
// 2^(-e/2) / sqrt(q) in one rounding, as the single call's product of the
// root with the power of two is.
template <holohedry of, bool in_range>
[[gnu::always_inline]] inline bool pattern_spacings_of(const spacing_form& F, unsigned patterns,
                                                       const indices* __restrict planes, std::size_t n,
                                                       double* __restrict d, unsigned char* __restrict answered) {
  const metric g = leading_metric(F);
  const scaling by = scaling_of(F);
  const int scales = by.scales;
  const double power = by.power;
  double marks[kernel_block];
  for (std::size_t i = 0; i < n; ++i) {
    const indices& t = planes[i];
    // The plane's pattern from comparisons of doubles, as plain_lane.
    const int pattern = int(double(t.h) != 0) | int(double(t.k) != 0) << 1 | int(double(t.l) != 0) << 2;
    const int ours = plain_lane(t) & int(patterns >> pattern & 1);
    if constexpr (in_range) {
      d[i] = power / std::sqrt(form_value(g, spacing_products(of, t)));
      marks[i] = ours != 0 ? 1.0 : 0.0;
    } else {
      const bounded_form q = spacing_form_value(g, of, t);
      const double unit = 1 / std::sqrt(q.value);
      d[i] = scaled_spacing(unit, power);
      const int holds =
          ours & scales & int(keeps_spacing_digits(q)) & int(unit * power >= std::numeric_limits<double>::min());
      marks[i] = holds != 0 ? 1.0 : 0.0;
    }
  }
  return marked(marks, n, answered);
}

// The rhombohedral forms are in double-double alone: the single calls answer.
[[gnu::always_inline]] inline bool rhombohedral_form(const spacing_form& f, std::size_t n, unsigned char* answered) {
  if (!f.rhombohedral && f.of != holohedry::rhombohedral) return false;
  std::memset(answered, 0, n);
  return true;
}

[[gnu::always_inline]] inline bool pattern_spacings_body(const spacing_form& f, unsigned patterns, bool in_range,
                                                         const indices* planes, std::size_t n, double* d,
                                                         unsigned char* answered) {
  if (rhombohedral_form(f, n, answered)) return false;
  const auto loop = [&](auto h) __attribute__((always_inline)) {
    if (in_range) return pattern_spacings_of<h.value, true>(f, patterns, planes, n, d, answered);
    return pattern_spacings_of<h.value, false>(f, patterns, planes, n, d, answered);
  };
  return by_holohedry(f.of, loop);
}

[[gnu::always_inline]] inline bool general_spacings_body(const spacing_form& f, const indices* planes, std::size_t n,
                                                         double* d, unsigned char* answered) {
  if (rhombohedral_form(f, n, answered)) return false;
  const auto loop = [&](auto h) __attribute__((always_inline)) {
    return general_spacings_of<h.value>(f, planes, n, d, answered);
  };
  return by_holohedry(f.of, loop);
}

// Two triples' vectors and their cross product's, in the metrics' units.
struct triple_vectors {
  // cppcheck-suppress unusedStructMember ; read in the loops below
  real_triple x, y, cross;
};

// The forms of a pair of triples x and y: Q1, Q2 and M of the cosine, and
// the sine's form S of x × y.
struct angle_forms {
  // cppcheck-suppress unusedStructMember ; read in the loops below
  bounded_form Q1, Q2, M, S;
};
// Those in the metrics m, of the vectors that vectors(x, y, x × y) makes of
// the triples.
template <typename Vectors>
[[gnu::always_inline]] inline auto metric_forms(const angle_metrics& m, Vectors vectors) {
  const metric a = m.A;  // in registers: the stores cannot touch them
  const metric b = m.B;
  const double scale = m.scale;
  return [=](const indices& x, const indices& y, const real_triple& c) __attribute__((always_inline)) {
    const triple_vectors v = vectors(x, y, c);
    const bounded_form G = form(b, v.cross, v.cross);
    return angle_forms{form(a, v.x, v.x), form(a, v.y, v.y), form(a, v.x, v.y), {scale * G.value, scale * G.size}};
  };
}

// As cell.cpp's checked_angle: from the three forms that forms(x, y, x × y)
// gives, each bounded by its size, the sine, times m's root_scale, where it
// keeps its digits, and the cosine where it does not but acos does. The
// sine pass answers from the sine alone, and leaves the rest: in the cells
// that come here nearly every pair is answered by the sine. Whether every
// pair is answered, and whether the cosine may answer some left by the sine.
enum class pass { both, sine };
struct bounded_pass {
  bool all, for_cosine;
};
// Below(x, y, M, root), where given, answers the pairs that the forms leave
// and whose angles lie below the range (angle_below_the_range).
struct none_below {};
template <single_side single, bool scaled, typename Forms, pass by = pass::both, typename Below = none_below>
[[gnu::always_inline]] inline bounded_pass bounded_angles_of(const angle_metrics& m, const indices* p, const indices* q,
                                                             std::size_t n, double* degrees, unsigned char* answered,
                                                             Forms forms, Below below = {}) {
  const double root_scale = m.root_scale;
  const double least_form = m.least_form;
  const double least = m.least_degrees;
  double marks[kernel_block];
  int for_cosine = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const indices& x = p[single == single_side::p ? 0 : i];
    const indices& y = q[single == single_side::q ? 0 : i];
    const real_triple c = cross(real(x), real(y));  // exact in doubles, as the forms' products are
    const auto [Q1, Q2, M, S] = forms(x, y, c);
    const double product = Q1.value * Q2.value;
    const double root = std::sqrt(product);
    int ranged = int(in_range(Q1.value)) & int(in_range(Q2.value)) & int(in_range(product));
    if constexpr (scaled) ranged &= int(Q1.value >= least_form) & int(Q2.value >= least_form);
    // Lanes whose indices are out of range go unanswered.
    const sine_lane s = sine_lane_of(x, y, c, S, M, root, root_scale);
    int sine = s.holds;
    if constexpr (scaled) sine &= int(S.value >= least_form);  // the least form where the metrics are scaled
    sine |= s.parallel;
    double d = s.degrees;
    int answers = sine;
    if constexpr (by == pass::both) {
      const double cosine = M.value / root;
      const double k = acos_budget(cosine);
      const int holds = int(Q1.size <= k * Q1.value) & int(Q2.size <= k * Q2.value) & int(M.size <= k * root);
      // Each in degrees straight from its series, as the single call takes it.
      d = sine != 0 ? s.degrees : arccos_in_degrees(cosine);
      answers = sine | holds;
    }
    degrees[i] = d;
    // Above the least angle, or 0: where the sine answers, the angle kept
    // or a parallel pair's, which the compiler would otherwise turn into a branch.
    int large = 1;
    if constexpr (scaled) large = by == pass::sine ? s.parallel | int(s.kept >= least) : int(d <= 0) | int(d >= least);
    // A triple (0 0 0) has a form of 0, which ranged leaves, as does below.
    const int indices_in_range = in_range_lane(x, y);
    int holds = indices_in_range & ranged & answers & large;
    if constexpr (!std::is_same_v<Below, none_below>) {
      const angle_below_range b = below(x, y, M, root);
      degrees[i] = holds != 0 ? d : b.degrees;
      holds |= indices_in_range & b.holds;
    }
    marks[i] = holds != 0 ? 1.0 : 0.0;
    // Where the sine does not hold, the cosine answers only below acos_limit(0).
    if constexpr (by == pass::sine)
      for_cosine |= indices_in_range & ranged & (sine ^ 1) & int(std::fabs(M.value) < acos_reach * root);
  }
  return {marked(marks, n, answered), for_cosine != 0};
}

template <single_side single, pass by = pass::both>
[[gnu::always_inline]] inline bounded_pass bounded_angles_body(const angle_metrics& m, const indices* p,
                                                               const indices* q, std::size_t n, double* degrees,
                                                               unsigned char* answered) {
  const auto plain = [](const indices& x, const indices& y, const real_triple& c) __attribute__((always_inline)) {
    return triple_vectors{real(x), real(y), {{c.x[0], c.x[1], c.x[2]}}};
  };
  const auto forms = metric_forms(m, plain);
  if (m.scaled) return bounded_angles_of<single, true, decltype(forms), by>(m, p, q, n, degrees, answered, forms);
  return bounded_angles_of<single, false, decltype(forms), by>(m, p, q, n, degrees, answered, forms);
}

// The pairs of a well conditioned cell that the sine answers: those that
// angles_body leaves, whose cosine passes the limit.
[[gnu::always_inline]] inline bool sine_angles_body(const angle_metrics& m, double limit, const indices* p,
                                                    const indices* q, std::size_t n, double* degrees,
                                                    unsigned char* answered) {
  const metric a = m.A;  // in registers: the stores cannot touch them
  const metric b = m.B;
  const double scale = m.scale;
  double marks[kernel_block];
  for (std::size_t i = 0; i < n; ++i) {
    const sine_degrees s = near_parallel_angle(a, b, scale, limit, p[i], q[i]);
    degrees[i] = s.degrees;
    marks[i] = (plain_lane(p[i]) & plain_lane(q[i]) & s.answers) != 0 ? 1.0 : 0.0;
  }
  return marked(marks, n, answered);
}

// The same with each vector at its own power of two.
[[gnu::always_inline]] inline bool normalized_angles_body(const normalized_metrics& m, const indices* p,
                                                          const indices* q, std::size_t n, double* degrees,
                                                          unsigned char* answered) {
  std::int64_t s[3];
  std::copy(std::begin(m.powers), std::end(m.powers), s);
  const auto normalize = [&](const indices& x, const indices& y, const real_triple&) __attribute__((always_inline)) {
    const indices c = cross(x, y);
    const std::int64_t t_x = normalizing_power(x, s);
    const std::int64_t t_y = normalizing_power(y, s);
    return triple_vectors{normalized(x, s, t_x), normalized(y, s, t_y), normalized_cross(c, s, t_x + t_y)};
  };
  const auto below = [&](const indices& x, const indices& y, const bounded_form& M, double root)
      __attribute__((always_inline)) {
    return angle_below_the_range(cross(x, y), s, normalizing_power(x, s) + normalizing_power(y, s), M, root);
  };
  return bounded_angles_of<single_side::none, true>(m.m, p, q, n, degrees, answered, metric_forms(m.m, normalize),
                                                    below)
      .all;
}

// The same from a thin or needle cell's basis (angle_basis), of the pairs
// that its metrics' forms leave.
template <bool upper>
[[gnu::always_inline]] inline bool basis_angles_of(const angle_basis& b, const indices* p, const indices* q,
                                                   std::size_t n, double* degrees, unsigned char* answered) {
  const triangular vectors = b.vectors;
  const triangular sines = b.sines;
  const auto forms = [&](const indices& x, const indices& y, const real_triple& c) __attribute__((always_inline)) {
    const basis_vector u = times<upper>(vectors, real(x));
    const basis_vector v = times<upper>(vectors, real(y));
    const basis_vector w = times<!upper>(sines, c);
    return angle_forms{basis_product(u, u), basis_product(v, v), basis_product(u, v), basis_product(w, w)};
  };
  angle_metrics scales{};
  scales.root_scale = b.root_scale;
  return bounded_angles_of<single_side::none, false>(scales, p, q, n, degrees, answered, forms).all;
}
[[gnu::always_inline]] inline bool basis_angles_body(const angle_basis& b, const indices* p, const indices* q,
                                                     std::size_t n, double* degrees, unsigned char* answered) {
  if (b.vectors.upper) return basis_angles_of<true>(b, p, q, n, degrees, answered);
  return basis_angles_of<false>(b, p, q, n, degrees, answered);
}

// The exponent of a normal double x, ilogb(x), from its bits.
[[gnu::always_inline]] inline std::int64_t exponent_of(double x) {
  return std::int64_t((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff) - 1023;
}

// v 2^k as ldexp rounds it, for v = 0 or 2^-400 <= |v| <= 2^400, and
// k <= 1023, without a branch: a product with a normal power of two rounds
// as ldexp does; below, v goes 2^-600 down exactly first and then rounds
// once, and from 2^-1622 on, to 0.
[[gnu::always_inline]] inline double ldexp_in_lanes(double v, std::int64_t k) {
  const int in = int(k >= -1022);
  const double first = in != 0 ? 1.0 : 0x1p-600;
  const std::int64_t power = in != 0 ? std::min<std::int64_t>(k, 1023) : std::max<std::int64_t>(k, -1622) + 600;
  return v * first * power_of_two(int(power));
}

// As general_forms.cpp's general_angle, in degrees, for a shape that is not
// rhombohedral, each product by the split (two_prod's own bits, every factor
// being below 2 or an index, and the same operations rounding alike where
// they underflow): a pair is marked for the single call where it is
// parallel, or its sine or cosine leaves the normal range.
template <bool planes>
[[gnu::always_inline]] inline bool general_angles_of(const cell_shape& shape, const cell_edges& edges,
                                                     const indices* __restrict p, const indices* __restrict q,
                                                     std::size_t n, double* __restrict degrees,
                                                     unsigned char* __restrict answered) {
  // The edges that vector_of and cross_vector_of take, as m 2^e.
  const double m_e[3] = {edges.a.m, edges.b.m, edges.c.m};
  const int e_e[3] = {edges.a.e, edges.b.e, edges.c.e};
  dd m_cross[3] = {};
  int e_cross[3] = {};
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    m_cross[i] = dd{m_e[j], 0} * dd{m_e[k], 0};
    e_cross[i] = e_e[j] + e_e[k];
  }
  const metric_dd direct = gamma_of(shape);
  const metric_dd A = planes ? shape.adjugate : direct;
  const metric_dd adjugate_of_A = planes ? direct : shape.adjugate;
  const dd scale = planes ? shape.W : dd{1, 0};
  const double after_half_turn = std::nextafter(180.0, 0.0);
  // A component n / m or n m (both dd), taken to the vector's power of two.
  struct vector3 {
    dd v[3];
    std::int64_t e;
  };
  const auto vector_of = [&](const double(&t)[3], const dd(&m)[3], const int(&e)[3], bool over) {
    dd c[3];
    // Below every exponent, and far enough from the end of the range that
    // no difference with it overflows.
    constexpr std::int64_t none = -(std::int64_t(1) << 40);
    std::int64_t top = none;
    for (int i = 0; i < 3; ++i) {
      if (over) {
        const double quotient = t[i] / m[i].hi;
        const dd r = dd{t[i], 0} - split_times(m[i], quotient);
        c[i] = two_sum(quotient, r.hi / m[i].hi);
      } else {
        c[i] = split_times(m[i], t[i]);
      }
      const std::int64_t at = exponent_of(c[i].hi) + (over ? -e[i] : e[i]);
      top = c[i].hi != 0 ? std::max(top, at) : top;
    }
    top = top == none ? 0 : top;  // a vector of zeros, as normalized takes it
    vector3 x{};
    x.e = top;
    for (int i = 0; i < 3; ++i) {
      // Both parts lie far above 2^-400 where they are not 0.
      const std::int64_t k = (over ? -e[i] : e[i]) - top;
      x.v[i] = c[i].hi != 0 ? dd{ldexp_in_lanes(c[i].hi, k), ldexp_in_lanes(c[i].lo, k)} : dd{0, 0};
    }
    return x;
  };
  const auto form_of = [](const metric_dd& g, const vector3& x, const vector3& y) __attribute__((always_inline)) {
    const auto& [x1, x2, x3] = x.v;
    const auto& [y1, y2, y3] = y.v;
    const auto times = [](const dd& a, const dd& b) __attribute__((always_inline)) { return split_times(a, b); };
    return times(g.g[0], times(x1, y1)) + times(g.g[1], times(x2, y2)) + times(g.g[2], times(x3, y3)) +
           times(g.g[3], times(x1, y2) + times(x2, y1)) + times(g.g[4], times(x1, y3) + times(x3, y1)) +
           times(g.g[5], times(x2, y3) + times(x3, y2));
  };
  const dd m_plain[3] = {{m_e[0], 0}, {m_e[1], 0}, {m_e[2], 0}};
  double marks[kernel_block];
  for (std::size_t i = 0; i < n; ++i) {
    const double t1[3] = {double(p[i].h), double(p[i].k), double(p[i].l)};
    const double t2[3] = {double(q[i].h), double(q[i].k), double(q[i].l)};
    // p × q, exact in double for indices in range.
    const double c3[3] = {t1[1] * t2[2] - t1[2] * t2[1], t1[2] * t2[0] - t1[0] * t2[2], t1[0] * t2[1] - t1[1] * t2[0]};
    const vector3 x = vector_of(t1, m_plain, e_e, planes);
    const vector3 y = vector_of(t2, m_plain, e_e, planes);
    const vector3 m = vector_of(c3, m_cross, e_cross, planes);
    const dd F = split_times(scale, form_of(adjugate_of_A, m, m));
    const double root = std::sqrt(F.hi);
    const dd S = two_sum(root, (F - split_times(dd{root, 0}, root)).hi / (2 * root));
    dd C = form_of(A, x, y);
    double size = 0;
    const int at[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) size += std::fabs(A.g[at[r][k]].hi) * std::fabs(x.v[r].hi) * std::fabs(y.v[k].hi);
    const int perpendicular = int(std::fabs(C.hi) <= 0x1p-100 * size);
    // frexp of S and C: m 2^e with 1/2 <= |m| < 1.
    const std::int64_t s_e = exponent_of(S.hi) + 1;
    const std::int64_t c_e = exponent_of(C.hi) + 1;
    const int frexps = int(S.hi >= std::numeric_limits<double>::min()) &
                       int(std::fabs(C.hi) >= std::numeric_limits<double>::min()) & int(s_e <= 1022) & int(c_e <= 1022);
    const double s_power = power_of_two(int(frexps != 0 ? -s_e : 0));
    const double c_power = power_of_two(int(frexps != 0 ? -c_e : 0));
    const dd s_m{S.hi * s_power, S.lo * s_power};
    const dd c_m{C.hi * c_power, C.lo * c_power};
    const std::int64_t e = (m.e - x.e - y.e) + s_e - c_e;
    const int ratio = int(e <= 1023);
    const double radians = arctan2(ldexp_in_lanes(s_m.hi, e), c_m.hi);
    const double angle = split_times(degrees_per_radian_dd, radians).hi;
    // Within 2^-30 of 0: t = S / C in degrees, taken to its power of two.
    const double quotient = s_m.hi / c_m.hi;
    const dd r = s_m - split_times(c_m, quotient);
    const dd t = two_sum(quotient, r.hi / c_m.hi);
    const double small = ldexp_in_lanes(split_times(degrees_per_radian_dd, t).hi, e);
    const double least = std::numeric_limits<double>::denorm_min();
    const bool near_0 = (int(C.hi > 0) & int(e < -30)) != 0;
    const double answer = near_0 ? (small == 0 ? least : small) : angle == 180.0 ? after_half_turn : angle;
    degrees[i] = perpendicular != 0 ? 90.0 : answer;
    const int parallel = int(std::fabs(c3[0]) + std::fabs(c3[1]) + std::fabs(c3[2]) == 0);
    const int holds =
        plain_lane(p[i]) & plain_lane(q[i]) & (parallel ^ 1) & int(F.hi > 0) & (perpendicular | (frexps & ratio));
    marks[i] = holds != 0 ? 1.0 : 0.0;
  }
  return marked(marks, n, answered);
}

template <typename T, bool columns>
[[gnu::always_inline]] inline void load_body(const char* first, std::ptrdiff_t step, std::size_t n, indices* out) {
  constexpr std::ptrdiff_t next = columns ? sizeof(T) : 3 * sizeof(T);
  const auto index = [](const char* at) {
    T x;
    std::memcpy(&x, at, sizeof x);
    return index_of(x);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char* at = first + std::ptrdiff_t(i) * next;
    out[i] = {index(at), index(at + step), index(at + 2 * step)};
  }
}

// The sine pass's loop is long and waits on its square roots and its
// quotient: GCC's scheduling of its instructions before register
// allocation, which it leaves out by default on x86, overlaps the chains
// of its lanes better. The other kernels' loops became slower with it.
#if defined(__GNUC__) && !defined(__clang__)
#define LATCALC_SCHEDULED [[gnu::optimize("schedule-insns", "sched-pressure")]]
#else
#define LATCALC_SCHEDULED
#endif

// The bodies, inlined whole into the functions of each unit's kernels,
// name##_kernels, which carry the attributes given.
#define LATCALC_KERNELS_FOR(name, unit, ...)                                                                           \
  [[__VA_ARGS__]] bool name##_spacings(const metric& R, double a_V, holohedry of, const indices* planes,               \
                                       std::size_t n, double* d) {                                                     \
    return spacings_body(R, a_V, of, planes, n, d);                                                                    \
  }                                                                                                                    \
  template <single_side single>                                                                                        \
  [[__VA_ARGS__]] bool name##_angles(const metric& A, double limit, const indices* p, const indices* q, std::size_t n, \
                                     double* degrees, unsigned char* answered) {                                       \
    return angles_body<single>(A, limit, p, q, n, degrees, answered);                                                  \
  }                                                                                                                    \
  template <single_side single>                                                                                        \
  [[__VA_ARGS__]] bool name##_scaled_angles(const metric& A, double least_form, double limit, const indices* p,        \
                                            const indices* q, std::size_t n, double* degrees,                          \
                                            unsigned char* answered) {                                                 \
    return scaled_angles_body<single>(A, least_form, limit, p, q, n, degrees, answered);                               \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_bounded_spacings(const metric& R, double a_V, holohedry of, const indices* planes,       \
                                               std::size_t n, double* d, unsigned char* answered) {                    \
    return bounded_spacings_body(R, a_V, of, planes, n, d, answered);                                                  \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_basis_spacings(const triangular& B, double a_V, const indices* planes, std::size_t n,    \
                                             double* d, unsigned char* answered) {                                     \
    return basis_spacings_body(B, a_V, planes, n, d, answered);                                                        \
  }                                                                                                                    \
  template <single_side single>                                                                                        \
  [[__VA_ARGS__]] bool name##_bounded_angles(const angle_metrics& m, const indices* p, const indices* q,               \
                                             std::size_t n, double* degrees, unsigned char* answered) {                \
    return bounded_angles_body<single>(m, p, q, n, degrees, answered).all;                                             \
  }                                                                                                                    \
  template <single_side single>                                                                                        \
  [[__VA_ARGS__]] LATCALC_SCHEDULED sine_left name##_bounded_sine_angles(const angle_metrics& m, const indices* p,     \
                                                                         const indices* q, std::size_t n,              \
                                                                         double* degrees, unsigned char* answered) {   \
    const bounded_pass r = bounded_angles_body<single, pass::sine>(m, p, q, n, degrees, answered);                     \
    return r.all ? sine_left::none : r.for_cosine ? sine_left::for_cosine : sine_left::past_cosine;                    \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_sine_angles(const angle_metrics& m, double limit, const indices* p, const indices* q,    \
                                          std::size_t n, double* degrees, unsigned char* answered) {                   \
    return sine_angles_body(m, limit, p, q, n, degrees, answered);                                                     \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_normalized_angles(const normalized_metrics& m, const indices* p, const indices* q,       \
                                                std::size_t n, double* degrees, unsigned char* answered) {             \
    return normalized_angles_body(m, p, q, n, degrees, answered);                                                      \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_basis_angles(const angle_basis& b, const indices* p, const indices* q, std::size_t n,    \
                                           double* degrees, unsigned char* answered) {                                 \
    return basis_angles_body(b, p, q, n, degrees, answered);                                                           \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_general_spacings(const spacing_form& f, const indices* __restrict planes, std::size_t n, \
                                               double* __restrict d, unsigned char* __restrict answered) {             \
    return general_spacings_body(f, planes, n, d, answered);                                                           \
  }                                                                                                                    \
  [[__VA_ARGS__]] bool name##_pattern_spacings(const spacing_form& f, unsigned patterns, bool in_range,                \
                                               const indices* planes, std::size_t n, double* d,                        \
                                               unsigned char* answered) {                                              \
    return pattern_spacings_body(f, patterns, in_range, planes, n, d, answered);                                       \
  }                                                                                                                    \
  template <bool planes>                                                                                               \
  [[__VA_ARGS__]] bool name##_general_angles(const cell_shape& s, const cell_edges& e, const indices* __restrict p,    \
                                             const indices* __restrict q, std::size_t n, double* __restrict degrees,   \
                                             unsigned char* __restrict answered) {                                     \
    return general_angles_of<planes>(s, e, p, q, n, degrees, answered);                                                \
  }                                                                                                                    \
  template <typename T, bool columns>                                                                                  \
  [[__VA_ARGS__]] void name##_load(const char* first, std::ptrdiff_t step, std::size_t n, indices* out) {              \
    load_body<T, columns>(first, step, n, out);                                                                        \
  }                                                                                                                    \
  const kernels name##_kernels {                                                                                       \
    name##_spacings, {name##_angles<single_side::none>, name##_angles<single_side::p>, name##_angles<single_side::q>}, \
        {name##_scaled_angles<single_side::none>, name##_scaled_angles<single_side::p>,                                \
         name##_scaled_angles<single_side::q>},                                                                        \
        name##_bounded_spacings, name##_basis_spacings,                                                                \
        {name##_bounded_angles<single_side::none>, name##_bounded_angles<single_side::p>,                              \
         name##_bounded_angles<single_side::q>},                                                                       \
        {name##_bounded_sine_angles<single_side::none>, name##_bounded_sine_angles<single_side::p>,                    \
         name##_bounded_sine_angles<single_side::q>},                                                                  \
        name##_sine_angles, name##_normalized_angles, name##_basis_angles, name##_general_spacings,                    \
        name##_pattern_spacings, {name##_general_angles<false>, name##_general_angles<true>},                          \
        name##_load<std::int32_t, true>, name##_load<std::int64_t, false>, name##_load<std::int64_t, true>, unit       \
  }

// The baseline of arm64 has NEON, which the compiler takes for the loops.
#if defined(__aarch64__)
LATCALC_KERNELS_FOR(baseline, "neon", gnu::flatten);
#else
LATCALC_KERNELS_FOR(baseline, "baseline", gnu::flatten);
#endif
#if defined(__x86_64__)
LATCALC_KERNELS_FOR(avx2, "avx2", gnu::flatten, gnu::target("avx2"));
LATCALC_KERNELS_FOR(avx512, "avx512", gnu::flatten, gnu::target("avx512f,avx512dq,avx512vl,avx512bw"));
#endif
#undef LATCALC_KERNELS_FOR
#undef LATCALC_SCHEDULED

#if defined(__x86_64__)
// The widest unit that the processor has and the system saves the
// registers of, asked here at first use rather than by the compiler's
// run-time library, whose check runs at every program's start (and costs a
// start-up where cpuid traps to a hypervisor).
enum class x86_unit { baseline, avx2, avx512 };
x86_unit widest_unit() {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return x86_unit::baseline;
  unsigned xcr0 = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  if ((xcr0 & 0x6) != 0x6 || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return x86_unit::baseline;  // XMM, YMM
  if ((b & bit_AVX2) == 0) return x86_unit::baseline;
  const unsigned avx512 = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  if ((xcr0 & 0xe0) != 0xe0 || (b & avx512) != avx512) return x86_unit::avx2;  // opmask, ZMM
  return x86_unit::avx512;
}
#endif

}  // namespace

std::span<const kernels> every_kernel() {
#if defined(__x86_64__)
  static const kernels units[] = {baseline_kernels, avx2_kernels, avx512_kernels};
  static const std::size_t count = 1 + std::size_t(widest_unit());
  return {units, count};
#else
  return {&baseline_kernels, 1};
#endif
}

namespace {
std::atomic<const kernels*> in_use{nullptr};
}

const kernels& machine_kernels() {
  const kernels* k = in_use.load(std::memory_order_relaxed);
  if (k == nullptr) {
    k = &every_kernel().back();
    in_use.store(k, std::memory_order_relaxed);
  }
  return *k;
}

void use_kernels(const kernels& chosen) { in_use.store(&chosen, std::memory_order_relaxed); }

}  // namespace latcalc::detail
