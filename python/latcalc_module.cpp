// SPDX-License-Identifier: MIT
// The Python module latcalc: the prepared cell for Python programs, with
// single triples and numpy arrays of them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <utility>

#include "cell.h"

namespace py = pybind11;
using latcalc::cell;
using latcalc::indices;

namespace {

// latcalc.CellError, kept for the life of the process.
PyObject* cell_error = nullptr;

const char* system_name(char system) {
  switch (system) {
    case latcalc::cubic: return "cubic";
    case latcalc::tetragonal: return "tetragonal";
    case latcalc::orthorhombic: return "orthorhombic";
    case latcalc::hexagonal: return "hexagonal";
    case latcalc::rhombohedral: return "rhombohedral";
    case latcalc::monoclinic: return "monoclinic";
    default: return "triclinic";
  }
}

cell made(const latcalc::expected<cell, latcalc::cell_defect>& x) {
  if (!x) {
    PyErr_SetString(cell_error, (std::string("no such cell: ") + latcalc::describe(x.error())).c_str());
    throw py::error_already_set();
  }
  return *x;
}

// Triples from Python: one (three integers, or an array of them), or an
// (N, 3) integer array, of any integer dtype and layout. They are read in
// blocks that stay in the cache, straight from the array where it holds
// C-ordered int32, else from an int64 copy.
struct Triples {
  bool single = false;
  std::size_t size = 0;
  indices one{};                   // a single triple, clamped
  std::int64_t one_given[3] = {};  // and as given
  // The array's triples, read in place where they are C-ordered int32, else
  // from an int64 copy; `kept` holds whichever it is. (An empty py::array
  // would cost a numpy call of its own on every single call.)
  const std::int32_t* int32 = nullptr;
  const std::int64_t* int64 = nullptr;
  py::object kept;
};

// Beyond int32 the cell still refuses a value: clamp it to one it refuses.
std::int32_t clamped(std::int64_t x) {
  return std::int32_t(x < latcalc::index_min   ? latcalc::index_min - 1
                      : x > latcalc::index_max ? latcalc::index_max + 1
                                               : x);
}

// Three plain Python integers, without numpy: the common single call.
bool plain_triple(const py::handle& object, Triples& t) {
  if (!PyTuple_Check(object.ptr()) && !PyList_Check(object.ptr())) return false;
  if (PySequence_Fast_GET_SIZE(object.ptr()) != 3) return false;
  PyObject** items = PySequence_Fast_ITEMS(object.ptr());
  for (int i = 0; i < 3; ++i) {
    if (!PyLong_CheckExact(items[i])) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
    t.one_given[i] = overflow > 0   ? std::numeric_limits<std::int64_t>::max()
                     : overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                                    : v;
  }
  t.single = true;
  t.size = 1;
  t.one = {clamped(t.one_given[0]), clamped(t.one_given[1]), clamped(t.one_given[2])};
  return true;
}

Triples triples_of(const py::handle& object, const char* name) {
  Triples t;
  if (plain_triple(object, t)) return t;
  py::array given = py::array::ensure(object);
  if (!given) throw py::value_error(std::string(name) + " must be three integers or an (N, 3) array of them");
  const char kind = given.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    // Plain Python integers give an integer array; anything else is refused
    // rather than rounded.
    throw py::value_error(std::string(name) + " must be integers, not " + std::string(py::str(given.dtype())));
  }
  if (!((given.ndim() == 1 && given.shape(0) == 3) || (given.ndim() == 2 && given.shape(1) == 3))) {
    throw py::value_error(std::string(name) + " must have the shape (3,) or (N, 3)");
  }
  t.single = given.ndim() == 1;
  t.size = t.single ? 1 : std::size_t(given.shape(0));
  if (kind == 'u' && given.dtype().itemsize() == 8) {
    // Values above the int64 range would wrap in the cast: none is an index.
    const auto u = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>::ensure(given);
    for (std::size_t i = 0; i < 3 * t.size; ++i) {
      if (u.data()[i] > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        throw py::value_error("an index of " + std::string(name) + " is outside -32768 to 32767");
      }
    }
  }
  if (!t.single && given.dtype().is(py::dtype::of<std::int32_t>()) && (given.flags() & py::array::c_style) != 0) {
    t.int32 = static_cast<const std::int32_t*>(given.data());
    t.kept = given;
  } else {
    const auto wide = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(given);
    t.int64 = wide.data();
    t.kept = wide;
  }
  if (t.single) {
    const std::int64_t* v = t.int64;
    for (int i = 0; i < 3; ++i) t.one_given[i] = v[i];
    t.one = {clamped(v[0]), clamped(v[1]), clamped(v[2])};
  }
  return t;
}
// Triples start to start + count, clamped, into `buffer`.
void load(const Triples& t, std::size_t start, std::size_t count, indices* buffer) {
  if (t.int32 != nullptr) {
    std::memcpy(buffer, t.int32 + 3 * start, count * sizeof(indices));
    return;
  }
  const std::int64_t* v = t.int64 + 3 * start;
  for (std::size_t i = 0; i < count; ++i) buffer[i] = {clamped(v[3 * i]), clamped(v[3 * i + 1]), clamped(v[3 * i + 2])};
}

// Triple `row` as given, and as the cell sees it.
std::array<std::int64_t, 3> given(const Triples& t, std::size_t row) {
  if (t.single) return {t.one_given[0], t.one_given[1], t.one_given[2]};
  if (t.int32 != nullptr) return {t.int32[3 * row], t.int32[3 * row + 1], t.int32[3 * row + 2]};
  const std::int64_t* v = t.int64 + 3 * row;
  return {v[0], v[1], v[2]};
}

// The ValueError for the first triple that has no answer, naming it and,
// for arrays, its row.
[[noreturn]] void refuse(const latcalc::span_result& r, const Triples& p, const Triples* q, bool zone,
                         const char* result) {
  const bool single = p.single && (q == nullptr || q->single);
  const std::string where = single ? "" : " (row " + std::to_string(r.position) + ")";
  for (const Triples* t : {&p, q}) {
    if (t == nullptr) continue;
    const auto v = given(*t, t->single ? 0 : r.position);
    const auto fits = [](std::int64_t i) { return i >= latcalc::index_min && i <= latcalc::index_max; };
    if (!fits(v[0]) || !fits(v[1]) || !fits(v[2])) {
      std::ostringstream out;
      out << "an index of " << (zone ? "[" : "(") << v[0] << " " << v[1] << " " << v[2] << (zone ? "]" : ")")
          << " is outside -32768 to 32767" << where;
      throw py::value_error(out.str());
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
      throw py::value_error(std::string(zone ? "the zone axis [0 0 0]" : "the plane (0 0 0)") + " " + result + where);
    }
  }
  if (r.error == latcalc::index_error::underflow) {
    const auto v = given(p, p.single ? 0 : r.position);
    std::ostringstream out;
    out << "the spacing of (" << v[0] << " " << v[1] << " " << v[2] << ") lies below the range of a double (underflow)"
        << where;
    throw py::value_error(out.str());
  }
  throw py::value_error(latcalc::describe(r.error));
}

// Blocks of triples that stay in the first-level cache.
constexpr std::size_t block = 1024;

py::object spacing(const cell& c, const py::handle& hkl) {
  const Triples t = triples_of(hkl, "hkl");
  if (t.single) {
    const auto d = c.spacing(t.one);
    if (!d) refuse({d.error(), 0}, t, nullptr, false, "has no spacing");
    return py::float_(*d);
  }
  py::array_t<double> out{py::ssize_t(t.size)};
  double* d = out.mutable_data();
  latcalc::span_result r;
  {
    py::gil_scoped_release unlocked;
    indices buffer[block];
    for (std::size_t start = 0; start < t.size && r; start += block) {
      const std::size_t count = std::min(block, t.size - start);
      load(t, start, count, buffer);
      r = c.spacing(std::span<const indices>(buffer, count), std::span<double>(d + start, count));
      r.position += start;
    }
  }
  if (!r) refuse(r, t, nullptr, false, "has no spacing");
  return py::object(std::move(out));
}

template <bool zones>
py::object angle(const cell& c, const py::handle& first, const py::handle& second) {
  const Triples p = triples_of(first, zones ? "u" : "p");
  const Triples q = triples_of(second, zones ? "v" : "q");
  const char* result = "makes no angle";
  if (p.single && q.single) {
    const auto x = zones ? c.zone_angle(p.one, q.one) : c.plane_angle(p.one, q.one);
    if (!x) refuse({x.error(), 0}, p, &q, zones, result);
    return py::float_(*x);
  }
  if (!p.single && !q.single && p.size != q.size) throw py::value_error("the two arrays of triples differ in length");
  const std::size_t n = p.single ? q.size : p.size;
  py::array_t<double> out{py::ssize_t(n)};
  double* values = out.mutable_data();
  latcalc::span_result r;
  {
    py::gil_scoped_release unlocked;
    indices first_block[block];
    indices second_block[block];
    for (std::size_t start = 0; start < n && r; start += block) {
      const std::size_t count = std::min(block, n - start);
      const auto span_of = [&](const Triples& t, indices* buffer) {
        if (t.single) return std::span<const indices>(&t.one, 1);
        load(t, start, count, buffer);
        return std::span<const indices>(buffer, count);
      };
      const auto x = span_of(p, first_block);
      const auto y = span_of(q, second_block);
      const std::span<double> o(values + start, count);
      r = zones ? c.zone_angle(x, y, o) : c.plane_angle(x, y, o);
      r.position += start;
    }
  }
  if (!r) refuse(r, p, &q, zones, result);
  return py::object(std::move(out));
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

}  // namespace

PYBIND11_MODULE(latcalc, m) {
  m.doc() =
      "Lattice geometry of the seven crystal systems: the spacing of lattice planes, the angle between two\n"
      "planes and the angle between two zone axes, from a unit cell built once.\n\n"
      "Edges are in Angstroms and angles in degrees. Each question takes one triple of integers, giving\n"
      "a float, or an (N, 3) integer array, giving an (N,) float64 array; for the angles, one triple\n"
      "goes with every row of an array.";
  m.attr("__version__") = latcalc::version();
  cell_error = py::exception<void>(m, "CellError", PyExc_ValueError).release().ptr();
  m.attr("CellError").attr("__doc__") = "Cell parameters that describe no cell; a ValueError.";

  py::class_<cell>(m, "Cell",
                   "A unit cell, validated once, made by one factory for each crystal system from the\n"
                   "parameters that the system leaves free.")
      .def_static(
          "cubic", [](double a) { return made(cell::cubic(a)); }, py::arg("a"), "A cubic cell of edge a.")
      .def_static(
          "tetragonal", [](double a, double c) { return made(cell::tetragonal(a, c)); }, py::arg("a"), py::arg("c"),
          "A tetragonal cell: a = b, right angles.")
      .def_static(
          "orthorhombic", [](double a, double b, double c) { return made(cell::orthorhombic(a, b, c)); }, py::arg("a"),
          py::arg("b"), py::arg("c"), "An orthorhombic cell: right angles.")
      .def_static(
          "hexagonal", [](double a, double c) { return made(cell::hexagonal(a, c)); }, py::arg("a"), py::arg("c"),
          "A hexagonal cell: a = b, gamma = 120 degrees; three-index Miller indices.")
      .def_static(
          "rhombohedral", [](double a, double alpha) { return made(cell::rhombohedral(a, alpha)); }, py::arg("a"),
          py::arg("alpha"), "A rhombohedral cell in rhombohedral axes: a = b = c, alpha = beta = gamma.")
      .def_static(
          "monoclinic", [](double a, double b, double c, double beta) { return made(cell::monoclinic(a, b, c, beta)); },
          py::arg("a"), py::arg("b"), py::arg("c"), py::arg("beta"), "A monoclinic cell, unique axis b.")
      .def_static(
          "triclinic",
          [](double a, double b, double c, double alpha, double beta, double gamma) {
            return made(cell::triclinic(a, b, c, alpha, beta, gamma));
          },
          py::arg("a"), py::arg("b"), py::arg("c"), py::arg("alpha"), py::arg("beta"), py::arg("gamma"),
          "A triclinic cell.")
      .def_property_readonly("a", &cell::a, "The edge a, Angstroms.")
      .def_property_readonly("b", &cell::b, "The edge b, Angstroms.")
      .def_property_readonly("c", &cell::c, "The edge c, Angstroms.")
      .def_property_readonly("alpha", &cell::alpha, "The angle between b and c, degrees.")
      .def_property_readonly("beta", &cell::beta, "The angle between a and c, degrees.")
      .def_property_readonly("gamma", &cell::gamma, "The angle between a and b, degrees.")
      .def_property_readonly(
          "system", [](const cell& c) { return system_name(c.system()); },
          "The crystal system: 'cubic', 'tetragonal', ..., 'triclinic'.")
      .def_property_readonly("volume", &cell::volume, "The volume of the cell, cubic Angstroms.")
      .def("spacing", &spacing, py::arg("hkl"),
           "The spacing d of the planes (h k l), in Angstroms: a float for one triple, an array for an\n"
           "(N, 3) array. ValueError for an index outside -32768 to 32767, the plane (0 0 0), or a spacing\n"
           "below the normal range of a double (underflow).")
      .def("plane_angle", &angle<false>, py::arg("p"), py::arg("q"),
           "The angle between the planes p and q, in degrees from 0 to 180.")
      .def("zone_angle", &angle<true>, py::arg("u"), py::arg("v"),
           "The angle between the zone axes u and v, in degrees from 0 to 180.")
      .def("__repr__", &repr);
}
