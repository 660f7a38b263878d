// SPDX-License-Identifier: MIT
// The Python module latcalc: the prepared cell for Python programs. Each
// question takes triples as NumPy takes arrays: one triple, or an array of
// shape (..., 3) of any integer dtype, byte order and strides, read where it
// lies; the two arrays of an angle broadcast against each other.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "arrays.h"
#include "cell.h"
#include "diffraction.h"
#include "index_reader.h"
#include "microscope.h"
#include "notation.h"
#include "radiation.h"
#include "space_group.h"
#include "structure.h"

namespace py = pybind11;
using latcalc::cell;
using latcalc::index_error;
using latcalc::indices;
using latcalc::question;

// A cell parameter: a real number, not a bool.
struct number {
  // NaN and infinities pass through this type unchanged. Nothing is checked here beyond "is a
  // number", so a bad length or angle is reported by made(), from the defect that the cell factory
  // returns, and not by the argument conversion.
  double value;
};
// Triples as the caller gives them, checked by the question that reads them.
struct triples_like {
  // A strong reference taken without looking at the object, so loading never fails. Any refusal
  // comes later from read_triples, rows_of or integer_rows, which know the argument's name and can
  // raise a ValueError that says what is wrong instead of pybind11's list of signatures.
  py::object object;
};
// An int that is not a bool; a bool that is nothing else; a str, not bytes.
struct count_arg {
  // Holds what fits an int: the caster refuses larger values instead of wrapping them. The meaning
  // of zero and of negative counts is left to threads_of.
  int value = 0;
};
struct flag_arg {
  bool value = false;
};
struct text_arg {
  std::string value;
};
// An array for the answers, or None.
struct out_like {
  // Kept unexamined because the shape it must have is not known until the triples are read and
  // broadcast. check_out does the examination then.
  py::object object;
};
// A Cell as a method receives it: null where __init__ never built it.
struct cell_ref {
  // Borrowed from the Python instance, which the call's arguments keep alive. A null is a loaded
  // value and no load failure, so that built() can raise a TypeError telling the caller how to
  // make a Cell.
  const cell* c = nullptr;
};
// A wavelength in Angstroms, or the name of an X-ray line.
struct wavelength_like {
  // Told apart late, in wavelength_of, so that a name and a number share one argument and one
  // error message instead of two overloads.
  py::object object;
};
// A float for one triple, an array for an array of them.
struct answer {
  py::object object;
};

namespace pybind11::detail {
// These specialisations must stand before the bindings that use the types, since pybind11 picks
// the caster when a binding is instantiated. In each of them load() returning false means "not
// this overload", which ends in a TypeError if no overload fits.
template <>
struct type_caster<number> {
  // The macro declares the member `value` that load() fills and sets the type name shown in the
  // signatures of the docstrings.
  PYBIND11_TYPE_CASTER(number, const_name("float"));
  // The unnamed bool is pybind11's flag for allowing implicit conversion. It is ignored, so a
  // Python int is taken for a float in the strict first pass over the overloads as well as in the
  // second.
  bool load(handle source, bool) {
    // True would be 1.0 Angstrom: a bool is no length or angle.
    if (PyBool_Check(source.ptr()) || std::string(Py_TYPE(source.ptr())->tp_name) == "numpy.bool_") return false;
    // An array of one element is no number either, as NumPy deprecates.
    if (isinstance<array>(source)) return false;
    // Takes a float, or an object with __float__ or __index__, so ints and NumPy scalars pass,
    // while a str such as '5.4' fails and becomes a TypeError.
    const double x = PyFloat_AsDouble(source.ptr());
    // -1 is both a possible value and the mark of failure, so the pending exception decides: a
    // real -1.0 has none and goes on to the cell factories.
    if (x == -1 && PyErr_Occurred() != nullptr) {
      // The exception must not stay pending when load() returns false, because pybind11 goes on to
      // try other overloads and would run Python code with an error set.
      PyErr_Clear();
      return false;
    }
    value.value = x;
    return true;
  }
  static handle cast(number x, return_value_policy, handle) { return PyFloat_FromDouble(x.value); }
};
template <>
struct type_caster<count_arg> {
  PYBIND11_TYPE_CASTER(count_arg, const_name("int"));
  bool load(handle source, bool) {
    // Objects with __index__ are whole numbers by Python's own protocol, which lets in NumPy
    // integers and keeps out floats: 2.0 is refused, not truncated. A bool has __index__ too,
    // hence the test for it first.
    if (PyBool_Check(source.ptr()) || PyIndex_Check(source.ptr()) == 0) return false;
    // PyNumber_Index returns a new reference, so it is stolen into an object that releases it once
    // the value has been read.
    const long long x = PyLong_AsLongLong(object(reinterpret_steal<object>(PyNumber_Index(source.ptr()))).ptr());
    if (x == -1 && PyErr_Occurred() != nullptr) {
      PyErr_Clear();
      return false;
    }
    // Narrowing comes after this test: 2147483648 would wrap to a negative int and be read as "all
    // but so many cores", so it is refused instead.
    if (x < INT_MIN || x > INT_MAX) return false;
    value.value = int(x);
    return true;
  }
  // pybind11 turns default arguments into Python objects when a function is bound, so count_arg{1}
  // as the default of workers needs this direction as well as load().
  static handle cast(count_arg x, return_value_policy, handle) { return PyLong_FromLong(x.value); }
};
template <>
struct type_caster<flag_arg> {
  PYBIND11_TYPE_CASTER(flag_arg, const_name("bool"));
  bool load(handle source, bool) {
    // Truthiness is not enough: 1, 'yes' and an empty list are refused, so a value meant for
    // another argument does not quietly become a flag.
    if (!PyBool_Check(source.ptr()) && std::string(Py_TYPE(source.ptr())->tp_name) != "numpy.bool_") return false;
    value.value = PyObject_IsTrue(source.ptr()) == 1;
    return true;
  }
  // Used for the defaults such as friedel=True, which are converted to Python objects at binding
  // time.
  static handle cast(flag_arg x, return_value_policy, handle) { return PyBool_FromLong(x.value ? 1 : 0); }
};
template <>
struct type_caster<text_arg> {
  PYBIND11_TYPE_CASTER(text_arg, const_name("str"));
  bool load(handle source, bool) {
    if (PyUnicode_Check(source.ptr()) == 0) return false;
    Py_ssize_t size = 0;
    // The buffer belongs to the str object, so it is copied below. A str with a lone surrogate has
    // no UTF-8 form and gives null here, which ends as a failure to load. The length is taken as
    // well, so a NUL inside the text does not cut it short.
    const char* text = PyUnicode_AsUTF8AndSize(source.ptr(), &size);
    if (text == nullptr) {
      PyErr_Clear();
      return false;
    }
    value.value.assign(text, std::size_t(size));
    return true;
  }
  static handle cast(const text_arg& x, return_value_policy, handle) {
    return PyUnicode_FromStringAndSize(x.value.data(), py::ssize_t(x.value.size()));
  }
};
template <>
struct type_caster<triples_like> {
  PYBIND11_TYPE_CASTER(triples_like, const_name("numpy.typing.ArrayLike"));
  bool load(handle source, bool) {
    // Borrowing adds a reference, which keeps the object alive for as long as the argument struct
    // lives.
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
};
template <>
struct type_caster<out_like> {
  PYBIND11_TYPE_CASTER(out_like, const_name("numpy.ndarray[numpy.float64] | None"));
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
  // cast() must hand pybind11 a reference of its own, so the count is raised. This runs when the
  // default out=None is registered.
  static handle cast(const out_like& x, return_value_policy, handle) { return x.object.inc_ref(); }
};
template <>
struct type_caster<cell_ref> {
  PYBIND11_TYPE_CASTER(cell_ref, const_name("latcalc.Cell"));
  bool load(handle source, bool) {
    // Looked up once, on the first load, and kept: the registered type of the class does not
    // change afterwards, and a method call on a Cell is short enough for the lookup to count.
    static const type_info* const type = get_type_info(typeid(latcalc::cell));
    // PyObject_TypeCheck accepts subclasses of Cell too, whose instances carry the same C++ value.
    if (type == nullptr || PyObject_TypeCheck(source.ptr(), type->type) == 0) return false;
    auto* self = reinterpret_cast<instance*>(source.ptr());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const value_and_holder v = self->get_value_and_holder(type, false);
    // An instance made by Cell.__new__ without __init__ exists but has no constructed holder. Only
    // a constructed holder shows that the value pointer leads to a finished cell, so otherwise the
    // pointer stays null and built() reports it.
    value.c = v && v.holder_constructed() ? static_cast<const latcalc::cell*>(v.value_ptr()) : nullptr;
    return true;
  }
};
template <>
struct type_caster<wavelength_like> {
  PYBIND11_TYPE_CASTER(wavelength_like, const_name("float | str"));
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
};
template <>
struct type_caster<answer> {
  PYBIND11_TYPE_CASTER(answer, const_name("float | numpy.ndarray[numpy.float64]"));
  // release() passes the reference on to pybind11 without lowering the count. The answer was taken
  // by value, so nothing else still owns it.
  static handle cast(answer x, return_value_policy, handle) { return x.object.release(); }
};
}  // namespace pybind11::detail

namespace {

// latcalc.CellError, kept for the life of the process.
PyObject* cell_error = nullptr;

// The order is that of the library's system codes starting at latcalc::cubic. cell_of turns a
// position in this table into a code by adding it to cubic, so 'hexagonal' at position 3 becomes
// cubic + 3; reordering the names would change the system that a name selects.
constexpr const char* system_names[] = {"cubic",        "tetragonal", "orthorhombic", "hexagonal",
                                        "rhombohedral", "monoclinic", "triclinic"};
const char* system_name(char system) { return latcalc::system_name(system); }

// Sets the Python error first and then throws error_already_set, which picks up the pending error
// and restores it at the binding's edge. The module's init function fills cell_error before any
// binding can be called.
[[noreturn]] void no_such_cell(const std::string& why) {
  PyErr_SetString(cell_error, ("no such cell: " + why).c_str());
  throw py::error_already_set();
}

// The one way from a factory's result to a cell in these bindings: the value is copied out, or the
// defect becomes a CellError.
cell made(const latcalc::expected<cell, latcalc::cell_defect>& x) {
  if (!x) no_such_cell(latcalc::describe(x.error()));
  return *x;
}

// The cell behind `self`, which Cell.__new__ alone leaves unbuilt.
const cell& built(cell_ref self) {
  // Property getters, methods, cell_like and the pickling code go through this test, so a
  // half-made Cell raises a TypeError and its null is never dereferenced.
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
  // The order matters: cell_of's callers and parameters() fill it by position, as a, b, c, alpha,
  // beta, gamma.
  double a, b, c, alpha, beta, gamma;
};

// Comparisons are exact, with no tolerance: gamma = 120.0001 is not hexagonal. Several systems can
// be met at once, since a = b = c with right angles satisfies cubic, tetragonal, orthorhombic,
// rhombohedral and monoclinic, so the caller's order of asking decides. A NaN alpha fails each
// case but the default and leaves the cell to the triclinic factory.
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

// Text for the message of a named system whose conditions fail. The default stands for monoclinic
// alone: triclinic has no conditions, so meets() is true for it and this function is not asked.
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

// Works in two steps: choose the system, by name or by trying each, then build with that system's
// factory. Without a name, a = b = 3, c = 5 and right angles fail cubic, meet tetragonal and end
// in cell::tetragonal(3, 5).
cell cell_of(const six& p, const std::optional<std::string>& named) {
  char system = latcalc::triclinic;
  if (named) {
    // The match is exact and case-sensitive, so 'Cubic' is not a name and gives the ValueError
    // that lists the seven.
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
    // Reached once the six parameters are known to describe some cell, so this message is about
    // the named system alone, for example a 'cubic' cell with c different from a.
    if (!meets(system, p)) no_such_cell(std::string("a ") + *named + " cell has " + conditions(system));
  } else {
    // Tries the systems from the most to the least symmetric, relying on consecutive codes from
    // cubic to triclinic. The test on `system` stops the loop at the first match; triclinic
    // doubles as "none found yet" and is what remains if nothing matches. Edges all equal with
    // angles of 60 pass over cubic to hexagonal and stop at rhombohedral.
    for (char s = latcalc::cubic; s < latcalc::triclinic && system == latcalc::triclinic; ++s)
      if (meets(s, p)) system = s;
  }
  // The factories get just the parameters their system leaves free. Nothing is lost by dropping
  // the others, because meets() has found them exactly equal to a kept parameter or to 90 or 120
  // degrees.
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

// The arguments that rebuild the cell through Cell(...), in the constructor's order. The system's
// name is needed: a cell made by Cell.triclinic with right angles would otherwise come back from a
// pickle as orthorhombic or cubic. __hash__ uses the same tuple.
py::tuple state(const cell& c) {
  const six p = parameters(c);
  return py::make_tuple(p.a, p.b, p.c, p.alpha, p.beta, p.gamma, system_name(c.system()));
}

// --- Triples -----------------------------------------------------------------

// What the triples of a question are read as: three indices, or on
// hexagonal cells four, of planes or of directions.
enum class width { three, four_planes, four_directions };

// Where an index array lies: its leading axes, and how to read its elements.
struct triples {
  // One entry for each leading axis, outermost first, with strides in bytes and possibly negative
  // or zero. Both are empty for a single triple, which is how the rest of the code knows to answer
  // with one float.
  std::vector<py::ssize_t> shape, strides;  // the leading axes
  // The first index of the first triple. It stays null for the empty list [], so nothing may be
  // read before the number of elements is known to be above 0.
  const char* data = nullptr;
  // In bytes, and not necessarily the element size: a transposed array or one reversed along its
  // last axis has another step, and is still read without a copy.
  py::ssize_t step = 0;  // between the indices of a triple
  bool four = false;     // four indices a row, read as three
  latcalc::triple_layout layout;
  // `count` triples from `at`, `stride` bytes apart, their indices `step` apart.
  void read(const char* at, py::ssize_t stride, py::ssize_t index_step, std::size_t count, indices* out) const {
    // Turns `count` rows of any integer type, byte order and spacing into the library's indices,
    // as `layout` describes them. Four-index rows come out as three indices here, so the code
    // after this point deals with three alone.
    latcalc::load_triples(layout, at, stride, index_step, count, out);
  }
  // An index as given, for messages.
  std::string text(const char* at) const { return latcalc::index_as_given(layout, at); }
  // A triple of plain Python integers, read without NumPy; as given for messages.
  bool plain = false;
  // For a plain triple `data` points at this array, inside the struct itself. Such a `triples`
  // must therefore stay where it was filled: a copy or a move would leave `data` pointing at the
  // old one.
  std::int64_t plain_values[3] = {};
  // Borrowed pointers to the three ints as the caller wrote them, for messages. `kept` holds the
  // list or tuple that owns them.
  PyObject* plain_items[3] = {};
  // Owns the array that was read, which may be one made here from a list and referenced from
  // nowhere else. Dropping it would leave `data` dangling.
  py::object kept;  // what `data` points into
  // Python integers beyond int64 in a list: `data` is their saturated copy,
  // and `objects` the integers themselves at the same offsets.
  const char* objects = nullptr;
  // Owns the object array behind `objects`, as `kept` does for `data`.
  py::object kept_objects;
};

// Looks numpy.ma up among the modules already loaded and does not import it, so a program that
// never uses masked arrays pays for one dictionary lookup.
bool is_masked(const py::handle& object) {
  // A masked array needs numpy.ma, so none exists while numpy.ma is not loaded.
  PyObject* ma = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy.ma");
  if (ma == nullptr) return false;
  const py::object type = py::reinterpret_borrow<py::module_>(ma).attr("MaskedArray");
  return PyObject_IsInstance(object.ptr(), type.ptr()) == 1;
}

// Three Python integers in a list or tuple: the common single call.
bool plain_triple(const py::handle& object, triples& t) {
  // False here is no error: read_triples then takes the slower way through NumPy, which also words
  // the refusals.
  if (!PyTuple_Check(object.ptr()) && !PyList_Check(object.ptr())) return false;
  if (PySequence_Fast_GET_SIZE(object.ptr()) != 3) return false;
  PyObject** items = PySequence_Fast_ITEMS(object.ptr());
  for (int i = 0; i < 3; ++i) {
    // The exact check leaves out bool, a subclass of int, and NumPy's scalars. Some values may
    // already be stored when a later item fails; that does no harm, since `plain` is set after the
    // loop and the array path overwrites the rest.
    if (!PyLong_CheckExact(items[i])) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
    // An integer beyond int64 becomes the nearest limit, which still lies far outside -32768 to
    // 32767 and is refused like any other index out of range. The message prints the original from
    // plain_items, so 2**70 is shown in full.
    t.plain_values[i] = overflow > 0   ? std::numeric_limits<std::int64_t>::max()
                        : overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                                       : v;
    t.plain_items[i] = items[i];
  }
  t.plain = true;
  t.data = reinterpret_cast<const char*>(t.plain_values);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  t.step = sizeof(std::int64_t);
  // Host-order int64, three to a row, not four-index directions: the description of plain_values,
  // so the common reader can load them like an array.
  t.layout = {latcalc::integer_type::int64, false, 3, false};
  t.kept = py::reinterpret_borrow<py::object>(object);
  return true;
}

// Fills `t` with a description of the caller's data, copying only what NumPy must convert. The
// order of the tests matters: the plain triple first for speed, the mask before NumPy drops it,
// the empty list before the dtype test, the dtype before the shape. `four` says what a row of four
// indices would mean, or that it is not allowed.
void read_triples(const py::handle& object, const char* name, triples& t, width four = width::three) {
  if (plain_triple(object, t)) return;
  const std::string called(name);
  if (is_masked(object)) {
    throw py::type_error(called +
                         " is a masked array, whose mask would be ignored: fill the masked indices or "
                         "drop their triples first");
  }
  // ensure() gives an empty handle with the Python error cleared when NumPy cannot make an array,
  // which the next line turns into a message naming the argument. An ndarray comes through without
  // a copy of its data.
  py::array given = py::array::ensure(object);
  if (!given) throw py::value_error(called + " must be three integers or an array of shape (..., 3) of them");
  const py::ssize_t ndim = given.ndim();
  // NumPy makes [] an array of float64, which the dtype test below would refuse. It is taken as no
  // triples at all and gives an empty array of answers.
  if (given.size() == 0 && ndim == 1) {
    t.shape = {0};  // [] is no triple at all
    t.strides = {0};
    t.kept = given;
    return;
  }
  char kind = given.dtype().kind();
  // For lists and tuples alone: an ndarray of floats or of objects that the caller made is refused
  // further down, not reinterpreted.
  if (kind != 'i' && kind != 'u' && !py::isinstance<py::array>(object)) {
    // Lists of integers that no integer dtype holds, such as 1 and 2**63.
    const py::array as_objects = py::module_::import("numpy").attr("array")(object, py::dtype("O"));
    PyObject* const* items = static_cast<PyObject* const*>(as_objects.data());
    // The exact type check keeps floats and bools from slipping in through the object array. A
    // ragged list gives an array whose items are lists, which fails here as well.
    const bool integers =
        std::all_of(items, items + as_objects.size(), [](PyObject* x) { return PyLong_CheckExact(x) != 0; });
    if (integers && as_objects.size() > 0) {
      // Same shape and order as the object array and, with pointers of 64 bits, the same element
      // size, so an item and its saturated copy lie at the same byte offset. refuse() counts on
      // that to print the original integer.
      py::array_t<std::int64_t> wide(
          std::vector<py::ssize_t>(as_objects.shape(), as_objects.shape() + as_objects.ndim()));
      std::int64_t* w = wide.mutable_data();
      for (py::ssize_t i = 0; i < as_objects.size(); ++i) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
        // Saturated values are still out of index range, so they are refused later by the library.
        // What changes is that the refusal names the triple and its row, where NumPy's float64 or
        // object dtype would have been refused as a whole.
        w[i] = overflow > 0   ? std::numeric_limits<std::int64_t>::max()
               : overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                              : v;
      }
      t.objects = static_cast<const char*>(as_objects.data());
      t.kept_objects = as_objects;
      // From here on the saturated copy is read as any int64 array would be; `objects` is
      // consulted for messages alone.
      given = wide;
      kind = 'i';
    }
  }
  if (kind != 'i' && kind != 'u') {
    // Plain Python integers give an integer array; anything else is refused rather than rounded.
    throw py::value_error(called + " must be integers, not " + std::string(py::str(given.dtype())));
  }
  // A scalar has no last axis, so it counts as width 0 and falls into the shape error below.
  const py::ssize_t last = ndim == 0 ? 0 : given.shape(ndim - 1);
  // Asked apart from the general shape error, because an array of shape (..., 4) is right for
  // hexagonal cells and the caller may just have the wrong cell.
  if (last == 4 && four == width::three) {
    throw py::value_error(called + ": four indices a row belong to hexagonal cells");
  }
  if (last != 3 && last != 4) {
    throw py::value_error(called + (four == width::three ? " must have the shape (3,) or (..., 3)"
                                                         : " must have the shape (3,), (4,), (..., 3) or (..., 4)"));
  }
  // A row of three keeps its three-index meaning on a hexagonal cell too; `four` comes into play
  // only where the last axis really is 4.
  const width w = last == 4 ? four : width::three;
  t.four = last == 4;
  // '=' and '|' are the host's order; '<' and '>' name one.
  const char order = given.dtype().byteorder();
  // On a little-endian host '>' names the other order, on a big-endian host '<' does. NumPy shows
  // the native order as '=' and single bytes as '|', so neither counts as swapped.
  const bool swapped = order == (PY_LITTLE_ENDIAN ? '>' : '<');
  const bool is_signed = kind == 'i';
  using latcalc::integer_type;
  switch (given.dtype().itemsize()) {
    case 1: t.layout.type = is_signed ? integer_type::int8 : integer_type::uint8; break;
    case 2: t.layout.type = is_signed ? integer_type::int16 : integer_type::uint16; break;
    case 4: t.layout.type = is_signed ? integer_type::int32 : integer_type::uint32; break;
    case 8: t.layout.type = is_signed ? integer_type::int64 : integer_type::uint64; break;
    // The library's readers cover 1, 2, 4 and 8 bytes; an integer dtype of another size would have
    // no reader, so it is refused here.
    default: throw py::value_error(called + " must be integers of at most 64 bits");
  }
  t.layout.swapped = swapped && given.dtype().itemsize() > 1;
  t.layout.width = w == width::three ? 3 : 4;
  t.layout.directions = w == width::four_directions;
  // The last axis is left out of shape and strides, as it holds the indices of one triple. An
  // array of shape (3,) therefore leaves both empty and gives a single answer.
  t.shape.assign(given.shape(), given.shape() + ndim - 1);
  t.strides.assign(given.strides(), given.strides() + ndim - 1);
  t.step = given.strides(ndim - 1);
  t.data = static_cast<const char*>(given.data());
  // Needed even though `data` is set: `given` may be the one reference to an array converted from
  // a list.
  t.kept = given;
}

// The result's shape: the two leading shapes broadcast as NumPy does.
std::vector<py::ssize_t> broadcast(const triples& p, const triples* q) {
  // The axes are lined up from the right. Shapes (5, 1) and (4,) give (5, 4): the first sets axis
  // 0 to 5 and leaves axis 1 at 1, the second sets axis 1 to 4. With one input its own shape is
  // the result.
  std::vector<py::ssize_t> shape = p.shape;
  if (q == nullptr) return shape;
  const std::size_t n = std::max(p.shape.size(), q->shape.size());
  shape.assign(n, 1);
  for (const triples* t : {&p, q}) {
    for (std::size_t i = 0; i < t->shape.size(); ++i) {
      py::ssize_t& s = shape[n - t->shape.size() + i];
      const py::ssize_t x = t->shape[i];
      // An axis of length 1 stretches to whatever the other has, including 0, so (0,) with (1,)
      // gives no answers and not an error.
      if (x == s || x == 1) continue;
      if (s != 1) {
        // The trailing 3 is added by hand because `shape` holds the leading axes alone: leading
        // axes (5,) are shown as (5, 3), the form in which the caller knows the array.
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
  // `index` is the current position, and offset[k] is kept equal to the sum of index[d] *
  // strides[k][d]. seek() and advance() change both together, so an offset can be used at any time
  // without recomputing it.
  std::vector<py::ssize_t> shape, index;
  std::vector<py::ssize_t> strides[2];
  py::ssize_t offset[2] = {0, 0};
  int inputs;

  // The strides are lined up from the right like the shapes. In a result of shape (5, 4), an input
  // of leading shape (4,) gets strides {0, s}: moving along axis 0 stays on the same triples,
  // which is all that broadcasting needs.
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
  // In bytes, between neighbouring elements of the result along its last axis; 0 where input k
  // repeats one triple along it.
  py::ssize_t stride(int k) const { return shape.empty() ? 0 : strides[k].back(); }
  // To flat element `at`, from the first.
  void seek(std::size_t at) {
    // Peels the flat position into one index for each axis, last axis first: 7 in shape (2, 4)
    // gives 7 % 4 = 3, then 7 / 4 = 1, so index {1, 3}. The offsets are added to, not set, so the
    // walk must still stand at the first element, and no axis may have length 0.
    for (std::size_t d = shape.size(); d-- > 0;) {
      index[d] = py::ssize_t(at % std::size_t(shape[d]));
      at /= std::size_t(shape[d]);
      for (int k = 0; k < inputs; ++k) offset[k] += index[d] * strides[k][d];
    }
  }
  // `n` may be at most run(): the step goes along the last axis, and the carry below handles
  // reaching its end exactly, not passing it.
  void advance(std::size_t n) {
    if (shape.empty()) return;
    for (int k = 0; k < inputs; ++k) offset[k] += py::ssize_t(n) * strides[k].back();
    index.back() += py::ssize_t(n);
    // Carries like an odometer. When axis d is full, its whole travel is taken back and axis d - 1
    // moves by one. In shape (2, 4) with strides 100 and 12, four steps give 48, then 100 - 4 * 12
    // = 52 is added and the offset is 100. Axis 0 is not wrapped, so index[0] == shape[0] marks
    // the end.
    for (std::size_t d = shape.size(); d-- > 0 && index[d] == shape[d] && d > 0;) {
      for (int k = 0; k < inputs; ++k) offset[k] += strides[k][d - 1] - shape[d] * strides[k][d];
      index[d] = 0;
      ++index[d - 1];
    }
  }
};

// An input that is one triple for every element of the result.
bool is_one_triple(const walk& w, int k) {
  // True for a single triple against an array, and for an array whose axes all have length 1 or
  // stride 0. With no axes at all it is true as well, since all_of over nothing is true.
  return std::all_of(w.strides[k].begin(), w.strides[k].end(), [](py::ssize_t s) { return s == 0; });
}

// The position of flat element `at` of `shape`, for messages.
std::string where(const std::vector<py::ssize_t>& shape, std::size_t at) {
  // Gives "" for a single triple, " (row 3)" for position 3 of a one-axis result and " (at (1,
  // 3))" for position 7 of shape (2, 4). The leading space lets callers append it to a message
  // without a test.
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
  // Finds the byte offsets of flat element `at` by walking there in whole runs of the last axis.
  // The cost does not matter, since this happens once, on the way to an exception.
  walk w(shape, p, q);
  for (std::size_t left = at; left > 0;) {
    const std::size_t step = std::min(left, w.run());
    w.advance(step);
    left -= step;
  }
  const bool zones = asked == question::zone_angle;
  const std::string place = where(shape, at);
  // The library's error says which element failed but not which of the two triples is to blame, so
  // p and then q are examined again from the start, and the first one with something wrong is
  // named.
  for (int k = 0; k < w.inputs; ++k) {
    const triples& t = k == 0 ? p : *q;
    const char* base = t.data + w.offset[k];
    const int n = t.four ? 4 : 3;
    std::string given[4];
    for (int i = 0; i < n; ++i) {
      const char* at = base + i * t.step;
      if (t.plain) {
        given[i] = py::str(t.plain_items[i]);
      } else if (t.objects != nullptr) {
        PyObject* item = nullptr;
        // The pointer is copied out at the same offset as the saturated value, so the integer is
        // printed as the caller wrote it and not as the int64 limit.
        std::memcpy(&item, t.objects + (at - t.data), sizeof(PyObject*));  // a pointer from the array
        given[i] = py::str(item);
      } else {
        given[i] = t.text(at);
      }
    }
    // Square brackets for directions and round ones for planes, the usual crystallographic
    // notation, follow from the question asked.
    std::string triple = zones ? "[" : "(";
    for (int i = 0; i < n; ++i) triple.append(i ? " " : "").append(given[i]);
    triple.append(zones ? "]" : ")");
    if (t.four) {
      // The four as given, then as the library turns them into three.
      std::int32_t v[4];
      // The indices go from text back to numbers, because an original may be wider than int64.
      // strtoll stops at the int64 limits, and index_of then brings the value into an int32.
      for (int i = 0; i < 4; ++i) v[i] = latcalc::index_of(std::strtoll(given[i].c_str(), nullptr, 10));
      // Four indices can be wrong in ways that no longer show once they are three, such as a third
      // index that does not fit the first two, so they are tested before being reduced.
      switch (latcalc::four_index_fault({v[0], v[1], v[2], v[3]})) {
        case index_error::out_of_range:
          throw py::value_error(("an index of " + triple).append(" is outside -32768 to 32767").append(place));
        case index_error::third_index:
          throw py::value_error(std::string(latcalc::describe(index_error::third_index, asked))
                                    .append(": ")
                                    .append(triple)
                                    .append(place));
        default: break;
      }
    }
    indices one;
    // Reads the triple through the same loader as the computation, so what is tested here is
    // exactly what the library was given.
    t.read(base, 0, t.step, 1, &one);
    if (!latcalc::in_index_range(one)) {
      // Four indices each in range can still give three that are not. The direction [20000 0
      // -20000 0] has u - t = 40000, above 32767, so the message shows both forms to make the
      // refusal understandable.
      if (t.four) {
        throw py::value_error(("the direction " + triple)
                                  .append(" has three indices [")
                                  .append(std::to_string(one.h))
                                  .append(" ")
                                  .append(std::to_string(one.k))
                                  .append(" ")
                                  .append(std::to_string(one.l))
                                  .append("], outside -32768 to 32767")
                                  .append(place));
      }
      throw py::value_error(("an index of " + triple).append(" is outside -32768 to 32767").append(place));
    }
    // Comes after the range test, so a triple that is both out of range and otherwise odd is
    // reported for its range. Planes and directions have different texts because (0 0 0) and [0 0
    // 0] are meaningless for different reasons.
    if (one.h == 0 && one.k == 0 && one.l == 0) {
      throw py::value_error(latcalc::describe(zones ? index_error::zero_axis : index_error::zero_plane, asked) + place);
    }
    // Reported with the triple and not by describe() alone, because for a spacing the size of the
    // indices relative to the cell is the cause.
    if (error == index_error::underflow && asked == question::spacing) {
      throw py::value_error(
          ("the spacing of " + triple).append(" lies below the range of a double (underflow)").append(place));
    }
    if (error == index_error::unreachable) {
      throw py::value_error(
          ("the wavelength cannot reach the planes " + triple).append(" (lambda > 2d)").append(place));
    }
  }
  // Reached when neither triple shows anything wrong by itself; the error is then described in
  // general terms, with its position.
  throw py::value_error(latcalc::describe(error, asked) + place);
}

enum class on_error { raise, nan };

// Compared as Python strings without making a std::string. The match is exact, so 'Raise' is
// refused, and the message quotes the value by its repr.
on_error on_error_of(const py::str& errors) {
  if (PyUnicode_CompareWithASCIIString(errors.ptr(), "raise") == 0) return on_error::raise;
  if (PyUnicode_CompareWithASCIIString(errors.ptr(), "nan") == 0) return on_error::nan;
  throw py::value_error("errors must be 'raise' or 'nan', not " + std::string(py::repr(errors)));
}

// Triples in blocks that stay in the first-level cache.
constexpr std::size_t block = 1024;

// Threads for `workers`, as SciPy counts them: -1 for every core, -2 for all
// but one, and so on.
int threads_of(int workers) {
  // A positive count is taken as given, even above the number of cores. With 8 cores, -1 gives 8 +
  // 1 - 1 = 8, -2 gives 7 and -8 gives 1; -9 would give 0 and is refused, as is 0 itself.
  if (workers > 0) return workers;
  const int cores = int(latcalc::threads_for(-1));
  if (workers == 0 || cores + 1 + workers < 1) {
    throw py::value_error(
        "workers must be a positive number of threads, or -1 for every core (-2 for all but one, "
        "...), not " +
        std::to_string(workers));
  }
  return cores + 1 + workers;
}

// An `out` that can hold the answers: a writeable float64 array of their shape.
void check_out(const py::object& out, const std::vector<py::ssize_t>& shape) {
  const auto shown = [](const std::vector<py::ssize_t>& s) {
    std::string text = "(";
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Prints shapes as Python writes tuples: "(5,)" for one axis, "(5, 4)" for two and "()" for
      // none.
      text += std::to_string(s[i]) + (s.size() == 1 ? "," : i + 1 < s.size() ? ", " : "");
    }
    return text + ")";
  };
  if (!py::isinstance<py::array>(out)) {
    throw py::type_error("out must be a numpy.ndarray of float64, not " +
                         std::string(py::str(py::type::of(out).attr("__name__"))));
  }
  const py::array o = py::reinterpret_borrow<py::array>(out);
  // Compares dtype objects by identity, not by equivalence. A float64 in the other byte order is
  // another dtype object and is refused, which is needed because the answers are written as native
  // doubles.
  if (!o.dtype().is(py::dtype::of<double>())) {
    throw py::type_error("out must be of float64 (the answers' type), not " + std::string(py::str(o.dtype())));
  }
  // The shape must be the answers' own; `out` is not broadcast into, so an `out` of shape (1, 5)
  // does not stand in for (5,).
  const std::vector<py::ssize_t> has(o.shape(), o.shape() + o.ndim());
  if (has != shape) throw py::value_error("out has the shape " + shown(has) + ", not the answers' " + shown(shape));
  if (!o.writeable()) throw py::value_error("out is read-only");
}

// Whether `out` and the triples' array may share bytes: their spans of memory meet.
bool shares_memory(const py::array& out, const triples& t) {
  // A plain triple keeps a list or a tuple and its values lie in the struct itself, so no array of
  // the caller's can overlap it.
  if (t.kept.is_none() || !py::isinstance<py::array>(t.kept)) return false;
  const auto bounds = [](const py::array& a) {
    const char* low = static_cast<const char*>(a.data());
    const char* high = low;
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
      // The byte distance from the first to the last element of an axis. A negative stride moves
      // the low end: 4 doubles at stride -8 reach 3 * -8 = -24 from the data pointer, so the span
      // runs from data - 24 to data + 8, once the last element's size is added.
      const py::ssize_t reach = (a.shape(d) - 1) * a.strides(d);
      (reach < 0 ? low : high) += reach;
    }
    return std::pair{low, high + a.itemsize()};
  };
  // Must come before the bounds, since an axis of length 0 would give a reach of minus one stride
  // and a span with no meaning.
  if (out.size() == 0) return false;
  const auto [a0, a1] = bounds(out);
  const auto [b0, b1] = bounds(py::reinterpret_borrow<py::array>(t.kept));
  // Two half-open spans meet if each begins before the other ends. This may say yes for
  // interleaved views that share no element, such as two columns of one array; the price is a
  // copy, never a wrong answer.
  return a0 < b1 && b0 < a1;
}

// The answers of `asked` for the triples p (and q), broadcast.
answer ask(const cell& c, question asked, const py::handle& first, const py::handle* second, const py::str& errors,
           const py::object& given_out, int workers, double wavelength = 0) {
  // The way of a question: settle the options, read the triples, answer at once if they are plain
  // integers, else broadcast, choose where the answers go, compute them in chunks and convert the
  // first refusal into an exception. The options are read first, so a misspelt errors= is reported
  // before the triples are looked at.
  const on_error mode = on_error_of(errors);
  const bool zones = asked == question::zone_angle;
  const bool one_plane = asked != question::plane_angle && !zones;
  // Four indices have a meaning on hexagonal cells alone, and they reduce to three differently for
  // planes and for directions, so the question decides which of the two applies.
  const width four = c.system() != latcalc::hexagonal ? width::three
                     : zones                          ? width::four_directions
                                                      : width::four_planes;
  triples p;
  triples q;
  read_triples(first, one_plane ? "hkl" : zones ? "u" : "p", p, four);
  if (second != nullptr) read_triples(*second, zones ? "v" : "q", q, four);
  const triples* other = second == nullptr ? nullptr : &q;
  // The common single call. It skips arrays, chunks and threads, whose set-up would cost more than
  // the answer. For an angle both triples must be plain; one plain triple against an array goes
  // the general way.
  if (p.plain && (other == nullptr || q.plain)) {
    // Triples of Python integers: one answer, with no array made.
    indices x{};
    indices y{};
    p.read(p.data, 0, p.step, 1, &x);
    if (other != nullptr) q.read(q.data, 0, q.step, 1, &y);
    const auto r = asked == question::spacing       ? c.spacing(x)
                   : asked == question::d_star_sq   ? c.d_star_sq(x)
                   : asked == question::two_theta   ? c.two_theta(x, wavelength)
                   : asked == question::plane_angle ? c.plane_angle(x, y)
                                                    : c.zone_angle(x, y);
    // The empty shape and position 0 make refuse() leave out the place, since a lone triple has
    // none.
    if (!r && mode == on_error::raise) refuse(r.error(), asked, p, other, {}, 0);
    const double value = r ? *r : std::numeric_limits<double>::quiet_NaN();
    if (given_out.is_none()) return {py::float_(value)};
    // Even one answer can go to `out`, which must then be an array of shape (), written through
    // out[()] = value.
    check_out(given_out, {});
    given_out.attr("__setitem__")(py::tuple(), value);
    return {given_out};
  }
  const std::vector<py::ssize_t> shape = broadcast(p, other);
  std::size_t n = 1;
  // The product over no axes is 1, a single answer, and any axis of length 0 makes it 0, no
  // answers.
  for (const py::ssize_t s : shape) n *= std::size_t(s);
  const int threads = threads_of(workers);

  // The answers go to `out` where it is given, as NumPy's ufuncs take it: of
  // the result's shape and of float64. Where it is not contiguous, or shares
  // memory with the triples, they are made apart and copied into it.
  py::array_t<double> made;
  // Null means that no place for the answers has been chosen yet. out_data is set only where `out`
  // itself is written, so comparing the two at the end tells whether a copy is still due.
  double* values = nullptr;
  const double* out_data = nullptr;
  const bool into_out = !given_out.is_none();
  if (into_out) {
    // Checked before any work, so an `out` that cannot be used costs no computation and stays
    // untouched.
    check_out(given_out, shape);
    py::array o = py::reinterpret_borrow<py::array>(given_out);
    // Written in place where it is contiguous, aligned and apart from the
    // triples; else through a copy.
    const bool aligned = reinterpret_cast<std::uintptr_t>(o.data()) % alignof(double) == 0;  // NOLINT
    const bool apart = (o.flags() & py::array::c_style) != 0 && aligned && !shares_memory(o, p) &&
                       (other == nullptr || !shares_memory(o, q));
    // In this case answers land in the caller's array as they are made, so a refusal in raise mode
    // may leave some of them already written. On the way through a copy, `out` keeps its old
    // contents on a refusal.
    if (apart) out_data = values = static_cast<double*>(o.mutable_data());
  }
  if (values == nullptr) {
    // Without an `out` this array is itself the result; with one that cannot be written directly
    // it is the staging buffer.
    made = py::array_t<double>(shape);
    values = made.mutable_data();
  }
  // Maps the question to the library's array form, which stops at its first refusal and returns
  // the error with its position in the span. A span of one triple on either side stands for a
  // triple that goes with every element.
  const auto answer_span = [&](std::span<const indices> x, std::span<const indices> y, std::span<double> o) {
    switch (asked) {
      case question::spacing: return c.spacing(x, o);
      case question::d_star_sq: return c.d_star_sq(x, o);
      case question::two_theta: return c.two_theta(x, wavelength, o);
      case question::plane_angle: return c.plane_angle(x, y, o);
      default: return c.zone_angle(x, y, o);
    }
  };
  const walk start(shape, p, other);
  // For an angle, a triple that goes with every element is passed once.
  const bool one[2] = {other != nullptr && is_one_triple(start, 0), other != nullptr && is_one_triple(start, 1)};
  indices single[2] = {};
  // For no elements there may be no data at all, as with [], so the first triple is read only when
  // one exists.
  if (n > 0) {
    p.read(p.data, 0, p.step, 1, &single[0]);
    if (other != nullptr) q.read(q.data, 0, q.step, 1, &single[1]);
  }
  // The answers of elements [begin, end), block by block; the first error, in raise mode.
  const auto answer_chunk = [&](std::size_t begin, std::size_t end) -> latcalc::span_result {
    // Each chunk has its own walk and its own buffers, and writes to its own stretch of `values`.
    // Chunks therefore share nothing that changes and can run on different threads without locks.
    walk w = start;
    w.seek(begin);
    indices buffers[2][block];
    for (std::size_t done = begin; done < end;) {
      // One block, or the rest of the last axis.
      const std::size_t count = std::min({block, end - done, w.run()});
      std::span<const indices> spans[2];
      for (int k = 0; k < w.inputs; ++k) {
        const triples& t = k == 0 ? p : q;
        const char* at = t.data + w.offset[k];
        if (one[k]) {
          // `single` was read before the chunks started and does not change, so all of them can
          // point at it; the triple is not repeated 1024 times in a buffer.
          spans[k] = {&single[k], 1};
        } else if (latcalc::is_native(t.layout, w.stride(k), t.step) &&
                   reinterpret_cast<std::uintptr_t>(at) % alignof(indices) == 0) {
          // Triples of int32 in the host's order, one after another: read where they are.
          spans[k] = {reinterpret_cast<const indices*>(at),
                      count};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        } else {
          // Everything else, such as int64, swapped bytes, gaps, four indices or unaligned data,
          // is converted into the block's buffer first.
          t.read(at, w.stride(k), t.step, count, buffers[k]);
          spans[k] = {buffers[k], count};
        }
      }
      std::size_t from = 0;
      // One pass where all triples have answers. In nan mode a refusal fills its element and the
      // work resumes after it: with 10 elements and refusals at 4 and 7, the first call stops at
      // position 4, `from` becomes 5, the next stops at position 2, which is 5 + 2 = 7, and `from`
      // becomes 8.
      while (from < count) {
        // An input that is one triple is passed whole on every resumption; taking `from` off its
        // single element would run past its end.
        const auto part = [&](int k) { return one[k] ? spans[k] : spans[k].subspan(from); };
        const latcalc::span_result r = answer_span(part(0), w.inputs == 2 ? part(1) : std::span<const indices>{},
                                                   {values + done + from, count - from});
        if (r) break;
        // `done` counts from the first element of the whole result and not of the chunk, so the
        // position returned is the flat one that refuse() expects.
        if (mode == on_error::raise) return {r.error, done + from + r.position};
        values[done + from + r.position] = std::numeric_limits<double>::quiet_NaN();
        from += r.position + 1;
      }
      w.advance(count);
      done += count;
    }
    return {};
  };
  latcalc::span_result refused;
  bool interrupted = false;
  {
    // Small arrays keep the lock: giving it back costs more than they do.
    // Else this thread takes it back after each of its chunks, to see a
    // signal (Ctrl-C), which ends the work.
    std::optional<py::gil_scoped_release> unlocked;
    // With 1024 elements or fewer the lock is kept throughout. Once it is released, the chunks may
    // touch no Python object; they work on raw pointers whose owners p, q, `made` and the caller's
    // `out` are held by this function.
    if (n > block) unlocked.emplace();
    const auto between = [&] {
      if (!unlocked) return true;
      const py::gil_scoped_acquire locked;
      // A signal handler that raises leaves its exception pending and gives a nonzero result.
      // Returning false then ends the work, and the exception is thrown below, where the lock is
      // held again.
      interrupted = PyErr_CheckSignals() != 0;
      return !interrupted;
    };
    // Hands out the range [0, n) in chunks, calling `between` as it goes, and returns the refusal,
    // if any, with its position in the whole result.
    refused = latcalc::in_chunks(n, threads, answer_chunk, between, other != nullptr);
  }
  // Comes before the look at `refused`: after an interruption an exception is already pending, and
  // it has to be the one that reaches the caller.
  if (interrupted) throw py::error_already_set();
  if (!refused) refuse(refused.error, asked, p, other, shape, refused.position);
  if (into_out) {
    // The staged answers are copied by out[...] = made, so NumPy deals with the strides, the
    // alignment and any overlap. The object returned is `out` itself, as with NumPy's ufuncs.
    if (values != out_data) given_out.attr("__setitem__")(py::ellipsis(), made);
    return {given_out};
  }
  // An ndarray of shape (3,) comes this way and still gives a Python float, like a list of three.
  if (shape.empty()) return {py::float_(values[0])};
  return {std::move(made)};
}

// A question of a cell on one array of triples, or on two that broadcast,
// with errors=, out= and workers= as keywords.
template <question asked>
void def_question(py::class_<cell>& cell_class, const char* name, const char* first, const char* second,
                  const char* doc) {
  // Adds the keywords shared by all these methods, so that the one-array and the two-array forms
  // cannot drift apart.
  const auto keywords = [&](auto&&... arguments) {
    cell_class.def(name, arguments..., py::kw_only(), py::arg("errors") = "raise",
                   py::arg("out") = out_like{py::none()}, py::arg("workers") = count_arg{1}, doc);
  };
  if (second == nullptr) {
    keywords(
        [](cell_ref c, const triples_like& x, const py::str& errors, const out_like& out, count_arg workers) {
          // The question reaches this lambda as a template argument and not as a capture, so the
          // bound function carries no state.
          return ask(built(c), asked, x.object, nullptr, errors, out.object, workers.value);
        },
        py::arg(first));
  } else {
    keywords(
        [](cell_ref c, const triples_like& x, const triples_like& y, const py::str& errors, const out_like& out,
           count_arg workers) { return ask(built(c), asked, x.object, &y.object, errors, out.object, workers.value); },
        py::arg(first), py::arg(second));
  }
}

// The text is a call of the factory for the cell's system, with its free parameters alone: a
// hexagonal cell of edges 3 and 5 prints as latcalc.Cell.hexagonal(3.0, 5.0). Python's repr gives
// digits that read back to the same double, so evaluating the text gives an equal cell.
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
    // Cubic needs nothing beyond the edge a, which is already written.
    default: break;
  }
  out << ")";
  return out.str();
}

// Raised for a library error outside the questions on triples.
[[noreturn]] void raise(index_error error, question asked = question::spacing) {
  const char* why = latcalc::describe(error, asked);
  // Values beyond the range of a double are an OverflowError, as in Python's own arithmetic; all
  // other errors are a ValueError. The question changes only the wording.
  PyErr_SetString(error == index_error::overflow ? PyExc_OverflowError : PyExc_ValueError, why);
  throw py::error_already_set();
}

// A wavelength, or its error raised with the argument and the value named.
double wavelength_or_raise(const latcalc::expected<double, index_error>& lambda, const char* argument, double value) {
  // The text begins with the argument as the caller would write it, for example "kilovolts=-5.0: "
  // followed by the library's reason.
  if (lambda) return *lambda;
  const std::string why =
      std::string(argument) + "=" + std::string(py::repr(py::float_(value))) + ": " + latcalc::describe(lambda.error());
  PyErr_SetString(lambda.error() == index_error::overflow ? PyExc_OverflowError : PyExc_ValueError, why.c_str());
  throw py::error_already_set();
}

// The value of a library answer, or its error raised.
template <typename T>
T checked(const latcalc::expected<T, index_error>& x) {
  if (!x) raise(x.error());
  return *x;
}

// A str is looked up as the name of a line; anything else must convert to a float and then pass
// the library's test for a usable wavelength. A str such as '1.54' is therefore treated as a name
// and not as a number.
double wavelength_of(const wavelength_like& given) {
  if (PyUnicode_Check(given.object.ptr()) != 0) {
    const auto lambda = latcalc::wavelength(given.object.cast<std::string>());
    if (!lambda) raise(lambda.error());
    return *lambda;
  }
  const auto refused = [&] {
    return py::type_error("wavelength must be a number of Angstroms or the name of an X-ray line, not " +
                          std::string(py::str(py::type::of(given.object).attr("__name__"))));
  };
  // PyFloat_AsDouble would read True as 1.0 Angstrom, so a bool is turned away first.
  if (PyBool_Check(given.object.ptr()) != 0) throw refused();
  const double lambda = PyFloat_AsDouble(given.object.ptr());
  // -1 marks a failure only if an exception is pending. A wavelength given as -1 goes on to
  // checked_wavelength, whose answer is about its value and not its type.
  if (lambda == -1 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    throw refused();
  }
  return checked(latcalc::checked_wavelength(lambda));
}

py::array_t<double> array_of(const latcalc::tensor& t) {
  // A new array, so the caller may change it without any effect on the cell.
  py::array_t<double> out({3, 3});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.mutable_at(i, j) = t[std::size_t(i)][std::size_t(j)];
  return out;
}

latcalc::centring centring_of(const std::string& name) {
  // The length is tested first, so neither '' nor 'PI' gets through to the character test. The
  // letter itself is the value of the library's centring type.
  if (name.size() == 1 && std::string("PABCIFR").find(name[0]) != std::string::npos) {
    return latcalc::centring(name[0]);
  }
  throw py::value_error("centring must be one of 'P', 'A', 'B', 'C', 'I', 'F', 'R', not '" + name + "'");
}

// A conversion of index rows: (n_in) integers to (n_out), for one row given
// as a sequence, giving a tuple, or an array of shape (..., n_in), giving
// an int64 array of shape (..., n_out).
// Integers as the questions of a cell read them, in 64 bits, saturated
// beyond: integer arrays of any width and order, or sequences of Python
// integers of any size; floats, strings and the like refused, never cast.
py::array_t<std::int64_t> integer_rows(const py::handle& given, const std::string& called) {
  const py::module_ np = py::module_::import("numpy");
  // asarray leaves an ndarray as it is and turns a sequence into one. The result of this function
  // is int64 in C order, so callers can step through rows with plain pointer arithmetic.
  py::array a = np.attr("asarray")(given);
  const char kind = a.dtype().kind();
  // An object dtype made from a sequence usually means integers too large for NumPy's own types.
  // An object array that the caller passes is refused below, as for the questions of a cell.
  if (kind == 'O' && !py::isinstance<py::array>(given)) {
    PyObject* const* items = static_cast<PyObject* const*>(a.data());
    const bool integers = std::all_of(items, items + a.size(), [](PyObject* x) { return PyLong_CheckExact(x) != 0; });
    if (integers && a.size() > 0) {
      py::array_t<std::int64_t> wide(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
      std::int64_t* w = wide.mutable_data();
      for (py::ssize_t i = 0; i < a.size(); ++i) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(items[i], &overflow);
        // The limits of int64 stand in for anything beyond them; they are out of index range too,
        // so the row is refused for the right reason.
        w[i] = overflow > 0   ? std::numeric_limits<std::int64_t>::max()
               : overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                              : v;
      }
      return wide;
    }
  }
  if (kind != 'i' && kind != 'u') {
    throw py::value_error(called + " must be integers, not " + std::string(py::str(a.dtype())));
  }
  // Beyond int64 the value is out of range all the same: saturated, not wrapped.
  if (kind == 'u' && a.dtype().itemsize() == 8) {
    // Cast directly, 2**64 - 1 would become -1, a valid index. Capped at 2**63 - 1 first, it stays
    // a large number and is refused.
    a = np.attr("minimum")(a, np.attr("uint64")(std::numeric_limits<std::int64_t>::max()));
  }
  return py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(a);
}

// The index rows of a conversion, with their shape: (n,) or (..., n).
py::array_t<std::int64_t> rows_of(const py::handle& given, const char* name, std::size_t n) {
  py::array_t<std::int64_t> a = integer_rows(given, name);
  // The test for no axes comes first, because a scalar has no last axis to ask about.
  if (a.ndim() == 0 || a.shape(a.ndim() - 1) != py::ssize_t(n)) {
    std::string shape = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i)
      shape += std::to_string(a.shape(i)) + (a.ndim() == 1 ? "," : i + 1 < a.ndim() ? ", " : "");
    throw py::value_error(std::string(name) + " must have the shape (" + std::to_string(n) + ",) or (..., " +
                          std::to_string(n) + "), not " + shape + ")");
  }
  return a;
}

// A conversion of index rows: (n_in) integers to (n_out), for one row given
// as a sequence, giving a tuple, or an array of shape (..., n_in), giving
// an int64 array of shape (..., n_out).
template <std::size_t n_in, std::size_t n_out, typename F>
py::object converted(const py::handle& given, const char* name, F convert, question asked = question::plane_angle) {
  // Applies `convert` to one row after another and copies each result out. The first row that has
  // no answer raises and the rows before it are discarded; there is no NaN here, since the results
  // are integers.
  const py::array_t<std::int64_t> a = rows_of(given, name, n_in);
  std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim());
  // Only the last axis changes, from n_in to n_out: rows of shape (5, 7, 3) become (5, 7, 4) for
  // plane_to_four.
  shape.back() = py::ssize_t(n_out);
  py::array_t<std::int64_t> out(shape);
  const std::size_t rows = std::size_t(a.size()) / n_in;
  for (std::size_t r = 0; r < rows; ++r) {
    std::array<std::int64_t, n_in> in{};
    std::copy_n(a.data() + r * n_in, n_in, in.begin());
    const auto result = convert(in);
    if (!result) {
      std::string why = latcalc::describe(result.error(), asked);
      // The row as given, beyond int64 too.
      const py::object as_given =
          py::module_::import("numpy").attr("asarray")(given).attr("reshape")(-1, py::ssize_t(n_in))[py::int_(r)];
      std::string given_row = "(";
      // Read again from the caller's object and not from `a`, whose values may have been capped,
      // so the message shows the numbers as they were written.
      for (std::size_t i = 0; i < n_in; ++i) given_row += (i ? " " : "") + std::string(py::str(as_given[py::int_(i)]));
      why += ": " + given_row + ")";
      // The row counts through all leading axes flattened in C order: in shape (2, 4, 3), row 7 is
      // the element [1, 3].
      if (a.ndim() > 1) why += " (row " + std::to_string(r) + ")";
      throw py::value_error(why);
    }
    std::copy_n(result->begin(), n_out, out.mutable_data() + r * n_out);
  }
  if (a.ndim() == 1) return py::tuple(out);
  return py::object(std::move(out));
}

// Long lists of tuples are made with the cyclic garbage collector paused,
// which would otherwise walk them again and again as they grow.
class collector_paused {
 public:
  // PyGC_Disable returns the earlier state, which decides whether the destructor turns the
  // collector on again. A program that runs with it off keeps it off, and an exception on the way
  // out restores it too.
  collector_paused() : was_on_(PyGC_Disable() != 0) {}
  ~collector_paused() {
    if (was_on_) PyGC_Enable();
  }
  // A copy would enable the collector again when the first of the two is destroyed, while the
  // other still expects it off.
  collector_paused(const collector_paused&) = delete;
  collector_paused& operator=(const collector_paused&) = delete;

 private:
  bool was_on_;
};

// A list of reflections or of lines, with Ctrl-C seen as the enumeration goes.
void stop_on_a_signal() {
  // Passed to the library as a callback. It throws straight through the enumeration, which ends
  // it, and it needs the interpreter lock, so the calls that use it keep the lock throughout.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

std::vector<latcalc::powder_line> lined(const cell& c, double d_min, latcalc::centring lattice) {
  const auto lines = c.powder_lines(d_min, lattice, stop_on_a_signal);
  if (!lines) raise(lines.error(), question::reflections);
  return *lines;
}

// Indices as the library takes them, clamped to refusal beyond int32.
indices triple_of(const std::array<std::int64_t, 3>& x) {
  // Narrows each value with index_of, which keeps one beyond int32 out of range instead of letting
  // it wrap into a valid index. Callers that need a range error of their own ask in_range first.
  return {latcalc::index_of(x[0]), latcalc::index_of(x[1]), latcalc::index_of(x[2])};
}
template <std::size_t n>
using rows = latcalc::expected<std::array<std::int64_t, n>, index_error>;
std::array<std::int64_t, 3> row_of(const indices& t) { return {t.h, t.k, t.l}; }
// The redundant third index i sits between k and l, the order (h k i l) in which hexagonal indices
// are written.
std::array<std::int64_t, 4> row_of(const latcalc::four_indices& t) { return {t.h, t.k, t.i, t.l}; }
bool in_range(const std::array<std::int64_t, 3>& x) {
  // Must be asked of the int64 values, before triple_of narrows them.
  return std::all_of(x.begin(), x.end(), [](std::int64_t i) { return latcalc::in_index_range(i); });
}

// A conversion's result as a row: three or four indices, or the error.
rows<3> as_row(const indices& t) { return row_of(t); }
rows<4> as_row(const latcalc::four_indices& t) { return row_of(t); }
// The overloads of as_row let def_conversion treat all library functions alike, whether they
// return a triple, four indices, or either of these or an error.
rows<3> as_row(const latcalc::expected<indices, index_error>& t) {
  if (!t) return t.error();
  return row_of(*t);
}

// The binding of a conversion of rows of n_in indices (a triple in range,
// or four indices as given) into rows of n_out.
template <std::size_t n_in, std::size_t n_out, typename F>
void def_conversion(py::module_& m, const char* name, const char* argument, F convert, const char* doc,
                    question asked = question::plane_angle) {
  m.def(
      name,
      [=](const triples_like& given) {
        // Captured by value in the bound lambda, since it lives as long as the module while the
        // arguments of def_conversion are gone after binding. The inner lambda runs within the
        // call and can refer to the outer one.
        return converted<n_in, n_out>(
            given.object, argument,
            [&](const std::array<std::int64_t, n_in>& x) -> rows<n_out> {
              if constexpr (n_in == 3) {
                // Triples are tested here because some of these conversions return no error of
                // their own. Four-index rows go on untested, narrowed by index_of, to the library
                // function.
                if (!in_range(x)) return index_error::out_of_range;
                return as_row(convert(triple_of(x)));
              } else {
                using latcalc::index_of;
                return as_row(convert({index_of(x[0]), index_of(x[1]), index_of(x[2]), index_of(x[3])}));
              }
            },
            asked);
      },
      py::arg(argument), doc);
}

// --- Space groups --------------------------------------------------------------

// latcalc.SpaceGroupError, kept for the life of the process.
PyObject* space_group_error = nullptr;

latcalc::space_group group_or_raise(const latcalc::expected<latcalc::space_group, latcalc::unknown_space_group>& g) {
  // The group is copied out of the result; a failure becomes a SpaceGroupError with the library's
  // own text.
  if (g) return *g;
  PyErr_SetString(space_group_error, latcalc::describe(g.error()));
  throw py::error_already_set();
}

// A space group as a caller gives one: a SpaceGroup, a number or a symbol.
latcalc::space_group group_of(const py::handle& given) {
  // Tried in this order: an existing SpaceGroup is copied, an integer is written out as decimal
  // text and looked up by name, so 227 and '227' give the same setting, and a str is looked up as
  // it is. Floats are refused, even 227.0.
  if (py::isinstance<latcalc::space_group>(given)) return given.cast<latcalc::space_group>();
  // An integer of any kind (NumPy's too), but not a bool.
  const bool is_bool = PyBool_Check(given.ptr()) != 0 || std::string(Py_TYPE(given.ptr())->tp_name) == "numpy.bool_";
  if (PyIndex_Check(given.ptr()) != 0 && !is_bool) {
    return group_or_raise(
        latcalc::space_group::named(std::string(py::str(py::int_(py::reinterpret_borrow<py::object>(given))))));
  }
  if (PyUnicode_Check(given.ptr()) != 0) return group_or_raise(latcalc::space_group::named(given.cast<std::string>()));
  throw py::type_error("space_group must be a SpaceGroup, a number or a symbol, not " +
                       std::string(py::str(given.get_type().attr("__name__"))));
}

// Row r of index rows (..., 3), in range, or a ValueError that says which.
indices triple_in_range(const py::array_t<std::int64_t>& a, std::size_t r) {
  // Relies on the C order that rows_of guarantees: row r starts at element 3 * r whatever the
  // leading shape.
  const std::array<std::int64_t, 3> x = {a.data()[3 * r], a.data()[3 * r + 1], a.data()[3 * r + 2]};
  if (!in_range(x)) {
    // The row is named only where there is more than one to choose from.
    throw py::value_error(std::string(latcalc::describe(index_error::out_of_range)) +
                          (a.ndim() > 1 ? " (row " + std::to_string(r) + ")" : std::string()));
  }
  return triple_of(x);
}

// A question of a group for one triple, giving a scalar, or for an array of
// shape (..., 3), giving an array of shape (...).
template <typename T, typename F>
py::object per_triple(const py::handle& given, F f) {
  const py::array_t<std::int64_t> a = rows_of(given, "hkl", 3);
  // The last axis, the triple, is dropped, so a single triple leaves the shape ().
  std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim() - 1);
  py::array_t<T> out(shape);
  const std::size_t rows = std::size_t(a.size()) / 3;
  T* o = out.mutable_data();
  // The lock is held, and a triple out of range raises from within the loop, so no partly filled
  // array reaches the caller.
  for (std::size_t r = 0; r < rows; ++r) o[r] = T(f(triple_in_range(a, r)));
  // out[()] takes the element of the array without axes, and item() makes it a plain Python bool
  // or int instead of a NumPy scalar.
  if (a.ndim() == 1) return py::reinterpret_borrow<py::object>(out[py::tuple()]).attr("item")();
  return py::object(std::move(out));
}

py::array_t<std::int32_t> triples_array(const std::vector<indices>& list) {
  // An empty list gives the shape (0, 3) and not (0,), so callers can index columns without a
  // special case.
  py::array_t<std::int32_t> out({py::ssize_t(list.size()), py::ssize_t(3)});
  std::int32_t* o = out.mutable_data();
  for (const indices& t : list) *o++ = t.h, *o++ = t.k, *o++ = t.l;
  return out;
}

latcalc::merge merge_of(const py::object& merge, bool merge_friedel, bool grouped) {
  // The newer keyword merge wins where it is given, and merge_friedel counts only while merge is
  // None.
  if (merge.is_none()) return merge_friedel ? latcalc::merge::friedel : latcalc::merge::none;
  const std::string how = py::isinstance<py::str>(merge) ? merge.cast<std::string>() : std::string(py::repr(merge));
  if (how == "friedel") return latcalc::merge::friedel;
  if (how == "laue") {
    // The orbits of a Laue class are those of a group, so without one there is nothing to merge
    // by. This test is also what lets the path without a group in reflections() treat the mode as
    // Friedel or none.
    if (!grouped) throw py::value_error("merge='laue' needs a space group: space_group=...");
    return latcalc::merge::laue;
  }
  throw py::value_error("merge must be None, 'friedel' or 'laue', not " + how);
}

// The group of a list, whose centring, where given, must be its own.
latcalc::space_group list_group(const py::object& given, const std::string& centring) {
  latcalc::space_group g = group_of(given);
  // 'P' is the default of the argument, so it is read as "not given" and fits any group. Another
  // letter must be the group's own: 'I' with an F-centred group is an error and does not intersect
  // the two conditions.
  if (centring != "P" && (centring.size() != 1 || centring[0] != g.centring())) {
    throw py::value_error("centring '" + centring + "' is not that of the space group " + g.hm() + " ('" +
                          std::string(1, g.centring()) + "')");
  }
  return g;
}

// A misfit between group and cell is worded separately, because its message needs both of them;
// all other errors go through raise() with the wording for lists.
[[noreturn]] void raise_list(const cell& c, const latcalc::space_group& g, index_error e) {
  if (e != index_error::misfit) raise(e, question::reflections);
  throw py::value_error(latcalc::describe_misfit(g, c));
}

double volume(const cell& c) {
  const auto v = c.volume();
  if (v) return *v;
  const char* why = latcalc::describe(v.error(), question::volume);
  PyErr_SetString(v.error() == index_error::overflow ? PyExc_OverflowError : PyExc_ValueError, why);
  throw py::error_already_set();
}

// --- Structures ----------------------------------------------------------------

// latcalc.StructureError, kept for the life of the process.
PyObject* structure_error = nullptr;

latcalc::structure structure_or_raise(const latcalc::expected<latcalc::structure, latcalc::structure_error>& s) {
  if (s) return *s;
  PyErr_SetString(structure_error, latcalc::describe(s.error()));
  throw py::error_already_set();
}

// A cell as a caller gives one: a Cell, or anything with a, b, c, alpha,
// beta and gamma (a gemmi.UnitCell), of the most symmetric system whose
// conditions its parameters meet exactly.
cell cell_like(const py::handle& given) {
  // Goes through cell_ref and built(), so a Cell that was never initialised raises the usual
  // TypeError. A Cell keeps its own system; the search for the most symmetric one applies to
  // foreign objects alone.
  if (py::isinstance<cell>(given)) return built(given.cast<cell_ref>());
  // All six names are tested before any is read, which gives one message about what a cell needs
  // and not an AttributeError about the first one missing.
  for (const char* name : {"a", "b", "c", "alpha", "beta", "gamma"}) {
    if (!py::hasattr(given, name)) {
      throw py::type_error("cell must be a Cell or have a, b, c, alpha, beta and gamma (a gemmi.UnitCell), not " +
                           std::string(py::str(given.get_type().attr("__name__"))));
    }
  }
  const auto f = [&](const char* name) { return given.attr(name).cast<double>(); };
  return cell_of({f("a"), f("b"), f("c"), f("alpha"), f("beta"), f("gamma")}, std::nullopt);
}

latcalc::radiation radiation_of(const std::string& name) {
  const auto r = latcalc::radiation_named(name);
  if (!r) throw py::value_error("radiation must be 'xray', 'electron' or 'neutron', not '" + name + "'");
  return *r;
}

// An atom as (type, (x, y, z)[, occupancy[, B]]), or with a label first.
latcalc::atom_site site_of(const py::handle& given, std::size_t n) {
  const py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(given));
  // Two strings in front mean a label and a type, one means a type alone: ('Si1', 'Si', (0, 0, 0))
  // against ('Si', (0, 0, 0)). `at` then shifts the positions of the items after the label.
  const bool labelled = t.size() >= 3 && py::isinstance<py::str>(t[0]) && py::isinstance<py::str>(t[1]);
  const std::size_t at = labelled ? 1 : 0;
  // Counted from the type on: the type and the position are required, the occupancy and B
  // optional, so 2 to 4 items, or 3 to 5 with a label.
  if (t.size() < at + 2 || t.size() > at + 4) {
    throw py::value_error("an atom is (type, (x, y, z), occupancy, B), occupancy and B optional; atom " +
                          std::to_string(n) + " has " + std::to_string(t.size()) + " items");
  }
  latcalc::atom_site s;
  s.type = t[at].cast<std::string>();
  // Without a label the type and the atom's place in the list, counted from 1, make one: the first
  // atom, n = 0, of type Si becomes 'Si1'. The messages count from 0, as Python indexes the list.
  s.label = labelled ? t[0].cast<std::string>() : s.type + std::to_string(n + 1);
  const auto xyz = t[at + 1].cast<std::vector<double>>();
  if (xyz.size() != 3) throw py::value_error("atom " + std::to_string(n) + ": (x, y, z) has three coordinates");
  std::copy(xyz.begin(), xyz.end(), s.xyz.begin());
  // Values not given keep the defaults that atom_site itself sets.
  if (t.size() > at + 2) s.occupancy = t[at + 2].cast<double>();
  if (t.size() > at + 3) s.b_iso = t[at + 3].cast<double>();
  return s;
}

// A pattern's options from the keywords of powder_pattern(), profile() and plot().
latcalc::pattern_options pattern_options_of(const wavelength_like& wavelength, const py::object& two_theta,
                                            const std::string& radiation, bool doublet, double monochromator) {
  latcalc::pattern_options o;
  o.radiation = radiation_of(radiation);
  o.monochromator_two_theta = monochromator;
  if (doublet) {
    // A number names one wavelength and cannot tell which anode's pair is meant, so a doublet
    // needs the name.
    if (PyUnicode_Check(wavelength.object.ptr()) == 0) {
      throw py::value_error("doublet=True needs an anode or its line by name: 'Cu', 'CuKa'");
    }
    const auto d = latcalc::alpha_doublet(wavelength.object.cast<std::string>());
    if (!d) raise(d.error());
    o.wavelength = d->alpha1, o.wavelength2 = d->alpha2, o.ratio2 = d->ratio;
  } else {
    o.wavelength = wavelength_of(wavelength);
  }
  const auto range = two_theta.cast<std::pair<double, double>>();
  // Written as the negation of what is wanted, so a NaN at either end fails the comparisons and is
  // refused as well.
  if (!(range.first >= 0 && range.first < range.second && range.second <= 180)) {
    throw py::value_error("two_theta must be (lo, hi) with 0 <= lo < hi <= 180 degrees");
  }
  o.two_theta_min = range.first, o.two_theta_max = range.second;
  return o;
}

std::vector<latcalc::pattern_line> pattern_of(const latcalc::structure& s, const latcalc::pattern_options& o) {
  // Runs with the lock held, so that the callback can look for Ctrl-C while the lines are
  // enumerated.
  const auto lines = latcalc::powder_pattern(s, o, stop_on_a_signal);
  if (!lines) {
    if (lines.error() == index_error::misfit) throw py::value_error(latcalc::describe_misfit(s.group(), s.unit_cell()));
    raise(lines.error(), question::reflections);
  }
  return *lines;
}

// A NumPy structured array of the given fields, each a float64 or int64
// column filled by `value(row, field)`.
template <typename F>
py::array structured(const std::vector<std::pair<const char*, const char*>>& fields, std::size_t rows, F value) {
  // The field list decides the layout and the number of columns; `value` is asked for each (row,
  // field) pair, with the field's place in that list. Each caller must keep its list and its value
  // function in the same order.
  py::list descr;
  for (const auto& [name, type] : fields) descr.append(py::make_tuple(name, type));
  const py::object numpy = py::module_::import("numpy");
  const py::object dtype = numpy.attr("dtype")(descr);
  py::array out = numpy.attr("zeros")(rows, dtype);
  // Each row's fields written in place, at the offsets the dtype gives them.
  const std::size_t row_size = std::size_t(out.itemsize());
  std::vector<std::size_t> offsets;
  offsets.reserve(fields.size());
  for (const auto& field : fields)
    offsets.push_back(dtype.attr("fields")[field.first][py::int_(1)].cast<std::size_t>());
  auto* base = static_cast<unsigned char*>(out.mutable_data());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string_view type = fields[f].second;
    unsigned char* at = base + offsets[f];
    // Fills a column at a time, stepping by a whole row, so the type of the field stays the same
    // through the inner loop.
    for (std::size_t r = 0; r < rows; ++r, at += row_size) {
      // Integers and flags travel as doubles too, so that one function type serves all columns.
      // This is exact for whole numbers up to 2**53, far above any index.
      const double x = value(r, f);
      if (type == "f8") {
        // Copied byte by byte because fields need not be aligned. The rows of zone_pattern_array
        // have eight fields of 8 bytes and one flag, 65 bytes in all, so the second row's numbers
        // start at an odd address.
        std::memcpy(at, &x, sizeof x);
      } else if (type == "?") {
        const bool b = x != 0;
        std::memcpy(at, &b, sizeof b);
      } else {
        const auto i = std::int64_t(x);
        std::memcpy(at, &i, sizeof i);
      }
    }
  }
  return out;
}

py::array pattern_array(const std::vector<latcalc::pattern_line>& lines) {
  return structured(
      {{"two_theta", "f8"},
       {"d", "f8"},
       {"intensity", "f8"},
       {"multiplicity", "i8"},
       {"h", "i8"},
       {"k", "i8"},
       {"l", "i8"},
       {"f_squared", "f8"},
       {"lp", "f8"},
       {"wavelength", "i8"}},
      lines.size(), [&](std::size_t r, std::size_t f) -> double {
        const latcalc::pattern_line& l = lines[r];
        // In the order of the field list above; a field added there needs its value at the same
        // place here.
        const double v[] = {
            l.two_theta,     l.d,         l.intensity, double(l.multiplicity), double(l.hkl.h), double(l.hkl.k),
            double(l.hkl.l), l.f_squared, l.lp,        double(l.wavelength)};
        return v[f];
      });
}

latcalc::profile_shape shape_of(double fwhm, const py::object& caglioti, double eta) {
  latcalc::profile_shape shape;
  shape.fwhm = fwhm, shape.eta = eta;
  // With caglioti the width comes from its three numbers, so fwhm is neither tested nor required;
  // without it fwhm has to be positive and finite.
  if (!caglioti.is_none()) {
    const auto uvw = caglioti.cast<std::vector<double>>();
    if (uvw.size() != 3) throw py::value_error("caglioti must be (U, V, W)");
    shape.u = uvw[0], shape.v = uvw[1], shape.w = uvw[2];
  } else if (!(fwhm > 0 && std::isfinite(fwhm))) {
    throw py::value_error("fwhm must be a positive number of degrees");
  }
  // eta is a share of the Lorentzian part and applies with either kind of width. The negated test
  // refuses NaN too.
  if (!(eta >= 0 && eta <= 1)) throw py::value_error("eta must lie in [0, 1]");
  return shape;
}

// A list's lines as a structured array: d, multiplicity, h, k, l, and
// two_theta for a wavelength.
struct line_row {
  // The common part of the library's two kinds of lines, with and without a space group, so that
  // one function can make the array for both.
  double d;
  std::size_t multiplicity;
  indices hkl;
};
py::array line_rows(const cell& c, const std::vector<line_row>& rows, std::optional<double> lambda) {
  std::vector<std::pair<const char*, const char*>> fields = {
      {"d", "f8"}, {"multiplicity", "i8"}, {"h", "i8"}, {"k", "i8"}, {"l", "i8"}};
  // Field 5 exists only if there is a wavelength, which is why the default case below can
  // dereference `lambda` without asking. A line that has no angle gets NaN.
  if (lambda) fields.emplace_back("two_theta", "f8");
  return structured(fields, rows.size(), [&](std::size_t r, std::size_t f) -> double {
    const line_row& l = rows[r];
    switch (f) {
      case 0: return l.d;
      case 1: return double(l.multiplicity);
      case 2: return l.hkl.h;
      case 3: return l.hkl.k;
      case 4: return l.hkl.l;
      default: return c.two_theta(l.hkl, *lambda).value_or(NAN);
    }
  });
}

py::array lines_array(const cell& c, double d_min, const std::string& centring, const py::object& space_group,
                      const py::object& wavelength) {
  std::optional<double> lambda;
  if (!wavelength.is_none()) lambda = wavelength_of(wavelength_like{wavelength});
  // By lambda = 2 d sin(theta), no line below d = lambda / 2 can be reached. For 1.54 Angstroms
  // that is 0.77, so d_min = 0.5 is raised to 0.77 and the rows without an angle are not
  // enumerated.
  const double limit = lambda ? std::max(d_min, *lambda / 2) : d_min;
  std::vector<line_row> rows;
  if (!space_group.is_none()) {
    // Called for its check alone: an unknown letter is reported as such, before list_group
    // compares it with the group.
    centring_of(centring);
    const latcalc::space_group g = list_group(space_group, centring);
    const auto lines = latcalc::powder_lines(c, limit, g, stop_on_a_signal);
    if (!lines) raise_list(c, g, lines.error());
    for (const auto& l : *lines) rows.push_back({l.d, l.multiplicity, l.hkl});
  } else {
    for (const auto& l : lined(c, limit, centring_of(centring))) rows.push_back({l.d, l.multiplicity, l.hkl});
  }
  return line_rows(c, rows, lambda);
}

py::array which_array(const cell& c, const py::object& values, const py::object& tolerance,
                      const py::object& wavelength, const py::object& space_group, const std::string& centring) {
  std::optional<double> lambda;
  if (!wavelength.is_none()) lambda = wavelength_of(wavelength_like{wavelength});
  // The tolerance has the unit of the values, degrees with a wavelength and Angstroms without,
  // hence two defaults.
  const double tol = tolerance.is_none() ? (lambda ? 0.05 : 0.01) : tolerance.cast<double>();
  const py::array_t<double> measured = py::array_t<double, py::array::forcecast>::ensure(values);
  if (!measured) throw py::type_error("values must be numbers");
  std::optional<latcalc::space_group> g;
  // The group's pointer is null where none is given, and the centring then selects the lines; with
  // a group, list_group has made sure that the two do not disagree.
  if (!space_group.is_none()) g = list_group(space_group, centring);
  const latcalc::centring lattice = centring_of(centring);
  std::vector<std::pair<double, latcalc::measured_line>> found;
  for (py::ssize_t i = 0; i < measured.size(); ++i) {
    const double v = measured.data()[i];
    const auto lines = latcalc::lines_at_measured(c, v, tol, lambda, g ? &*g : nullptr, lattice);
    // Singled out because the cause lies in the measured value and its tolerance and not in the
    // cell, so the message names the value.
    if (!lines && lines.error() == index_error::bad_resolution) {
      throw py::value_error("the window of " + std::string(py::str(py::float_(v))) +
                            " leaves the range of spacings or angles");
    }
    if (!lines && g) raise_list(c, *g, lines.error());
    if (!lines) raise(lines.error(), question::reflections);
    // Each line carries the value it was found for. A value may appear in several rows, or in none
    // where no line lies within the tolerance.
    for (const latcalc::measured_line& l : *lines) found.emplace_back(v, l);
  }
  std::vector<std::pair<const char*, const char*>> fields = {{"measured", "f8"}, {"d", "f8"}};
  if (lambda) fields.emplace_back("two_theta", "f8");
  for (const char* name : {"error", "multiplicity", "h", "k", "l"}) {
    fields.emplace_back(name, std::string_view(name) == "error" ? "f8" : "i8");
  }
  // two_theta takes place 2 when there is a wavelength and moves the later fields by one. `error`
  // is then field 3, and 3 - 1 = 2 selects it in the switch, as field 2 does without a wavelength.
  const std::size_t shift = lambda ? 1 : 0;
  return structured(fields, found.size(), [&](std::size_t r, std::size_t f) -> double {
    const auto& [v, m] = found[r];
    if (f == 0) return v;
    if (f == 1) return m.line.d;
    if (lambda && f == 2) return m.two_theta;
    switch (f - shift) {
      case 2: return m.error;
      case 3: return double(m.line.multiplicity);
      case 4: return m.line.hkl.h;
      case 5: return m.line.hkl.k;
      default: return m.line.hkl.l;
    }
  });
}

// --- What a microscope shows ---------------------------------------------------

latcalc::indices triple_arg(const py::handle& given, const char* name) {
  const py::array_t<std::int64_t> a = rows_of(given, name, 3);
  // rows_of also allows arrays of triples, so their extra axes are refused here, where just one
  // direction or plane makes sense.
  if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one triple");
  return triple_in_range(a, 0);
}

// A zone axis of three indices, or four of hexagonal axes.
latcalc::indices zone_arg(const cell& c, const py::handle& given) {
  const py::array_t<std::int64_t> a = integer_rows(given, "uvw");
  // Four numbers in one row are read as [u v t w]; any other shape goes to triple_arg, which
  // demands three and words the error.
  if (a.ndim() == 1 && a.size() == 4) {
    if (c.system() != latcalc::hexagonal) raise(index_error::not_hexagonal);
    const auto* d = a.data();
    // in_range takes three values, so the fourth one, at position 2, is tested in a second call
    // padded with zeros. Both tests must come before the casts to int32, which would cut larger
    // values down.
    if (!in_range({d[0], d[1], d[3]}) || !in_range({d[2], 0, 0})) raise(index_error::out_of_range);
    return checked(
        latcalc::direction_from_four({std::int32_t(d[0]), std::int32_t(d[1]), std::int32_t(d[2]), std::int32_t(d[3])}));
  }
  return triple_arg(given, "uvw");
}

py::array zone_pattern_array(const cell& c, const py::object& uvw, double voltage, const py::object& camera_length,
                             double d_min, const py::object& space_group, const py::object& structure,
                             const py::object& x_along, bool double_diffraction) {
  latcalc::zone_options o;
  // The voltage is checked by the library on the way to the wavelength, and a refusal is raised
  // here before anything else is read.
  o.wavelength = checked(latcalc::electron_wavelength(voltage));
  if (!camera_length.is_none()) o.camera_length = camera_length.cast<double>();
  if (!(o.camera_length >= 0 && std::isfinite(o.camera_length))) {
    throw py::value_error("camera_length must be a positive number of millimetres");
  }
  o.d_min = checked(latcalc::checked_resolution(d_min));
  if (!x_along.is_none()) o.x_along = triple_arg(x_along, "x_along");
  o.double_diffraction = double_diffraction;
  std::optional<latcalc::space_group> g;
  if (!space_group.is_none()) g = group_of(space_group);
  // Points into the Python object's own structure, with no copy; the argument keeps it alive for
  // the call. Null means that no structure was given.
  const latcalc::structure* st = structure.is_none() ? nullptr : &structure.cast<const latcalc::structure&>();
  const latcalc::indices axis = zone_arg(st != nullptr ? st->unit_cell() : c, uvw);
  const auto p = latcalc::zone_axis_pattern(c, axis, o, g ? &*g : nullptr, st);
  if (!p && p.error() == index_error::misfit) throw py::value_error(latcalc::describe_misfit(*g, c));
  if (!p && p.error() == index_error::parallel) throw py::value_error("x_along does not lie in the zone");
  if (!p) raise(p.error(), question::zone_angle);
  const auto& spots = p->spots;
  return structured({{"h", "i8"},
                     {"k", "i8"},
                     {"l", "i8"},
                     {"x", "f8"},
                     {"y", "f8"},
                     {"d", "f8"},
                     {"angle", "f8"},
                     {"intensity", "f8"},
                     {"forbidden", "?"}},
                    spots.size(), [&](std::size_t r, std::size_t f) -> double {
                      const latcalc::zone_spot& z = spots[r];
                      // In the order of the field list. Without a structure there is nothing to
                      // compute an intensity from, so it is NaN and not 0, which would look like
                      // an extinct spot. The flag becomes 1 or 0 here and a bool again in
                      // structured().
                      const double v[] = {double(z.hkl.h),
                                          double(z.hkl.k),
                                          double(z.hkl.l),
                                          z.x,
                                          z.y,
                                          z.d,
                                          z.angle,
                                          st != nullptr ? z.intensity : NAN,
                                          z.forbidden ? 1.0 : 0.0};
                      return v[f];
                    });
}

py::array index_spots_array(const cell& c, double d1, double d2, double angle, double tolerance_d,
                            double tolerance_angle, const py::object& space_group, int max_index,
                            const py::object& camera_constant, bool ratio) {
  latcalc::index_options o{tolerance_d, tolerance_angle, max_index, ratio, std::nullopt};
  // Left empty where it is not given, in which case d1 and d2 are spacings. The negated comparison
  // also refuses NaN.
  if (!camera_constant.is_none()) {
    o.camera_constant = camera_constant.cast<double>();
    if (!(*o.camera_constant > 0 && std::isfinite(*o.camera_constant))) {
      throw py::value_error("camera_constant must be positive");
    }
  }
  std::optional<latcalc::space_group> g;
  if (!space_group.is_none()) g = group_of(space_group);
  const auto found = latcalc::index_spots(c, d1, d2, angle, o, g ? &*g : nullptr);
  if (!found && found.error() == index_error::misfit) throw py::value_error(latcalc::describe_misfit(*g, c));
  if (!found && found.error() == index_error::out_of_range) throw py::value_error("max_index must be 1 to 64");
  // The misfit and the index limit have been dealt with above, so what is left concerns the
  // measured numbers and one message covers them.
  if (!found)
    throw py::value_error("d1 and d2 must be positive, the angle 0 to 180 degrees, the tolerances not negative");
  const auto& m = *found;
  return structured({{"h1", "i8"},
                     {"k1", "i8"},
                     {"l1", "i8"},
                     {"h2", "i8"},
                     {"k2", "i8"},
                     {"l2", "i8"},
                     {"u", "i8"},
                     {"v", "i8"},
                     {"w", "i8"},
                     {"d1", "f8"},
                     {"d2", "f8"},
                     {"angle", "f8"},
                     {"h3", "i8"},
                     {"k3", "i8"},
                     {"l3", "i8"},
                     {"d3", "f8"},
                     {"error", "f8"}},
                    m.size(), [&](std::size_t r, std::size_t f) -> double {
                      const latcalc::spot_match& x = m[r];
                      // Three indices each for the two spots and their zone, then the spacings and
                      // the angle, then the third spot: 17 values for the 17 fields above, in the
                      // same order.
                      const double v[] = {
                          double(x.g1.h), double(x.g1.k),   double(x.g1.l),   double(x.g2.h),   double(x.g2.k),
                          double(x.g2.l), double(x.zone.h), double(x.zone.k), double(x.zone.l), x.d1,
                          x.d2,           x.angle,          double(x.g3.h),   double(x.g3.k),   double(x.g3.l),
                          x.d3,           x.error};
                      return v[f];
                    });
}

py::array angle_table_array(const cell& c, int max_index, const py::object& space_group) {
  std::optional<latcalc::space_group> g;
  if (!space_group.is_none()) g = group_of(space_group);
  const auto rows = latcalc::angle_table(c, max_index, g ? &*g : nullptr);
  if (!rows && rows.error() == index_error::misfit) throw py::value_error(latcalc::describe_misfit(*g, c));
  if (!rows) throw py::value_error("max_index must be 1 to 12");
  const py::object numpy = py::module_::import("numpy");
  // Not made with structured(), whose columns are single numbers: three of the fields here hold a
  // triple each. A row is 3 * 3 * 8 + 8 = 80 bytes.
  py::list descr;
  for (const char* name : {"family1", "family2", "member2"})
    descr.append(py::make_tuple(name, "i8", py::make_tuple(3)));
  descr.append(py::make_tuple("angle", "f8"));
  py::array out = numpy.attr("zeros")(rows->size(), numpy.attr("dtype")(descr));
  // Indexing a structured array by a field name gives a view, so writing through these four arrays
  // fills `out` itself.
  py::array family1 = out["family1"];
  py::array family2 = out["family2"];
  py::array member2 = out["member2"];
  py::array angle = out["angle"];
  for (std::size_t r = 0; r < rows->size(); ++r) {
    const latcalc::family_angle& x = (*rows)[r];
    const latcalc::indices* t[3] = {&x.family1, &x.family2, &x.member2};
    py::array* a[3] = {&family1, &family2, &member2};
    for (int f = 0; f < 3; ++f) {
      // The view of a triple field has the shape (rows, 3), and the three integers of a row lie
      // next to each other, so a pointer to the row is enough.
      auto* v = static_cast<std::int64_t*>(a[f]->mutable_data(py::ssize_t(r)));
      v[0] = t[f]->h, v[1] = t[f]->k, v[2] = t[f]->l;
    }
    *static_cast<double*>(angle.mutable_data(py::ssize_t(r))) = x.angle;
  }
  return out;
}

py::array stereogram_array(const cell& c, int max_index, const py::object& view, const py::object& up,
                           bool directions) {
  std::optional<latcalc::indices> upward;
  if (!up.is_none()) upward = triple_arg(up, "up");
  const auto poles = latcalc::stereogram(c, max_index, triple_arg(view, "view"), upward, directions);
  // The errors of the projection are told apart by their cause: an upward direction along the
  // view, a zero view, and otherwise the index limit.
  if (!poles && poles.error() == index_error::parallel) throw py::value_error("up must not lie along the view");
  if (!poles && poles.error() == index_error::zero_axis) throw py::value_error("the view [0 0 0] is no direction");
  if (!poles) throw py::value_error("max_index must be 1 to 12");
  return structured({{"h", "i8"}, {"k", "i8"}, {"l", "i8"}, {"x", "f8"}, {"y", "f8"}}, poles->size(),
                    [&](std::size_t r, std::size_t f) -> double {
                      const latcalc::pole& q = (*poles)[r];
                      const double v[] = {double(q.hkl.h), double(q.hkl.k), double(q.hkl.l), q.x, q.y};
                      return v[f];
                    });
}

py::object index_rings_array(const cell& c, const py::object& values, double tolerance, const py::object& space_group,
                             const py::object& camera_constant, const py::object& standard) {
  const py::array_t<double> measured = py::array_t<double, py::array::forcecast>::ensure(values);
  if (!measured) throw py::type_error("values must be numbers");
  std::vector<double> v(measured.data(), measured.data() + measured.size());
  std::optional<latcalc::space_group> g;
  if (!space_group.is_none()) g = group_of(space_group);
  // Here the values are the radii of rings of a known crystal, and the result is a single float,
  // the camera constant. All other calls give an array.
  if (!standard.is_none() && py::cast<bool>(standard)) {
    const auto fit = latcalc::fit_camera_constant(c, v, g ? &*g : nullptr);
    if (!fit) throw py::value_error("the radii must be positive");
    return py::float_(fit->camera_constant);
  }
  if (!camera_constant.is_none()) {
    const double lambda_l = camera_constant.cast<double>();
    // From lambda L = R d: a constant of 25 Angstrom mm and a ring at 10 mm give 2.5 Angstroms.
    // The conversion happens before the lines are sought, so the tolerance is in Angstroms and the
    // `measured` column holds spacings.
    for (double& x : v) x = lambda_l / x;  // radii to spacings
  }
  // The same search as which(), without a wavelength and with the default centring, so a centred
  // lattice has to be given through its space group.
  return which_array(c, py::cast(v), py::float_(tolerance), py::none(), space_group, "P");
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
  // release() gives the reference up to the bare pointer, which then keeps the exception type
  // alive until the process ends. The three exception types are made first, ahead of the functions
  // that raise them.
  cell_error = py::exception<void>(m, "CellError", PyExc_ValueError).release().ptr();
  space_group_error = py::exception<void>(m, "SpaceGroupError", PyExc_ValueError).release().ptr();
  m.attr("SpaceGroupError").attr("__doc__") =
      "A space-group name or Hall symbol that names no tabulated setting; a ValueError.";
  m.attr("CellError").attr("__doc__") = "Cell parameters that describe no cell; a ValueError.";
  structure_error = py::exception<void>(m, "StructureError", PyExc_ValueError).release().ptr();
  m.attr("StructureError").attr("__doc__") =
      "A structure that cannot be made, or a CIF that cannot be read (the file, line and item named); a ValueError.";

  m.def(
      "wavelength",
      [](const std::string& line) {
        const auto lambda = latcalc::wavelength(line);
        if (!lambda) raise(lambda.error());
        return *lambda;
      },
      py::arg("line"), "The wavelength of a named X-ray line, Angstroms: 'CuKa1' or 'MoKa1'.");
  m.def(
      "xray_wavelength",
      [](number kev) {
        return wavelength_or_raise(latcalc::xray_wavelength(kev.value), "kiloelectronvolts", kev.value);
      },
      py::arg("kiloelectronvolts"), "The wavelength of X-rays of an energy in keV, Angstroms: hc / E.");
  m.def(
      "electron_wavelength",
      [](number kilovolts) {
        return wavelength_or_raise(latcalc::electron_wavelength(kilovolts.value), "kilovolts", kilovolts.value);
      },
      py::arg("kilovolts"),
      "The wavelength of electrons accelerated through a voltage in kV, Angstroms, relativistic.");
  // Zones and notations: one row, giving a tuple, or arrays of rows.
  const auto pair = [](const triples_like& x, const char* x_name, const triples_like& y, const char* y_name) {
    // Joins two arguments into rows of six numbers, so that `converted` can treat a question on
    // two triples like a conversion of one row. Shapes (5, 3) and (3,) are broadcast to (5, 3)
    // each and joined to (5, 6).
    const py::module_ np = py::module_::import("numpy");
    // Each argument is checked by itself under its own name before they are joined; afterwards an
    // error could no longer say which of the two had the wrong shape.
    const py::array first = rows_of(x.object, x_name, 3);  // the first argument checked first
    const py::array second = rows_of(y.object, y_name, 3);
    return np.attr("concatenate")(np.attr("broadcast_arrays")(first, second), py::arg("axis") = -1);
  };
  m.def(
      "zone_axis",
      [pair](const triples_like& p, const triples_like& q) {
        return converted<6, 3>(pair(p, "p", q, "q"), "p and q", [](const std::array<std::int64_t, 6>& x) -> rows<3> {
          // The first three numbers of a row are p and the last three q. They are narrowed by
          // triple_of and handed on without a range test here; an error from the library is raised
          // by `converted`, with the six numbers shown.
          const auto n = latcalc::zone_axis(triple_of({x[0], x[1], x[2]}), triple_of({x[3], x[4], x[5]}));
          if (!n) return n.error();
          return row_of(*n);
        });
      },
      py::arg("p"), py::arg("q"),
      "The zone axis [u v w] of the planes p and q: p x q over the greatest common divisor of its indices.");
  m.def(
      "zone_plane",
      [pair](const triples_like& u, const triples_like& v) {
        return converted<6, 3>(pair(u, "u", v, "v"), "u and v", [](const std::array<std::int64_t, 6>& x) -> rows<3> {
          const auto n = latcalc::zone_plane(triple_of({x[0], x[1], x[2]}), triple_of({x[3], x[4], x[5]}));
          if (!n) return n.error();
          return row_of(*n);
        });
      },
      py::arg("u"), py::arg("v"), "The plane (h k l) of the zone axes u and v: u x v over its common divisor.");
  m.def(
      "in_zone",
      [pair](const triples_like& hkl, const triples_like& uvw) -> py::object {
        const py::object both = pair(hkl, "hkl", uvw, "uvw");
        const py::object answers =
            converted<6, 1>(both, "hkl and uvw", [](const std::array<std::int64_t, 6>& x) -> rows<1> {
              // The library's in_zone gives a plain yes or no, so the range has to be tested here.
              // The answer is wrapped as a row of one integer to fit `converted`.
              if (!in_range({x[0], x[1], x[2]}) || !in_range({x[3], x[4], x[5]})) return index_error::out_of_range;
              return std::array<std::int64_t, 1>{
                  latcalc::in_zone(triple_of({x[0], x[1], x[2]}), triple_of({x[3], x[4], x[5]})) ? 1 : 0};
            });
        // One pair gives a tuple of one integer, which becomes a Python bool. An array has a last
        // axis of length 1, which [..., 0] removes before the integers become bools.
        if (py::isinstance<py::tuple>(answers))
          return py::bool_(answers.cast<py::tuple>()[0].cast<std::int64_t>() != 0);
        return answers[py::make_tuple(py::ellipsis(), 0)].attr("astype")("bool");
      },
      py::arg("hkl"), py::arg("uvw"),
      "The Weiss zone law: whether the plane hkl lies in the zone uvw, hu + kv + lw = 0.");
  def_conversion<3, 4>(m, "plane_to_four", "hkl", &latcalc::plane_to_four,
                       "The four indices (h k i l) of a hexagonal plane (h k l): i = -(h + k).");
  def_conversion<4, 3>(m, "plane_from_four", "hkil", &latcalc::plane_from_four,
                       "The three indices (h k l) of a hexagonal plane (h k i l); ValueError unless i = -(h + k).");
  def_conversion<3, 4>(
      m, "direction_to_four", "uvw", &latcalc::direction_to_four,
      "The four indices [u v t w] of a hexagonal direction [U V W]: [(2U - V)/3, (2V - U)/3, -(U + V)/3, W],\n"
      "scaled to the smallest integers.");
  def_conversion<4, 3>(
      m, "direction_from_four", "uvtw", &latcalc::direction_from_four,
      "The three indices [u - t, v - t, w] of a hexagonal direction [u v t w]; ValueError unless t = -(u + v).",
      question::zone_angle);
  def_conversion<3, 3>(m, "plane_to_hexagonal", "hkl", &latcalc::plane_to_hexagonal,
                       "A rhombohedral plane in hexagonal axes, obverse: (h - k, k - l, h + k + l).");
  def_conversion<3, 3>(m, "plane_to_rhombohedral", "HKL", &latcalc::plane_to_rhombohedral,
                       "A plane in hexagonal axes, obverse, in rhombohedral axes; ValueError unless -H + K + L = 3n.");
  def_conversion<3, 3>(
      m, "direction_to_hexagonal", "uvw", &latcalc::direction_to_hexagonal,
      "A rhombohedral direction in hexagonal axes, obverse: [2u - v - w, u + v - 2w, u + v + w] / 3, scaled to\n"
      "the smallest integers.");
  def_conversion<3, 3>(m, "direction_to_rhombohedral", "UVW", &latcalc::direction_to_rhombohedral,
                       "A direction in hexagonal axes, obverse, in rhombohedral axes: [U + W, V - U + W, W - V].");
  using self = cell_ref;
  using latcalc::space_group;
  // Questions on reflections go through per_triple or `converted`, so they accept the same
  // integers as the cell's methods and refuse an index out of range by raising, without a NaN
  // option.
  py::class_<space_group>(
      m, "SpaceGroup",
      "A space group in one tabulated setting of International Tables (gemmi's tables), by\n"
      "number ('227', '227:2' for a setting) or by short or full Hermann-Mauguin symbol ('Fd-3m',\n"
      "'F d -3 m :2', 'P63/mmc', 'P 1 21/c 1', 'P21/n', 'R-3c:R'); SpaceGroup.from_hall takes Hall\n"
      "symbols. Reflection questions take one triple, giving a scalar, or an array of shape (..., 3),\n"
      "giving an array of shape (...). SpaceGroupError for a name of no setting.")
      .def(py::init([](const py::object& name_or_number) { return group_of(name_or_number); }),
           py::arg("name_or_number"))
      .def_static(
          "from_hall", [](const text_arg& hall) { return group_or_raise(space_group::from_hall(hall.value)); },
          py::arg("hall"),
          "The setting of a Hall symbol: Hall 'P 2' is P 1 1 2, where the Hermann-Mauguin 'P2' is P 1 2 1.")
      .def_static("every_setting", &space_group::every_setting, "Every tabulated setting, in the order of the Tables.")
      .def_property_readonly("number", &space_group::number)
      .def_property_readonly("hm", &space_group::hm, "The Hermann-Mauguin symbol and setting: 'F d -3 m:1'.")
      .def_property_readonly("short_name", &space_group::short_name, "'Fd-3m', 'P21/c'.")
      .def_property_readonly("hall", &space_group::hall)
      .def_property_readonly("crystal_system", &space_group::crystal_system)
      .def_property_readonly("point_group", &space_group::point_group)
      .def_property_readonly("laue_class", &space_group::laue_class)
      .def_property_readonly("centring", [](const space_group& g) { return std::string(1, g.centring()); })
      .def_property_readonly("is_centrosymmetric", &space_group::is_centrosymmetric)
      .def_property_readonly("order", &space_group::order)
      .def_property_readonly(
          "operations",
          [](const space_group& g) {
            std::vector<std::string> ops;
            for (const latcalc::symmetry_operation& op : g.operations()) ops.push_back(op.triplet());
            return ops;
          },
          "Every operation as x,y,z triplets, the centring translations included.")
      .def(
          "is_absent",
          [](const space_group& g, const triples_like& hkl) {
            return per_triple<bool>(hkl.object, [&](const indices& t) { return g.is_absent(t); });
          },
          py::arg("hkl"), "Whether the group forbids (h k l): an operation (R, t) with hR = h and h.t not an integer.")
      .def(
          "is_centric",
          [](const space_group& g, const triples_like& hkl) {
            return per_triple<bool>(hkl.object, [&](const indices& t) { return g.is_centric(t); });
          },
          py::arg("hkl"), "Whether an operation takes (h k l) to (-h -k -l).")
      .def(
          "epsilon",
          [](const space_group& g, const triples_like& hkl) {
            return per_triple<std::int64_t>(hkl.object, [&](const indices& t) { return g.epsilon(t); });
          },
          py::arg("hkl"), "The rotations of the point group that leave (h k l) as it is (cctbx's epsilon).")
      .def(
          "multiplicity",
          [](const space_group& g, const triples_like& hkl, flag_arg friedel) {
            return per_triple<std::int64_t>(hkl.object,
                                            [&](const indices& t) { return g.multiplicity(t, friedel.value); });
          },
          py::arg("hkl"), py::arg("friedel") = flag_arg{true},
          "The reflections equivalent to (h k l), itself included: by the point group, and by Friedel's law\n"
          "too where friedel (the Laue class).")
      .def(
          "equivalents",
          [](const space_group& g, const triples_like& hkl, flag_arg friedel) -> py::object {
            const py::array_t<std::int64_t> a = rows_of(hkl.object, "hkl", 3);
            py::list all;
            for (std::size_t r = 0; r < std::size_t(a.size()) / 3; ++r) {
              all.append(triples_array(g.equivalents(triple_in_range(a, r), friedel.value)));
            }
            // A single triple gives the array itself and not a list of one. The lists for several
            // triples can have different lengths, as the orbits do, which is why they are not
            // stacked into one array.
            if (a.ndim() == 1) return all[0];
            return py::object(std::move(all));
          },
          py::arg("hkl"), py::arg("friedel") = flag_arg{true},
          "The reflections equivalent to (h k l), itself first, as an (M, 3) int32 array; for an array of\n"
          "triples, a list of them in the array's order.")
      .def(
          "to_asymmetric_unit",
          [](const space_group& g, const triples_like& hkl) {
            return converted<3, 3>(hkl.object, "hkl", [&](const std::array<std::int64_t, 3>& x) -> rows<3> {
              if (!in_range(x)) return index_error::out_of_range;
              return as_row(g.to_asymmetric_unit(triple_of(x)));
            });
          },
          py::arg("hkl"),
          "The member of the Laue class's orbit of (h k l) in the asymmetric unit (cctbx's and CCP4's).")
      .def("__repr__", [](const space_group& g) { return "SpaceGroup('" + g.hm() + "')"; })
      .def("__str__", &space_group::hm)
      .def("__eq__",
           [](const space_group& g, const py::object& other) -> py::object {
             // NotImplemented lets Python try the other operand and then fall back to identity, so
             // comparing with a number or a str gives False and not an error.
             if (!py::isinstance<space_group>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(g == other.cast<space_group>());
           })
      .def("__hash__",
           [](const space_group& g) {
             // As == compares: by the operations.
             std::vector<std::string> ops;
             for (const latcalc::symmetry_operation& op : g.operations()) ops.push_back(op.triplet());
             // Sorted, because equal groups may list their operations in different orders and
             // equal objects must have equal hashes.
             std::sort(ops.begin(), ops.end());
             return py::hash(py::tuple(py::cast(ops)));
           })
      .def("__reduce__", [](const py::object& g) {
        // Pickles the symbol with its setting and rebuilds the object through the constructor, so
        // no operations are stored.
        return py::make_tuple(g.attr("__class__"), py::make_tuple(g.cast<space_group>().hm()));
      });

  py::class_<cell> cell_class(
      m, "Cell",
      "A unit cell, validated once: Cell(a, b, c, alpha, beta, gamma), or one factory for each\n"
      "crystal system from the parameters that the system leaves free.");
  cell_class
      .def(py::init([](number a, number b, number c, number alpha, number beta, number gamma,
                       const std::optional<text_arg>& system) {
             // The plain numbers go to cell_of, which finds or checks the system. A cell of known
             // system can use its factory below, which skips the search and takes just the free
             // parameters.
             return cell_of({a.value, b.value, c.value, alpha.value, beta.value, gamma.value},
                            system ? std::optional<std::string>(system->value) : std::nullopt);
           }),
           py::arg("a"), py::arg("b"), py::arg("c"), py::arg("alpha"), py::arg("beta"), py::arg("gamma"),
           py::arg("system") = py::none(),
           "A cell of edges a, b, c (Angstroms) and angles alpha, beta, gamma (degrees), of the crystal system\n"
           "named, whose conditions the parameters must meet, or else of the most symmetric system whose\n"
           "conditions they meet exactly.")
      .def(py::init([](const py::object& unit_cell) { return cell_like(unit_cell); }), py::arg("unit_cell"),
           "The cell of a gemmi.UnitCell, or of anything with a, b, c, alpha, beta and gamma, of the most\n"
           "symmetric system whose conditions its parameters meet exactly.")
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
          "two_theta",
          [](self c, const triples_like& hkl, const wavelength_like& wavelength, const py::str& errors,
             const out_like& out, count_arg workers) {
            // Bound by hand and not with def_question, because it takes a wavelength besides the
            // triples. The wavelength is resolved once, before the work on the triples starts.
            return ask(built(c), question::two_theta, hkl.object, nullptr, errors, out.object, workers.value,
                       wavelength_of(wavelength));
          },
          py::arg("hkl"), py::arg("wavelength"), py::kw_only(), py::arg("errors") = "raise",
          py::arg("out") = out_like{py::none()}, py::arg("workers") = count_arg{1},
          "The Bragg angle 2 theta of the planes (h k l), in degrees, from lambda = 2 d sin(theta), for a\n"
          "wavelength in Angstroms or a named line ('CuKa1', 'MoKa1'). ValueError (or NaN, with\n"
          "errors='nan') where the wavelength cannot reach the planes, lambda > 2d.")
      .def(
          "reciprocal", [](self c) { return checked(built(c).reciprocal()); },
          "The cell of the reciprocal lattice: a*, b*, c* in inverse Angstroms, angles in degrees; the\n"
          "reciprocal of a hexagonal cell (gamma* = 60 degrees) is triclinic.")
      .def_property_readonly(
          "metric_tensor", [](self c) { return array_of(checked(built(c).metric_tensor())); },
          "The direct metric tensor G, 3x3: a.a, a.b, a.c in its first row, square Angstroms.")
      .def_property_readonly(
          "reciprocal_metric_tensor", [](self c) { return array_of(checked(built(c).reciprocal_metric_tensor())); },
          "The reciprocal metric tensor G* = G^-1, 3x3, inverse square Angstroms.")
      .def(
          "to_hexagonal", [](self c) { return checked(built(c).to_hexagonal()); },
          "The hexagonal cell of a rhombohedral one, obverse setting: a_H = 2 a sin(alpha / 2),\n"
          "c_H = a sqrt(3 (1 + 2 cos alpha)).")
      .def(
          "reflections",
          [](self c, number d_min, const text_arg& centring, flag_arg merge_friedel, const py::object& space_group,
             const py::object& merge) {
            const cell& x = built(c);
            // Checked with a space group as well, so that a misspelt letter is reported the same
            // way in both cases.
            const latcalc::centring lattice = centring_of(centring.value);
            const latcalc::merge how = merge_of(merge, merge_friedel.value, !space_group.is_none());
            // Without a group the cell enumerates by lattice centring alone, and merging can be by
            // Friedel pairs or not at all, because merge_of has refused 'laue'. With a group the
            // library's own enumeration applies its absences and all three modes.
            if (space_group.is_none()) {
              std::vector<indices> hkl;
              const index_error e = x.for_each_reflection(
                  d_min.value, lattice, how == latcalc::merge::friedel,
                  [&](const latcalc::reflection& r) { hkl.push_back(r.hkl); }, stop_on_a_signal);
              if (e != index_error::none) raise(e, question::reflections);
              return triples_array(hkl);
            }
            const latcalc::space_group g = list_group(space_group, centring.value);
            std::vector<indices> hkl;
            const index_error e = latcalc::for_each_reflection(
                x, d_min.value, g, how, [&](const latcalc::reflection& r) { hkl.push_back(r.hkl); }, stop_on_a_signal);
            if (e != index_error::none) raise_list(x, g, e);
            return triples_array(hkl);
          },
          py::arg("d_min"), py::arg("centring") = text_arg{"P"}, py::arg("merge_friedel") = flag_arg{false},
          py::kw_only(), py::arg("space_group") = py::none(), py::arg("merge") = py::none(),
          "Every (h k l) with d >= d_min that the lattice centring allows ('P', 'A', 'B', 'C', 'I', 'F', or\n"
          "'R' in hexagonal axes, obverse), as an (N, 3) int32 array in decreasing d; one of each Friedel\n"
          "pair with merge_friedel. ValueError beyond 20000000 reflections.\n\n"
          "With a space group (a SpaceGroup, number or symbol), those the whole group allows; merge='friedel'\n"
          "keeps one of each Friedel pair, merge='laue' one of each orbit of the Laue class, the one in its\n"
          "asymmetric unit. ValueError where the group does not fit the cell.")
      .def(
          "powder_lines",
          [](self c, number d_min, const text_arg& centring, const py::object& space_group, flag_arg as_array,
             const py::object& wavelength) -> py::object {
            // A wavelength implies the structured form, since the tuples have no place for an
            // angle.
            if (as_array.value || !wavelength.is_none()) {
              return lines_array(built(c), d_min.value, centring.value, space_group, wavelength);
            }
            py::list out;
            if (!space_group.is_none()) {
              const cell& x = built(c);
              centring_of(centring.value);
              const latcalc::space_group g = list_group(space_group, centring.value);
              const auto lines = latcalc::powder_lines(x, d_min.value, g, stop_on_a_signal);
              if (!lines) raise_list(x, g, lines.error());
              // Begins after the enumeration, so the collector is off just while the tuples are
              // built, and comes back on when this scope ends, by return or by exception.
              const collector_paused paused;
              for (const latcalc::crystal_line& l : *lines) {
                py::list forms;
                for (const latcalc::powder_form& f : l.forms) {
                  forms.append(py::make_tuple(py::make_tuple(f.hkl.h, f.hkl.k, f.hkl.l), f.multiplicity));
                }
                out.append(py::make_tuple(l.d, l.multiplicity, py::make_tuple(l.hkl.h, l.hkl.k, l.hkl.l), forms));
              }
              return out;
            }
            const auto lines = lined(built(c), d_min.value, centring_of(centring.value));
            const collector_paused paused;
            // A list made with a length has empty slots until each is set. All of them are filled
            // in the loop below before the list is handed to Python.
            py::list made(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
              const latcalc::powder_line& l = lines[i];
              // PyTuple_Pack takes references of its own to the three numbers, so the temporaries
              // may go at the end of the statement.
              PyObject* hkl =
                  PyTuple_Pack(3, py::int_(l.hkl.h).ptr(), py::int_(l.hkl.k).ptr(), py::int_(l.hkl.l).ptr());
              if (hkl == nullptr) throw py::error_already_set();
              const py::object line = py::reinterpret_steal<py::object>(hkl);
              // PyList_SET_ITEM steals the reference that release() gives up, so the counts
              // balance without an extra increment. It suits a fresh list alone, as it does not
              // release what a slot held before.
              PyList_SET_ITEM(made.ptr(), py::ssize_t(i), py::make_tuple(l.d, l.multiplicity, line).release().ptr());
            }
            return made;
          },
          py::arg("d_min"), py::arg("centring") = text_arg{"P"}, py::kw_only(), py::arg("space_group") = py::none(),
          py::arg("structured") = flag_arg{false}, py::arg("wavelength") = py::none(),
          "The lines of a powder pattern down to d_min: (d, multiplicity, (h, k, l)) in decreasing d, the\n"
          "reflections of one spacing (to 1e-9 relative) together, named by the one of largest indices.\n\n"
          "With a space group, the lines of a crystal of it, absences left out: (d, multiplicity, (h, k, l),\n"
          "forms), forms a list of ((h, k, l), multiplicity), one for each form {hkl} of the Laue class in\n"
          "the line, named by its member with the most indices not negative, then the largest; (h, k, l)\n"
          "is the first form's.\n\n"
          "With structured=True, or a wavelength (Angstroms or a line's name), a NumPy structured array of\n"
          "d, multiplicity, h, k and l, and two_theta where a wavelength is given.")
      .def(
          "which",
          [](self c, const py::object& values, const py::object& tolerance, const py::object& wavelength,
             const py::object& space_group, const text_arg& centring) {
            return which_array(built(c), values, tolerance, wavelength, space_group, centring.value);
          },
          py::arg("values"), py::arg("tolerance") = py::none(), py::kw_only(), py::arg("wavelength") = py::none(),
          py::arg("space_group") = py::none(), py::arg("centring") = text_arg{"P"},
          "The lines at measured spacings d (Angstroms), or at measured 2 theta (degrees) where a wavelength\n"
          "is given, within tolerance (0.01 Angstroms, or 0.05 degrees): a structured array of measured, d,\n"
          "two_theta (with a wavelength), error (the line's less the measured value), multiplicity, h, k\n"
          "and l, the lines of each value nearest first; with a space group, its lines alone.")
      .def(
          "zone_pattern",
          [](self c, const py::object& uvw, double voltage, const py::object& camera_length, double d_min,
             const py::object& space_group, const py::object& structure, const py::object& x_along,
             bool double_diffraction) {
            return zone_pattern_array(built(c), uvw, voltage, camera_length, d_min, space_group, structure, x_along,
                                      double_diffraction);
          },
          py::arg("uvw"), py::kw_only(), py::arg("voltage") = 200.0, py::arg("camera_length") = py::none(),
          py::arg("d_min") = 0.5, py::arg("space_group") = py::none(), py::arg("structure") = py::none(),
          py::arg("x_along") = py::none(), py::arg("double_diffraction") = false,
          "The spots of the zone-axis pattern [uvw] (three indices, or four of hexagonal axes) for electrons\n"
          "of `voltage` kV, d >= d_min: a structured array of h, k, l, x, y (millimetres for a camera length\n"
          "in mm, R = lambda L / d; else inverse Angstroms), d, angle (from x, degrees anticlockwise, seen\n"
          "down the axis toward the source), intensity (|F|^2 for electrons of a structure, else NaN) and\n"
          "forbidden (a spot the group forbids that double diffraction reaches, with double_diffraction).\n"
          "x lies along x_along, by default the shortest allowed reflection.")
      .def(
          "zone_trace",
          [](self c, const py::object& uvw, const py::object& view, const py::object& up, int points) {
            std::optional<latcalc::indices> upward;
            if (!up.is_none()) upward = triple_arg(up, "up");
            const auto trace =
                latcalc::zone_trace(built(c), triple_arg(uvw, "uvw"), triple_arg(view, "view"), upward, points);
            // The errors are told apart as for the stereogram; what is left after these two can
            // only concern a zero direction in the zone or the view.
            if (!trace && trace.error() == index_error::parallel)
              throw py::value_error("up must not lie along the view");
            if (!trace && trace.error() == index_error::out_of_range) throw py::value_error("points must be 2 or more");
            if (!trace) throw py::value_error("the zone and the view must be directions, not [0 0 0]");
            py::array_t<double> out({py::ssize_t(trace->size()), py::ssize_t(2)});
            double* o = out.mutable_data();
            for (const auto& p : *trace) *o++ = p[0], *o++ = p[1];
            return out;
          },
          py::arg("uvw"), py::kw_only(), py::arg("view") = py::make_tuple(0, 0, 1), py::arg("up") = py::none(),
          py::arg("points") = 181,
          "The trace of the zone [uvw] on stereogram()'s projection: the great circle of the poles of its\n"
          "planes, its upper half, as an (points, 2) array of x, y in order.")
      .def(
          "folz_radius",
          [](self c, const py::object& uvw, double voltage, const py::object& camera_length,
             const py::object& space_group) {
            const double lambda = checked(latcalc::electron_wavelength(voltage));
            // 0 stands for "no camera length" and leaves the radius in inverse Angstroms.
            const double length = camera_length.is_none() ? 0.0 : camera_length.cast<double>();
            std::optional<latcalc::space_group> g;
            if (!space_group.is_none()) g = group_of(space_group);
            return checked(latcalc::folz_radius(built(c), zone_arg(built(c), uvw), lambda, length, g ? &*g : nullptr));
          },
          py::arg("uvw"), py::kw_only(), py::arg("voltage") = 200.0, py::arg("camera_length") = py::none(),
          py::arg("space_group") = py::none(),
          "The radius of the first-order Laue zone's ring of the zone [uvw], sqrt(2 H / lambda - H^2) for\n"
          "the first layer H = n / |[uvw]| that holds a reflection the group allows: millimetres for a\n"
          "camera length in mm, else inverse Angstroms.")
      .def(
          "index_spots",
          [](self c, double d1, double d2, double angle, double tolerance_d, double tolerance_angle,
             const py::object& space_group, int max_index, const py::object& camera_constant, bool ratio) {
            return index_spots_array(built(c), d1, d2, angle, tolerance_d, tolerance_angle, space_group, max_index,
                                     camera_constant, ratio);
          },
          py::arg("d1"), py::arg("d2"), py::arg("angle"), py::kw_only(), py::arg("tolerance_d") = 0.02,
          py::arg("tolerance_angle") = 1.0, py::arg("space_group") = py::none(), py::arg("max_index") = 10,
          py::arg("camera_constant") = py::none(), py::arg("ratio") = false,
          "The pairs of planes that index two spots: their spacings d1, d2 (Angstroms; with camera_constant,\n"
          "in Angstrom mm, the spots' distances R1, R2 in mm; with ratio=True, R1 and R2 in any one unit)\n"
          "and the angle between them, within tolerance_d (relative) and tolerance_angle (degrees), the\n"
          "indices up to max_index: a structured array of h1, k1, l1, h2, k2, l2, u, v, w (the zone axis),\n"
          "d1, d2, angle, h3, k3, l3 and d3 (the third spot g1 + g2) and error, best first, one pair of\n"
          "each orbit of the space group's Laue class.")
      .def(
          "angle_table",
          [](self c, int max_index, const py::object& space_group) {
            return angle_table_array(built(c), max_index, space_group);
          },
          py::arg("max_index") = 2, py::kw_only(), py::arg("space_group") = py::none(),
          "The angles between one member of each family of planes {hkl} (indices up to max_index, their\n"
          "gcd 1) and every member of each family, as textbooks print them: a structured array of family1\n"
          "and family2 (the forms' names), member2 (the member at that angle) and angle, one row for each\n"
          "distinct angle but 0 and 180; families by the space group's Laue class, or the lattice's.")
      .def(
          "index_rings",
          [](self c, const py::object& values, double tolerance, const py::object& space_group,
             const py::object& camera_constant, bool fit) {
            // The flag is passed as a Python bool to fit the parameter of index_rings_array, which
            // also allows None there.
            return index_rings_array(built(c), values, tolerance, space_group, camera_constant, py::bool_(fit));
          },
          py::arg("values"), py::kw_only(), py::arg("tolerance") = 0.01, py::arg("space_group") = py::none(),
          py::arg("camera_constant") = py::none(), py::arg("fit_camera_constant") = false,
          "The lines at each ring: its d (or, with camera_constant in Angstrom mm, its radius R in mm,\n"
          "d = lambda L / R) within tolerance Angstroms, as which() gives them. With\n"
          "fit_camera_constant=True, the values are the radii of rings of this known crystal, and the\n"
          "camera constant lambda L that fits them best, least squares, is returned.")
      .def(
          "stereogram",
          [](self c, int max_index, const py::object& view, const py::object& up, bool directions) {
            return stereogram_array(built(c), max_index, view, up, directions);
          },
          py::arg("max_index") = 2, py::kw_only(), py::arg("view") = py::make_tuple(0, 0, 1),
          py::arg("up") = py::none(), py::arg("directions") = false,
          "The stereographic projection of the poles of planes (or directions) with indices up to\n"
          "max_index, their gcd 1, seen along the direction `view` with `up` upward: a structured array\n"
          "of h, k, l, x and y on the unit primitive circle, upper hemisphere; a pole at theta from the view\n"
          "lies at radius tan(theta / 2).")
      .def("__repr__", [](self c) { return repr(built(c)); })
      .def(
          "__eq__",
          [](self c, const py::object& other) -> py::object {
            if (!py::isinstance<cell>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            const cell& x = built(c);
            const cell& y = built(other.cast<cell_ref>());
            const six p = parameters(x);
            const six q = parameters(y);
            // Exact equality of all six parameters and of the system. A cubic cell and a triclinic
            // one of the same numbers are therefore different, in keeping with the hash, which is
            // taken over the same seven values.
            return py::bool_(x.system() == y.system() && p.a == q.a && p.b == q.b && p.c == q.c && p.alpha == q.alpha &&
                             p.beta == q.beta && p.gamma == q.gamma);
          },
          py::is_operator())
      .def("__hash__", [](self c) { return py::hash(state(built(c))); })
      .def("__reduce__",
           [](const py::object& c) { return py::make_tuple(c.attr("__class__"), state(built(c.cast<cell_ref>()))); });

  py::class_<latcalc::structure>(
      m, "Structure",
      "A crystal structure: a cell, a space group and the atoms of its asymmetric unit.\n\n"
      "Structure(cell, space_group, atoms): cell a Cell or a gemmi.UnitCell, space_group a SpaceGroup,\n"
      "number or symbol, atoms a sequence of (type, (x, y, z), occupancy, B), occupancy (1) and B (0,\n"
      "square Angstroms) optional, a label first where wanted; or Structure.from_cif(path).")
      .def(py::init([](const py::object& c, const py::object& group, const py::iterable& atoms) {
             std::vector<latcalc::atom_site> sites;
             // sites.size() is the number of atoms read so far, hence the index of this one, which
             // site_of uses in its messages and for a default label.
             for (const py::handle a : atoms) sites.push_back(site_of(a, sites.size()));
             // The cell and the group are accepted in any of the forms that cell_like and group_of
             // know. `make` receives the sites by move, since they are not needed here again.
             return structure_or_raise(latcalc::structure::make(cell_like(c), group_of(group), std::move(sites)));
           }),
           py::arg("cell"), py::arg("space_group"), py::arg("atoms"))
      .def_static(
          "from_cif",
          [](const py::object& path) {
            // os.fspath accepts a str or a pathlib.Path and raises a TypeError for objects that
            // are no path.
            const std::string name = py::str(py::module_::import("os").attr("fspath")(path));
            std::error_code error;
            // The form with an error code does not throw: for a missing file it answers false, and
            // fopen below then sets the errno that gets reported.
            const bool directory = std::filesystem::is_directory(name, error);
            // Opening a directory for reading can succeed on some systems and fail only on the
            // first read, so errno is set by hand to get Python's IsADirectoryError.
            if (directory) errno = EISDIR;
            std::FILE* f = directory ? nullptr : std::fopen(name.c_str(), "rb");
            if (f == nullptr) {
              // Builds the exception from errno, so Python picks the fitting subclass, such as
              // FileNotFoundError or PermissionError, and adds the file's name.
              PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
              throw py::error_already_set();
            }
            (void)std::fclose(f);
            // The file was opened above just to find out whether it can be, so that such failures
            // are an OSError. The library reads it by name on its own, and what it cannot
            // understand becomes a StructureError.
            return structure_or_raise(latcalc::structure::from_cif(name));
          },
          py::arg("path"),
          "The structure of the first data block of a small-molecule CIF with a cell and atoms; the space\n"
          "group from its operations, Hall symbol, Hermann-Mauguin symbol or number, in that order.\n"
          "StructureError names the file, line and item that cannot be read; OSError where the file\n"
          "cannot be opened.")
      .def_static(
          "from_cif_text",
          [](const std::string& text, const std::string& name) {
            return structure_or_raise(latcalc::structure::from_cif_text(text, name));
          },
          py::arg("text"), py::arg("name") = "<text>", "The same from the text of a CIF.")
      .def_property_readonly("cell", [](const latcalc::structure& st) { return cell(st.unit_cell()); })
      .def_property_readonly("space_group",
                             [](const latcalc::structure& st) { return latcalc::space_group(st.group()); })
      .def_property_readonly(
          "sites",
          [](const latcalc::structure& st) {
            py::list out;
            for (const latcalc::atom_site& x : st.sites()) {
              out.append(
                  py::make_tuple(x.label, x.type, py::make_tuple(x.xyz[0], x.xyz[1], x.xyz[2]), x.occupancy, x.b_iso));
            }
            return out;
          },
          "The atoms of the asymmetric unit: (label, type, (x, y, z), occupancy, B).")
      .def_property_readonly(
          "atoms",
          [](const latcalc::structure& st) {
            const auto& atoms = st.atoms();
            return structured({{"site", "i8"}, {"x", "f8"}, {"y", "f8"}, {"z", "f8"}}, atoms.size(),
                              [&](std::size_t r, std::size_t f) -> double {
                                // Field 0 is the site and fields 1 to 3 are x, y and z, so the
                                // coordinate is at f - 1.
                                return f == 0 ? double(atoms[r].site) : atoms[r].xyz[f - 1];
                              });
          },
          "Every atom of the cell: a structured array of its site (an index into sites) and x, y, z in [0, 1).")
      .def_property_readonly("formula", &latcalc::structure::formula, "The formula unit in Hill's order: 'O2 Si'.")
      .def_property_readonly("z", &latcalc::structure::z, "Formula units in the cell.")
      .def_property_readonly("density", &latcalc::structure::density, "Grams per cubic centimetre.")
      .def_property_readonly(
          "volume", [](const latcalc::structure& st) { return volume(st.unit_cell()); }, "Cubic Angstroms.")
      .def_property_readonly("notes", &latcalc::structure::notes, "What was read in place of what was asked.")
      .def(
          "structure_factors",
          [](const latcalc::structure& st, const py::object& hkl, const std::string& radiation, count_arg workers) {
            const latcalc::radiation r = radiation_of(radiation);
            const py::array_t<std::int64_t> a = rows_of(hkl, "hkl", 3);
            std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim() - 1);
            const std::size_t rows = std::size_t(a.size()) / 3;
            std::vector<indices> t(rows);
            // Every triple is checked and copied into C++ memory first, while the lock is held,
            // because a refusal raises a Python exception.
            for (std::size_t i = 0; i < rows; ++i) t[i] = triple_in_range(a, i);
            py::array_t<std::complex<double>> out(shape);
            std::span<std::complex<double>> o(out.mutable_data(), rows);
            latcalc::span_result e;
            {
              const py::gil_scoped_release unlocked;
              // Works on the structure, the copied triples and the output buffer alone, so other
              // Python threads can run meanwhile. The error is kept and raised after the lock is
              // back.
              e = latcalc::structure_factors(st, t, o, r, threads_of(workers.value));
            }
            if (!e) raise(e.error);
            // A single triple, given as a sequence or an array of shape (3,), gives one Python
            // complex number.
            if (a.ndim() == 1) return py::object(py::cast(o[0]));
            return py::object(std::move(out));
          },
          py::arg("hkl"), py::arg("radiation") = "xray", py::kw_only(), py::arg("workers") = count_arg{1},
          "F(hkl), complex, for one triple or an array of shape (..., 3), giving shape (...): the sum over the\n"
          "cell's atoms of occupancy f(s) exp(-B s^2) exp(2 pi i h.x), s = 1/2d, with the scattering\n"
          "factors of International Tables Vol. C for 'xray' (6.1.1.4, electrons) and 'electron' (4.3.2.2,\n"
          "Angstroms), and the scattering lengths for 'neutron' (femtometres). abs(F)**2 is |F|^2.")
      .def(
          "powder_pattern",
          [](const latcalc::structure& st, const wavelength_like& wavelength, const py::object& two_theta,
             const std::string& radiation, bool doublet, double monochromator) {
            return pattern_array(
                pattern_of(st, pattern_options_of(wavelength, two_theta, radiation, doublet, monochromator)));
          },
          py::arg("wavelength"), py::arg("two_theta") = py::make_tuple(0.0, 180.0), py::arg("radiation") = "xray",
          py::kw_only(), py::arg("doublet") = false, py::arg("monochromator") = 0.0,
          "The lines of the powder pattern for a wavelength (Angstroms, or a line: 'CuKa1') within\n"
          "two_theta = (lo, hi) degrees, in increasing 2 theta: a structured array of two_theta, d,\n"
          "intensity (the strongest 100), multiplicity, h, k, l (the first form of the line), f_squared\n"
          "(the mean |F|^2 of its reflections), lp (the Lorentz-polarisation factor) and wavelength (1, or\n"
          "2 for K-alpha2). doublet=True, with an anode by name ('Cu'), gives K-alpha1 and K-alpha2 at half\n"
          "its intensity; monochromator is the 2 theta of a monochromator before the sample, degrees.")
      .def(
          "profile",
          [](const latcalc::structure& st, const wavelength_like& wavelength, const py::object& two_theta, double step,
             const std::string& radiation, bool doublet, double monochromator, double fwhm, const py::object& caglioti,
             double eta) {
            const latcalc::pattern_options o =
                pattern_options_of(wavelength, two_theta, radiation, doublet, monochromator);
            // Tested before the pattern is computed. The negated form refuses NaN along with zero
            // and negative steps, with which a grid would never reach its end.
            if (!(step > 0 && std::isfinite(step))) throw py::value_error("step must be a positive number of degrees");
            const auto points = latcalc::profile(pattern_of(st, o), o.two_theta_min, o.two_theta_max, step,
                                                 shape_of(fwhm, caglioti, eta));
            // A point is a pair, the angle at 0 and the intensity at 1, in the order of the two
            // fields.
            return structured({{"two_theta", "f8"}, {"intensity", "f8"}}, points.size(),
                              [&](std::size_t r, std::size_t f) { return points[r][f]; });
          },
          py::arg("wavelength"), py::arg("two_theta") = py::make_tuple(5.0, 120.0), py::arg("step") = 0.02,
          py::arg("radiation") = "xray", py::kw_only(), py::arg("doublet") = false, py::arg("monochromator") = 0.0,
          py::arg("fwhm") = 0.05, py::arg("caglioti") = py::none(), py::arg("eta") = 0.5,
          "The pattern on a grid of 2 theta, a structured array of two_theta and intensity: each line a\n"
          "pseudo-Voigt, eta Lorentzian + (1 - eta) Gaussian, of area its intensity and of full width at\n"
          "half maximum fwhm degrees, or H^2 = U tan^2 theta + V tan theta + W with caglioti = (U, V, W).")
      .def(
          "plot",
          [](const py::object& self, const wavelength_like& wavelength, const py::object& two_theta, double step,
             const py::object& ax, int labels, const std::string& radiation, bool doublet, double fwhm) {
            const latcalc::structure& st = self.cast<const latcalc::structure&>();
            const latcalc::pattern_options o = pattern_options_of(wavelength, two_theta, radiation, doublet, 0.0);
            const auto lines = pattern_of(st, o);
            const auto points =
                latcalc::profile(lines, o.two_theta_min, o.two_theta_max, step, shape_of(fwhm, py::none(), 0.5));
            py::object axes = ax;
            // subplots() returns the pair (figure, axes), and item 1 is the axes. matplotlib is
            // imported here, on first need, so the module itself does not depend on it and axes
            // passed by the caller need no import.
            if (axes.is_none()) axes = py::module_::import("matplotlib.pyplot").attr("subplots")()[py::int_(1)];
            py::list x;
            py::list y;
            py::list sx;
            py::list sy;
            double top = 0;
            // The highest point of the profile is found on the way, for the scale of the sticks.
            for (const auto& p : points) x.append(p[0]), y.append(p[1]), top = std::max(top, p[1]);
            for (const auto& l : lines) sx.append(l.two_theta), sy.append(l.intensity);
            // The sticks at the profile's scale: a line's height is its intensity over the highest.
            const double scale = top > 0 ? top / 100 : 1;
            py::list sticks;
            // The strongest line has intensity 100, so with a profile that peaks at 40 the scale
            // is 0.4 and its stick reaches 40, level with the profile's top. Where the profile is
            // flat at 0 the scale is 1.
            for (const auto& l : lines) sticks.append(l.intensity * scale);
            axes.attr("plot")(x, y, py::arg("linewidth") = 1);
            axes.attr("vlines")(sx, 0, sticks, py::arg("colors") = "tab:red", py::arg("linewidth") = 0.8);
            std::vector<std::size_t> order(lines.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            // Sorts positions and not the lines themselves, which stay in order of angle. Being
            // stable, it labels lines of equal intensity from the lowest angle up.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t p, std::size_t q) { return lines[p].intensity > lines[q].intensity; });
            // A negative `labels` counts as 0, and one above the number of lines is cut to it.
            for (std::size_t i = 0; i < std::min<std::size_t>(std::size_t(std::max(labels, 0)), order.size()); ++i) {
              const auto& l = lines[order[i]];
              // Lines of the second wavelength carry the same indices as their partners, so
              // labelling them would print each twice. They still use up one of the `labels`
              // places.
              if (l.wavelength != 1) continue;
              axes.attr("annotate")(
                  std::to_string(l.hkl.h) + " " + std::to_string(l.hkl.k) + " " + std::to_string(l.hkl.l),
                  py::make_tuple(l.two_theta, l.intensity * scale), py::arg("ha") = "center", py::arg("va") = "bottom",
                  py::arg("fontsize") = 8);
            }
            axes.attr("set_xlabel")("2θ (degrees)");
            axes.attr("set_ylabel")("intensity");
            axes.attr("set_xlim")(o.two_theta_min, o.two_theta_max);
            return axes;
          },
          py::arg("wavelength"), py::arg("two_theta") = py::make_tuple(5.0, 120.0), py::arg("step") = 0.02,
          py::kw_only(), py::arg("ax") = py::none(), py::arg("labels") = 8, py::arg("radiation") = "xray",
          py::arg("doublet") = false, py::arg("fwhm") = 0.05,
          "The pattern drawn with matplotlib, the profile and the lines, the strongest `labels` of them\n"
          "labelled with their indices, on `ax` or on new axes; returns the axes. ImportError without\n"
          "matplotlib: the arrays of powder_pattern() and profile() hold the same.")
      .def("__repr__", [](const latcalc::structure& st) {
        return "<Structure " + st.formula() + ", " + st.group().short_name() + ", " +
               std::to_string(st.sites().size()) + " sites>";
      });
  // The four questions bound below share one implementation, ask(), and differ in the template
  // argument and the names of their arrays. A null second name selects the form with one array of
  // triples.
  def_question<question::spacing>(
      cell_class, "spacing", "hkl", nullptr,
      "The spacing d of the planes (h k l), in Angstroms: a float for one triple, an array of shape (...)\n"
      "for an array of shape (..., 3). ValueError (or NaN, with errors='nan') for an index outside -32768\n"
      "to 32767, the plane (0 0 0), or a spacing below the normal range of a double (underflow).");
  def_question<question::plane_angle>(
      cell_class, "plane_angle", "p", "q",
      "The angle between the planes p and q, in degrees from 0 to 180; p and q broadcast.");
  def_question<question::zone_angle>(
      cell_class, "zone_angle", "u", "v",
      "The angle between the zone axes u and v, in degrees from 0 to 180; u and v broadcast.");
  def_question<question::d_star_sq>(
      cell_class, "d_star_sq", "hkl", nullptr,
      "d*^2 = 1/d^2 of the planes (h k l), in inverse square Angstroms; as spacing() takes them.");
}
