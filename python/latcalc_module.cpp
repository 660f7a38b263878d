// SPDX-License-Identifier: MIT
// The Python module latcalc: the prepared cell for Python programs. Each
// question takes triples as NumPy takes arrays: one triple, or an array of
// shape (..., 3) of any integer dtype, byte order and strides, read where it
// lies; the two arrays of an angle broadcast against each other.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cell.h"

namespace py = pybind11;
using latcalc::cell;
using latcalc::index_error;
using latcalc::indices;
using latcalc::question;

// A cell parameter: a real number, not a bool.
struct number {
  double value;
};
// Triples as the caller gives them, checked by the question that reads them.
struct triples_like {
  py::object object;
};
// A Cell as a method receives it: null where __init__ never built it.
struct cell_ref {
  const cell* c = nullptr;
};
// A float for one triple, an array for an array of them.
struct answer {
  py::object object;
};

namespace pybind11::detail {
template <>
struct type_caster<number> {
  PYBIND11_TYPE_CASTER(number, const_name("float"));
  bool load(handle source, bool) {
    // True would be 1.0 Angstrom: a bool is no length or angle.
    if (PyBool_Check(source.ptr()) || std::string(Py_TYPE(source.ptr())->tp_name) == "numpy.bool_") return false;
    const double x = PyFloat_AsDouble(source.ptr());
    if (x == -1 && PyErr_Occurred() != nullptr) {
      PyErr_Clear();
      return false;
    }
    value.value = x;
    return true;
  }
  static handle cast(number x, return_value_policy, handle) { return PyFloat_FromDouble(x.value); }
};
template <>
struct type_caster<triples_like> {
  PYBIND11_TYPE_CASTER(triples_like, const_name("numpy.typing.ArrayLike"));
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
};
template <>
struct type_caster<cell_ref> {
  PYBIND11_TYPE_CASTER(cell_ref, const_name("latcalc.Cell"));
  bool load(handle source, bool) {
    static const type_info* const type = get_type_info(typeid(latcalc::cell));
    if (type == nullptr || PyObject_TypeCheck(source.ptr(), type->type) == 0) return false;
    auto* self = reinterpret_cast<instance*>(source.ptr());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const value_and_holder v = self->get_value_and_holder(type, false);
    value.c = v && v.holder_constructed() ? static_cast<const latcalc::cell*>(v.value_ptr()) : nullptr;
    return true;
  }
};
template <>
struct type_caster<answer> {
  PYBIND11_TYPE_CASTER(answer, const_name("float | numpy.ndarray[numpy.float64]"));
  static handle cast(answer x, return_value_policy, handle) { return x.object.release(); }
};
}  // namespace pybind11::detail

namespace {

// latcalc.CellError, kept for the life of the process.
PyObject* cell_error = nullptr;

constexpr const char* system_names[] = {"cubic",        "tetragonal", "orthorhombic", "hexagonal",
                                        "rhombohedral", "monoclinic", "triclinic"};
const char* system_name(char system) { return system_names[system - latcalc::cubic]; }

[[noreturn]] void no_such_cell(const std::string& why) {
  PyErr_SetString(cell_error, ("no such cell: " + why).c_str());
  throw py::error_already_set();
}

cell made(const latcalc::expected<cell, latcalc::cell_defect>& x) {
  if (!x) no_such_cell(latcalc::describe(x.error()));
  return *x;
}

// The cell behind `self`, which Cell.__new__ alone leaves unbuilt.
const cell& built(cell_ref self) {
  if (self.c == nullptr) {
    throw py::type_error(
        "this Cell was never built: make one with Cell(a, b, c, alpha, beta, gamma) or a factory "
        "such as Cell.cubic(a)");
  }
  return *self.c;
}

// Six parameters, of the system named or else of the most symmetric system
// whose conditions they meet exactly.
struct six {
  double a, b, c, alpha, beta, gamma;
};

bool meets(char system, const six& p) {
  const bool right = p.alpha == 90 && p.beta == 90 && p.gamma == 90;
  const bool equal = p.a == p.b && p.b == p.c;
  switch (system) {
    case latcalc::cubic: return equal && right;
    case latcalc::tetragonal: return p.a == p.b && right;
    case latcalc::orthorhombic: return right;
    case latcalc::hexagonal: return p.a == p.b && p.alpha == 90 && p.beta == 90 && p.gamma == 120;
    case latcalc::rhombohedral: return equal && p.alpha == p.beta && p.beta == p.gamma;
    case latcalc::monoclinic: return p.alpha == 90 && p.gamma == 90;
    default: return true;
  }
}

const char* conditions(char system) {
  switch (system) {
    case latcalc::cubic: return "a = b = c and right angles";
    case latcalc::tetragonal: return "a = b and right angles";
    case latcalc::orthorhombic: return "right angles";
    case latcalc::hexagonal: return "a = b, alpha = beta = 90 and gamma = 120 degrees";
    case latcalc::rhombohedral: return "a = b = c and alpha = beta = gamma";
    default: return "alpha = gamma = 90 degrees (unique axis b)";
  }
}

cell cell_of(const six& p, const std::optional<std::string>& named) {
  char system = latcalc::triclinic;
  if (named) {
    const auto* found = std::find(std::begin(system_names), std::end(system_names), *named);
    if (found == std::end(system_names)) {
      throw py::value_error(
          "system must be one of 'cubic', 'tetragonal', 'orthorhombic', 'hexagonal', "
          "'rhombohedral', 'monoclinic', 'triclinic', not '" +
          *named + "'");
    }
    system = char(latcalc::cubic + (found - std::begin(system_names)));
    // The cell rule first: it names the parameter that describes no cell.
    made(cell::triclinic(p.a, p.b, p.c, p.alpha, p.beta, p.gamma));
    if (!meets(system, p)) no_such_cell(std::string("a ") + *named + " cell has " + conditions(system));
  } else {
    for (char s = latcalc::cubic; s < latcalc::triclinic && system == latcalc::triclinic; ++s)
      if (meets(s, p)) system = s;
  }
  switch (system) {
    case latcalc::cubic: return made(cell::cubic(p.a));
    case latcalc::tetragonal: return made(cell::tetragonal(p.a, p.c));
    case latcalc::orthorhombic: return made(cell::orthorhombic(p.a, p.b, p.c));
    case latcalc::hexagonal: return made(cell::hexagonal(p.a, p.c));
    case latcalc::rhombohedral: return made(cell::rhombohedral(p.a, p.alpha));
    case latcalc::monoclinic: return made(cell::monoclinic(p.a, p.b, p.c, p.beta));
    default: return made(cell::triclinic(p.a, p.b, p.c, p.alpha, p.beta, p.gamma));
  }
}

six parameters(const cell& c) { return {c.a(), c.b(), c.c(), c.alpha(), c.beta(), c.gamma()}; }

py::tuple state(const cell& c) {
  const six p = parameters(c);
  return py::make_tuple(p.a, p.b, p.c, p.alpha, p.beta, p.gamma, system_name(c.system()));
}

// --- Triples -----------------------------------------------------------------

// Beyond int32 the cell still refuses a value: clamp it to one it refuses.
template <typename T>
std::int32_t clamped(T x) {
  if (std::cmp_less(x, latcalc::index_min)) return latcalc::index_min - 1;
  if (std::cmp_greater(x, latcalc::index_max)) return latcalc::index_max + 1;
  return std::int32_t(x);
}

template <typename T>
T byte_swapped(T x) {
  using U = std::make_unsigned_t<T>;
  U u = U(x);
  U r = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i, u = U(u >> 8)) r = U(U(r << 8) | (u & 0xff));
  return T(r);
}

template <typename T, bool swapped>
T element(const char* p) {
  T x;
  std::memcpy(&x, p, sizeof x);  // any alignment
  if constexpr (swapped) x = byte_swapped(x);
  return x;
}

// `count` triples from `p`, `stride` bytes apart, their indices `step` apart.
using loader = void (*)(const char* p, py::ssize_t stride, py::ssize_t step, std::size_t count, indices* out);
template <typename T, bool swapped>
void load(const char* p, py::ssize_t stride, py::ssize_t step, std::size_t count, indices* out) {
  if constexpr (std::is_same_v<T, std::int32_t> && !swapped) {
    // Already triples of int32, one after another: copied as they are.
    if (stride == py::ssize_t(sizeof(indices)) && step == py::ssize_t(sizeof(T))) {
      std::memcpy(out, p, count * sizeof(indices));
      return;
    }
  }
  for (std::size_t i = 0; i < count; ++i, p += stride) {
    out[i] = {clamped(element<T, swapped>(p)), clamped(element<T, swapped>(p + step)),
              clamped(element<T, swapped>(p + 2 * step))};
  }
}
// An index as given, for messages.
using teller = std::string (*)(const char* p);
template <typename T, bool swapped>
std::string tell(const char* p) {
  return std::to_string(element<T, swapped>(p));
}

template <typename T>
std::pair<loader, teller> reader_of(bool swapped) {
  if (swapped) return {&load<T, true>, &tell<T, true>};
  return {&load<T, false>, &tell<T, false>};
}

// Where an index array lies: its leading axes, and how to read its elements.
struct triples {
  std::vector<py::ssize_t> shape, strides;  // the leading axes
  const char* data = nullptr;
  py::ssize_t step = 0;  // between the indices of a triple
  loader read = nullptr;
  teller text = nullptr;
  // A triple of plain Python integers, read without NumPy; as given for messages.
  bool plain = false;
  std::int64_t plain_values[3] = {};
  PyObject* plain_items[3] = {};
  py::object kept;  // what `data` points into
  // Python integers beyond int64 in a list: `data` is their saturated copy,
  // and `objects` the integers themselves at the same offsets.
  const char* objects = nullptr;
  py::object kept_objects;
};

bool is_masked(const py::handle& object) {
  // A masked array needs numpy.ma, so none exists while numpy.ma is not loaded.
  PyObject* ma = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy.ma");
  if (ma == nullptr) return false;
  const py::object type = py::reinterpret_borrow<py::module_>(ma).attr("MaskedArray");
  return PyObject_IsInstance(object.ptr(), type.ptr()) == 1;
}

// Three Python integers in a list or tuple: the common single call.
bool plain_triple(const py::handle& object, triples& t) {
  if (!PyTuple_Check(object.ptr()) && !PyList_Check(object.ptr())) return false;
  if (PySequence_Fast_GET_SIZE(object.ptr()) != 3) return false;
  PyObject** items = PySequence_Fast_ITEMS(object.ptr());
  for (int i = 0; i < 3; ++i) {
    if (!PyLong_CheckExact(items[i])) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
    t.plain_values[i] = overflow > 0   ? std::numeric_limits<std::int64_t>::max()
                        : overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                                       : v;
    t.plain_items[i] = items[i];
  }
  t.plain = true;
  t.data = reinterpret_cast<const char*>(t.plain_values);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  t.step = sizeof(std::int64_t);
  std::tie(t.read, t.text) = reader_of<std::int64_t>(false);
  t.kept = py::reinterpret_borrow<py::object>(object);
  return true;
}

void read_triples(const py::handle& object, const char* name, triples& t) {
  if (plain_triple(object, t)) return;
  const std::string called(name);
  if (is_masked(object)) {
    throw py::type_error(called +
                         " is a masked array, whose mask would be ignored: fill the masked indices or "
                         "drop their triples first");
  }
  py::array given = py::array::ensure(object);
  if (!given) throw py::value_error(called + " must be three integers or an array of shape (..., 3) of them");
  const py::ssize_t ndim = given.ndim();
  if (given.size() == 0 && ndim == 1) {
    t.shape = {0};  // [] is no triple at all
    t.strides = {0};
    t.kept = given;
    return;
  }
  char kind = given.dtype().kind();
  if (kind != 'i' && kind != 'u' && !py::isinstance<py::array>(object)) {
    // Lists of integers that no integer dtype holds, such as 1 and 2**63.
    const py::array as_objects = py::module_::import("numpy").attr("array")(object, py::dtype("O"));
    PyObject* const* items = static_cast<PyObject* const*>(as_objects.data());
    const bool integers =
        std::all_of(items, items + as_objects.size(), [](PyObject* x) { return PyLong_CheckExact(x) != 0; });
    if (integers && as_objects.size() > 0) {
      py::array_t<std::int64_t> wide(
          std::vector<py::ssize_t>(as_objects.shape(), as_objects.shape() + as_objects.ndim()));
      std::int64_t* w = wide.mutable_data();
      for (py::ssize_t i = 0; i < as_objects.size(); ++i) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
        w[i] = overflow > 0   ? std::numeric_limits<std::int64_t>::max()
               : overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                              : v;
      }
      t.objects = static_cast<const char*>(as_objects.data());
      t.kept_objects = as_objects;
      given = wide;
      kind = 'i';
    }
  }
  if (kind != 'i' && kind != 'u') {
    // Plain Python integers give an integer array; anything else is refused rather than rounded.
    throw py::value_error(called + " must be integers, not " + std::string(py::str(given.dtype())));
  }
  if (ndim == 0 || given.shape(ndim - 1) != 3) {
    throw py::value_error(called + " must have the shape (3,) or (..., 3)");
  }
  // '=' and '|' are the host's order; '<' and '>' name one.
  const char order = given.dtype().byteorder();
  const bool swapped = order == (PY_LITTLE_ENDIAN ? '>' : '<');
  const bool is_signed = kind == 'i';
  switch (given.dtype().itemsize()) {
    case 1:
      std::tie(t.read, t.text) = is_signed ? reader_of<std::int8_t>(false) : reader_of<std::uint8_t>(false);
      break;
    case 2:
      std::tie(t.read, t.text) = is_signed ? reader_of<std::int16_t>(swapped) : reader_of<std::uint16_t>(swapped);
      break;
    case 4:
      std::tie(t.read, t.text) = is_signed ? reader_of<std::int32_t>(swapped) : reader_of<std::uint32_t>(swapped);
      break;
    case 8:
      std::tie(t.read, t.text) = is_signed ? reader_of<std::int64_t>(swapped) : reader_of<std::uint64_t>(swapped);
      break;
    default: throw py::value_error(called + " must be integers of at most 64 bits");
  }
  t.shape.assign(given.shape(), given.shape() + ndim - 1);
  t.strides.assign(given.strides(), given.strides() + ndim - 1);
  t.step = given.strides(ndim - 1);
  t.data = static_cast<const char*>(given.data());
  t.kept = given;
}

// The result's shape: the two leading shapes broadcast as NumPy does.
std::vector<py::ssize_t> broadcast(const triples& p, const triples* q) {
  std::vector<py::ssize_t> shape = p.shape;
  if (q == nullptr) return shape;
  const std::size_t n = std::max(p.shape.size(), q->shape.size());
  shape.assign(n, 1);
  for (const triples* t : {&p, q}) {
    for (std::size_t i = 0; i < t->shape.size(); ++i) {
      py::ssize_t& s = shape[n - t->shape.size() + i];
      const py::ssize_t x = t->shape[i];
      if (x == s || x == 1) continue;
      if (s != 1) {
        const auto shown = [](const triples& u) {
          std::string text = "(";
          for (const py::ssize_t x : u.shape) text += std::to_string(x) + ", ";
          return text + "3)";
        };
        throw py::value_error("the arrays of triples, of shapes " + shown(p) + " and " + shown(*q) +
                              ", do not broadcast together");
      }
      s = x;
    }
  }
  return shape;
}

// A walk over the result's elements in C order, with the byte offset of each
// input's triple at the current element (stride 0 along a broadcast axis).
struct walk {
  std::vector<py::ssize_t> shape, index;
  std::vector<py::ssize_t> strides[2];
  py::ssize_t offset[2] = {0, 0};
  int inputs;

  walk(const std::vector<py::ssize_t>& result, const triples& p, const triples* q)
      : shape(result), index(result.size(), 0), inputs(q == nullptr ? 1 : 2) {
    const triples* t[2] = {&p, q};
    for (int k = 0; k < inputs; ++k) {
      strides[k].assign(shape.size(), 0);
      const std::size_t skip = shape.size() - t[k]->shape.size();
      for (std::size_t i = 0; i < t[k]->shape.size(); ++i)
        if (t[k]->shape[i] != 1) strides[k][skip + i] = t[k]->strides[i];
    }
  }
  // The elements left along the last axis, from here.
  std::size_t run() const { return shape.empty() ? 1 : std::size_t(shape.back() - index.back()); }
  py::ssize_t stride(int k) const { return shape.empty() ? 0 : strides[k].back(); }
  void advance(std::size_t n) {
    if (shape.empty()) return;
    for (int k = 0; k < inputs; ++k) offset[k] += py::ssize_t(n) * strides[k].back();
    index.back() += py::ssize_t(n);
    for (std::size_t d = shape.size(); d-- > 0 && index[d] == shape[d] && d > 0;) {
      for (int k = 0; k < inputs; ++k) offset[k] += strides[k][d - 1] - shape[d] * strides[k][d];
      index[d] = 0;
      ++index[d - 1];
    }
  }
};

// An input that is one triple for every element of the result.
bool is_one_triple(const walk& w, int k) {
  return std::all_of(w.strides[k].begin(), w.strides[k].end(), [](py::ssize_t s) { return s == 0; });
}

// The position of flat element `at` of `shape`, for messages.
std::string where(const std::vector<py::ssize_t>& shape, std::size_t at) {
  if (shape.empty()) return "";
  if (shape.size() == 1) return " (row " + std::to_string(at) + ")";
  std::vector<py::ssize_t> index(shape.size());
  for (std::size_t d = shape.size(); d-- > 0;) {
    index[d] = py::ssize_t(at % std::size_t(shape[d]));
    at /= std::size_t(shape[d]);
  }
  std::string text = " (at (";
  for (std::size_t d = 0; d < index.size(); ++d) text += (d ? ", " : "") + std::to_string(index[d]);
  return text + "))";
}

// The ValueError for a triple that has no answer: it names the triple as
// given and, in an array, where it is.
[[noreturn]] void refuse(index_error error, question asked, const triples& p, const triples* q,
                         const std::vector<py::ssize_t>& shape, std::size_t at) {
  walk w(shape, p, q);
  for (std::size_t left = at; left > 0;) {
    const std::size_t step = std::min(left, w.run());
    w.advance(step);
    left -= step;
  }
  const bool zones = asked == question::zone_angle;
  const std::string place = where(shape, at);
  for (int k = 0; k < w.inputs; ++k) {
    const triples& t = k == 0 ? p : *q;
    const char* base = t.data + w.offset[k];
    std::string given[3];
    for (int i = 0; i < 3; ++i) {
      const char* at = base + i * t.step;
      if (t.plain) {
        given[i] = py::str(t.plain_items[i]);
      } else if (t.objects != nullptr) {
        PyObject* item = nullptr;
        std::memcpy(&item, t.objects + (at - t.data), sizeof(PyObject*));  // a pointer from the array
        given[i] = py::str(item);
      } else {
        given[i] = t.text(at);
      }
    }
    indices one;
    t.read(base, 0, t.step, 1, &one);
    const auto fits = [](std::int32_t i) { return i >= latcalc::index_min && i <= latcalc::index_max; };
    std::string triple = zones ? "[" : "(";
    triple.append(given[0]).append(" ").append(given[1]).append(" ").append(given[2]).append(zones ? "]" : ")");
    if (!fits(one.h) || !fits(one.k) || !fits(one.l)) {
      throw py::value_error(("an index of " + triple).append(" is outside -32768 to 32767").append(place));
    }
    if (one.h == 0 && one.k == 0 && one.l == 0) {
      throw py::value_error(latcalc::describe(zones ? index_error::zero_axis : index_error::zero_plane, asked) + place);
    }
    if (error == index_error::underflow) {
      throw py::value_error(
          ("the spacing of " + triple).append(" lies below the range of a double (underflow)").append(place));
    }
  }
  throw py::value_error(latcalc::describe(error, asked) + place);
}

enum class on_error { raise, nan };

on_error on_error_of(const py::str& errors) {
  if (PyUnicode_CompareWithASCIIString(errors.ptr(), "raise") == 0) return on_error::raise;
  if (PyUnicode_CompareWithASCIIString(errors.ptr(), "nan") == 0) return on_error::nan;
  throw py::value_error("errors must be 'raise' or 'nan', not " + std::string(py::repr(errors)));
}

// Triples in blocks that stay in the first-level cache, and the interpreter's
// lock given back for chunks of them, after each of which a signal (Ctrl-C)
// is seen.
constexpr std::size_t block = 1024;
constexpr std::size_t chunk = 8 * block;

// The answers of `asked` for the triples p (and q), broadcast.
answer ask(const cell& c, question asked, const py::handle& first, const py::handle* second, const py::str& errors) {
  const on_error mode = on_error_of(errors);
  const bool zones = asked == question::zone_angle;
  triples p;
  triples q;
  read_triples(first, asked == question::spacing ? "hkl" : zones ? "u" : "p", p);
  if (second != nullptr) read_triples(*second, zones ? "v" : "q", q);
  const triples* other = second == nullptr ? nullptr : &q;
  if (p.plain && (other == nullptr || q.plain)) {
    // Triples of Python integers: one answer, with no array made.
    indices x{};
    indices y{};
    p.read(p.data, 0, p.step, 1, &x);
    if (other != nullptr) q.read(q.data, 0, q.step, 1, &y);
    const auto r = asked == question::spacing       ? c.spacing(x)
                   : asked == question::plane_angle ? c.plane_angle(x, y)
                                                    : c.zone_angle(x, y);
    if (r) return {py::float_(*r)};
    if (mode == on_error::nan) return {py::float_(std::numeric_limits<double>::quiet_NaN())};
    refuse(r.error(), asked, p, other, {}, 0);
  }
  const std::vector<py::ssize_t> shape = broadcast(p, other);
  std::size_t n = 1;
  for (const py::ssize_t s : shape) n *= std::size_t(s);

  py::array_t<double> out(shape);
  double* values = out.mutable_data();
  const auto answer_span = [&](std::span<const indices> x, std::span<const indices> y, std::span<double> o) {
    switch (asked) {
      case question::spacing: return c.spacing(x, o);
      case question::plane_angle: return c.plane_angle(x, y, o);
      default: return c.zone_angle(x, y, o);
    }
  };
  walk w(shape, p, other);
  // For an angle, a triple that goes with every element is passed once.
  const bool one[2] = {other != nullptr && is_one_triple(w, 0), other != nullptr && is_one_triple(w, 1)};
  indices single[2] = {};
  if (n > 0) {
    p.read(p.data, 0, p.step, 1, &single[0]);
    if (other != nullptr) q.read(q.data, 0, q.step, 1, &single[1]);
  }
  std::optional<latcalc::span_result> refused;
  std::size_t done = 0;
  while (done < n && !refused) {
    {
      // Small arrays keep the lock: giving it back costs more than they do.
      std::optional<py::gil_scoped_release> unlocked;
      if (n > block) unlocked.emplace();
      indices buffers[2][block];
      const std::size_t end = std::min(n, done + chunk);
      while (done < end && !refused) {
        // One block, or the rest of the last axis.
        const std::size_t count = std::min({block, end - done, w.run()});
        std::span<const indices> spans[2];
        for (int k = 0; k < w.inputs; ++k) {
          const triples& t = k == 0 ? p : q;
          if (one[k]) {
            spans[k] = {&single[k], 1};
          } else {
            t.read(t.data + w.offset[k], w.stride(k), t.step, count, buffers[k]);
            spans[k] = {buffers[k], count};
          }
        }
        std::size_t from = 0;
        while (from < count) {
          const auto part = [&](int k) { return one[k] ? spans[k] : spans[k].subspan(from); };
          const latcalc::span_result r = answer_span(part(0), w.inputs == 2 ? part(1) : std::span<const indices>{},
                                                     {values + done + from, count - from});
          if (r) break;
          if (mode == on_error::raise) {
            refused = latcalc::span_result{r.error, done + from + r.position};
            break;
          }
          values[done + from + r.position] = std::numeric_limits<double>::quiet_NaN();
          from += r.position + 1;
        }
        if (refused) break;
        w.advance(count);
        done += count;
      }
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  if (refused) refuse(refused->error, asked, p, other, shape, refused->position);
  if (shape.empty()) return {py::float_(values[0])};
  return {std::move(out)};
}

std::string repr(const cell& c) {
  std::ostringstream out;
  const auto number = [](double x) { return std::string(py::repr(py::float_(x))); };
  out << "latcalc.Cell." << system_name(c.system()) << "(" << number(c.a());
  switch (c.system()) {
    case latcalc::tetragonal:
    case latcalc::hexagonal: out << ", " << number(c.c()); break;
    case latcalc::orthorhombic: out << ", " << number(c.b()) << ", " << number(c.c()); break;
    case latcalc::rhombohedral: out << ", " << number(c.alpha()); break;
    case latcalc::monoclinic: out << ", " << number(c.b()) << ", " << number(c.c()) << ", " << number(c.beta()); break;
    case latcalc::triclinic:
      out << ", " << number(c.b()) << ", " << number(c.c()) << ", " << number(c.alpha()) << ", " << number(c.beta())
          << ", " << number(c.gamma());
      break;
    default: break;
  }
  out << ")";
  return out.str();
}

double volume(const cell& c) {
  const auto v = c.volume();
  if (v) return *v;
  const char* why = latcalc::describe(v.error(), question::volume);
  PyErr_SetString(v.error() == index_error::overflow ? PyExc_OverflowError : PyExc_ValueError, why);
  throw py::error_already_set();
}

}  // namespace

PYBIND11_MODULE(latcalc, m) {
  m.doc() =
      "Lattice geometry of the seven crystal systems: the spacing of lattice planes, the angle between two\n"
      "planes and the angle between two zone axes, from a unit cell built once.\n\n"
      "Edges are in Angstroms and angles in degrees. Each question takes one triple of integers, giving\n"
      "a float, or an integer array of shape (..., 3), giving a float64 array of shape (...); the two\n"
      "arrays of an angle broadcast against each other as NumPy's arrays do. With errors='nan', a triple\n"
      "without an answer gives NaN rather than a ValueError.";
  m.attr("__version__") = latcalc::version();
  cell_error = py::exception<void>(m, "CellError", PyExc_ValueError).release().ptr();
  m.attr("CellError").attr("__doc__") = "Cell parameters that describe no cell; a ValueError.";

  using self = cell_ref;
  py::class_<cell>(m, "Cell",
                   "A unit cell, validated once: Cell(a, b, c, alpha, beta, gamma), or one factory for each\n"
                   "crystal system from the parameters that the system leaves free.")
      .def(py::init([](number a, number b, number c, number alpha, number beta, number gamma,
                       const std::optional<std::string>& system) {
             return cell_of({a.value, b.value, c.value, alpha.value, beta.value, gamma.value}, system);
           }),
           py::arg("a"), py::arg("b"), py::arg("c"), py::arg("alpha"), py::arg("beta"), py::arg("gamma"),
           py::arg("system") = py::none(),
           "A cell of edges a, b, c (Angstroms) and angles alpha, beta, gamma (degrees), of the crystal system\n"
           "named, whose conditions the parameters must meet, or else of the most symmetric system whose\n"
           "conditions they meet exactly.")
      .def_static(
          "cubic", [](number a) { return made(cell::cubic(a.value)); }, py::arg("a"), "A cubic cell of edge a.")
      .def_static(
          "tetragonal", [](number a, number c) { return made(cell::tetragonal(a.value, c.value)); }, py::arg("a"),
          py::arg("c"), "A tetragonal cell: a = b, right angles.")
      .def_static(
          "orthorhombic",
          [](number a, number b, number c) { return made(cell::orthorhombic(a.value, b.value, c.value)); },
          py::arg("a"), py::arg("b"), py::arg("c"), "An orthorhombic cell: right angles.")
      .def_static(
          "hexagonal", [](number a, number c) { return made(cell::hexagonal(a.value, c.value)); }, py::arg("a"),
          py::arg("c"), "A hexagonal cell: a = b, gamma = 120 degrees; three-index Miller indices.")
      .def_static(
          "rhombohedral", [](number a, number alpha) { return made(cell::rhombohedral(a.value, alpha.value)); },
          py::arg("a"), py::arg("alpha"), "A rhombohedral cell in rhombohedral axes: a = b = c, alpha = beta = gamma.")
      .def_static(
          "monoclinic",
          [](number a, number b, number c, number beta) {
            return made(cell::monoclinic(a.value, b.value, c.value, beta.value));
          },
          py::arg("a"), py::arg("b"), py::arg("c"), py::arg("beta"), "A monoclinic cell, unique axis b.")
      .def_static(
          "triclinic",
          [](number a, number b, number c, number alpha, number beta, number gamma) {
            return made(cell::triclinic(a.value, b.value, c.value, alpha.value, beta.value, gamma.value));
          },
          py::arg("a"), py::arg("b"), py::arg("c"), py::arg("alpha"), py::arg("beta"), py::arg("gamma"),
          "A triclinic cell.")
      .def_property_readonly(
          "a", [](self c) { return built(c).a(); }, "The edge a, Angstroms.")
      .def_property_readonly(
          "b", [](self c) { return built(c).b(); }, "The edge b, Angstroms.")
      .def_property_readonly(
          "c", [](self c) { return built(c).c(); }, "The edge c, Angstroms.")
      .def_property_readonly(
          "alpha", [](self c) { return built(c).alpha(); }, "The angle between b and c, degrees.")
      .def_property_readonly(
          "beta", [](self c) { return built(c).beta(); }, "The angle between a and c, degrees.")
      .def_property_readonly(
          "gamma", [](self c) { return built(c).gamma(); }, "The angle between a and b, degrees.")
      .def_property_readonly(
          "system", [](self c) { return system_name(built(c).system()); },
          "The crystal system: 'cubic', 'tetragonal', ..., 'triclinic'.")
      .def_property_readonly(
          "volume", [](self c) { return volume(built(c)); },
          "The volume of the cell, cubic Angstroms; OverflowError beyond the range of a double, ValueError\n"
          "below its normal range.")
      .def(
          "spacing",
          [](self c, const triples_like& hkl, const py::str& errors) {
            return ask(built(c), question::spacing, hkl.object, nullptr, errors);
          },
          py::arg("hkl"), py::kw_only(), py::arg("errors") = "raise",
          "The spacing d of the planes (h k l), in Angstroms: a float for one triple, an array of shape (...)\n"
          "for an array of shape (..., 3). ValueError (or NaN, with errors='nan') for an index outside -32768\n"
          "to 32767, the plane (0 0 0), or a spacing below the normal range of a double (underflow).")
      .def(
          "plane_angle",
          [](self c, const triples_like& p, const triples_like& q, const py::str& errors) {
            return ask(built(c), question::plane_angle, p.object, &q.object, errors);
          },
          py::arg("p"), py::arg("q"), py::kw_only(), py::arg("errors") = "raise",
          "The angle between the planes p and q, in degrees from 0 to 180; p and q broadcast.")
      .def(
          "zone_angle",
          [](self c, const triples_like& u, const triples_like& v, const py::str& errors) {
            return ask(built(c), question::zone_angle, u.object, &v.object, errors);
          },
          py::arg("u"), py::arg("v"), py::kw_only(), py::arg("errors") = "raise",
          "The angle between the zone axes u and v, in degrees from 0 to 180; u and v broadcast.")
      .def("__repr__", [](self c) { return repr(built(c)); })
      .def(
          "__eq__",
          [](self c, const py::object& other) -> py::object {
            if (!py::isinstance<cell>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const cell& x = built(c);
            const cell& y = built(other.cast<cell_ref>());
            const six p = parameters(x);
            const six q = parameters(y);
            return py::bool_(x.system() == y.system() && p.a == q.a && p.b == q.b && p.c == q.c && p.alpha == q.alpha &&
                             p.beta == q.beta && p.gamma == q.gamma);
          },
          py::is_operator())
      .def("__hash__", [](self c) { return py::hash(state(built(c))); })
      .def("__reduce__",
           [](const py::object& c) { return py::make_tuple(c.attr("__class__"), state(built(c.cast<cell_ref>()))); });
}
