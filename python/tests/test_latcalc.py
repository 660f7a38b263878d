# SPDX-License-Identifier: MIT
"""The Python module against gemmi and cctbx (spacings), and itself: scalars
and arrays, broadcasting, dtypes, the errors and their messages."""

import copy
import math
import pickle
import signal
import threading

import numpy as np
import pytest

import latcalc
from cells import CELLS

gemmi = pytest.importorskip("gemmi")
uctbx = pytest.importorskip("cctbx.uctbx")

def make(system, free):
    return getattr(latcalc.Cell, system)(*free)


def random_triples(rng, n, limit=12):
    t = rng.integers(-limit, limit + 1, size=(n, 3))
    t[np.all(t == 0, axis=1)] = (1, 0, 0)
    return t


@pytest.mark.parametrize("system,free,six", CELLS)
def test_spacings_agree_with_gemmi_and_cctbx(system, free, six):
    cell = make(system, free)
    rng = np.random.default_rng(1)
    hkl = random_triples(rng, 2000)
    ours = cell.spacing(hkl)
    theirs = np.array(gemmi.UnitCell(*six).calculate_d_array(hkl.astype(np.int32)))
    cctbx = np.array([uctbx.unit_cell(six).d(tuple(int(x) for x in t)) for t in hkl[:200]])
    np.testing.assert_allclose(ours, theirs, rtol=1e-12)
    np.testing.assert_allclose(ours[:200], cctbx, rtol=1e-12)
    assert cell.spacing(hkl[0].tolist()) == ours[0]
    assert math.isclose(cell.volume, gemmi.UnitCell(*six).volume, rel_tol=1e-12)


@pytest.mark.parametrize("system,free,six", CELLS)
def test_angles_agree_with_the_metric_of_cctbx(system, free, six):
    cell = make(system, free)
    uc = uctbx.unit_cell(six)
    g = np.array(uc.metrical_matrix())  # a.a, b.b, c.c, a.b, a.c, b.c
    G = np.array([[g[0], g[3], g[4]], [g[3], g[1], g[5]], [g[4], g[5], g[2]]])
    R = np.linalg.inv(G)
    rng = np.random.default_rng(2)
    p, q = random_triples(rng, 500, 5), random_triples(rng, 500, 5)

    def angles(M):
        dot = np.einsum("ni,ij,nj->n", p, M, q)
        norms = np.sqrt(np.einsum("ni,ij,nj->n", p, M, p) * np.einsum("ni,ij,nj->n", q, M, q))
        return np.degrees(np.arccos(np.clip(dot / norms, -1, 1)))

    # The numpy reference loses digits near 0 and 180; compare where it holds them.
    for ours, ref in ((cell.plane_angle(p, q), angles(R)), (cell.zone_angle(p, q), angles(G))):
        well = (ref > 1) & (ref < 179)
        np.testing.assert_allclose(ours[well], ref[well], rtol=1e-10)


def test_scalars_arrays_broadcasting_and_dtypes():
    cell = latcalc.Cell.monoclinic(5.679, 15.202, 6.522, 118.43)
    p = np.array([[1, 0, 0], [0, 2, 1], [1, -1, 2]])
    q = [0, 0, 1]
    expected_d = np.array([cell.spacing(list(t)) for t in p])
    for dtype in (np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, ">i4", ">u8"):
        array = np.abs(p).astype(dtype) if np.dtype(dtype).kind == "u" else p.astype(dtype)
        reference = np.array([cell.spacing(list(map(int, t))) for t in array])
        np.testing.assert_array_equal(cell.spacing(array), reference)
    np.testing.assert_array_equal(cell.spacing(p.tolist()), expected_d)  # a list of lists
    np.testing.assert_array_equal(cell.spacing(np.asfortranarray(p)), expected_d)  # any layout
    assert isinstance(cell.spacing((1, 0, 0)), float)
    d = cell.spacing(p)
    assert d.dtype == np.float64 and d.shape == (3,)
    phi = cell.plane_angle(p, q)  # one triple with every row
    assert phi.shape == (3,)
    np.testing.assert_array_equal(phi, [cell.plane_angle(list(t), q) for t in p])
    np.testing.assert_array_equal(cell.zone_angle(q, p), [cell.zone_angle(q, list(t)) for t in p])
    np.testing.assert_array_equal(cell.plane_angle(p, p[::-1]), [cell.plane_angle(list(a), list(b)) for a, b in zip(p, p[::-1])])
    assert cell.spacing(np.zeros((0, 3), dtype=np.int64)).shape == (0,)
    # The unique axis: the zones [100] and [001] make the angle beta.
    assert math.isclose(cell.zone_angle([1, 0, 0], [0, 0, 1]), 118.43, rel_tol=1e-14)


def test_a_cell_that_cannot_exist_raises_cell_error():
    cases = [
        (lambda: latcalc.Cell.cubic(0), "the edge a is not a finite positive length"),
        (lambda: latcalc.Cell.tetragonal(3, math.inf), "the edge c"),
        (lambda: latcalc.Cell.rhombohedral(3, 120), "the angles enclose no volume"),
        (lambda: latcalc.Cell.monoclinic(3, 4, 5, 180), "the angle beta is not between 0 and 180 degrees"),
        (lambda: latcalc.Cell.triclinic(5, 6, 7, 96.94, 76.18, 20.76), "the angles enclose no volume"),
        (lambda: latcalc.Cell.orthorhombic(3, math.nan, 5), "the edge b"),
    ]
    for make_cell, message in cases:
        with pytest.raises(latcalc.CellError, match=message) as raised:
            make_cell()
        assert isinstance(raised.value, ValueError)


def test_bad_indices_raise_value_error_naming_them():
    cell = latcalc.Cell.cubic(4)
    cases = [
        (lambda: cell.spacing([0, 0, 0]), r"^the plane \(0 0 0\) has no spacing$"),
        (lambda: cell.spacing([[1, 0, 0], [0, 0, 0]]), r"^the plane \(0 0 0\) has no spacing \(row 1\)$"),
        (lambda: cell.spacing([40000, 0, 0]), r"^an index of \(40000 0 0\) is outside -32768 to 32767$"),
        (lambda: cell.spacing(np.array([[1, 1, 1], [5, -2**40, 1]])), r"\(5 -1099511627776 1\).*\(row 1\)"),
        (lambda: cell.plane_angle([1, 0, 0], [[0, 0, 0]]), r"^the plane \(0 0 0\) makes no angle \(row 0\)$"),
        (lambda: cell.zone_angle([[1, 0, 0], [2, 0, 0]], [[0, 1, 0], [0, 0, 0]]), r"zone axis \[0 0 0\].*row 1"),
        (lambda: cell.zone_angle([[1, 0, 0]] * 2, [[0, 1, 0]] * 3), r"shapes \(2, 3\) and \(3, 3\), do not broadcast"),
        (lambda: cell.spacing([1.0, 0, 0]), "must be integers"),
        (lambda: cell.spacing([1, 0]), r"shape \(3,\) or \(\.\.\., 3\)"),
        (lambda: cell.spacing(np.zeros((2, 2, 3), np.int64)), r"^the plane \(0 0 0\) has no spacing \(at \(0, 0\)\)$"),
        (lambda: cell.spacing([True, False, False]), "must be integers, not bool"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError, match=message):
            call()
    assert cell.spacing([-32768, 32767, 0]) > 0  # the ends of the range are indices


def test_properties_repr_and_version():
    for system, free, six in CELLS:
        cell = make(system, free)
        assert cell.system == system
        assert (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma) == pytest.approx(six, abs=0)
        again = eval(repr(cell), {"latcalc": latcalc})
        assert repr(again) == repr(cell)
        assert again.spacing([1, 2, 3]) == cell.spacing([1, 2, 3])
    assert latcalc.__version__.count(".") == 2
    assert "spacing" in latcalc.Cell.spacing.__doc__


def test_arrays_are_computed_without_the_interpreter_lock():
    # The main thread counts while another computes a large array: it can only
    # count during the call if the call let go of the interpreter lock.
    cell = latcalc.Cell.triclinic(8.16, 12.87, 14.17, 93.6, 116.3, 89.6)
    hkl = random_triples(np.random.default_rng(3), 3_000_000, 30)
    count = [0]
    during = []
    done = threading.Event()

    def work():
        before = count[0]
        cell.plane_angle(hkl, hkl[::-1])
        during.append(count[0] - before)
        done.set()

    thread = threading.Thread(target=work)
    thread.start()
    while not done.is_set():
        count[0] += 1
    thread.join()
    assert during[0] > 1000


def test_a_cell_that_was_never_built_cannot_be_read():
    # Regression: Cell.__new__ alone gave a cell whose memory was read unbuilt (a crash, or garbage).
    unbuilt = latcalc.Cell.__new__(latcalc.Cell)
    for read in (lambda c: c.a, lambda c: c.volume, lambda c: c.system, lambda c: c.spacing([1, 0, 0]),
                 lambda c: c.plane_angle([1, 0, 0], [0, 1, 0]), lambda c: c.zone_angle([1, 0, 0], [0, 1, 0]),
                 repr, hash, lambda c: c == c, lambda c: pickle.dumps(c)):
        with pytest.raises(TypeError, match="never built"):
            read(unbuilt)


def test_the_constructor_finds_the_system_or_checks_the_one_named():
    found = [
        ((5, 5, 5, 90, 90, 90), "cubic"),
        ((5, 5, 7, 90, 90, 90), "tetragonal"),
        ((5, 6, 7, 90, 90, 90), "orthorhombic"),
        ((5, 5, 7, 90, 90, 120), "hexagonal"),
        ((5, 5, 5, 70, 70, 70), "rhombohedral"),
        ((5, 6, 7, 90, 100, 90), "monoclinic"),
        ((5, 6, 7, 80, 100, 90), "triclinic"),
        ((5, 5, 5, 90, 90, 90.000001), "triclinic"),
    ]
    for six, system in found:
        cell = latcalc.Cell(*six)
        assert cell.system == system
        assert (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma) == six
        assert cell.spacing([1, 2, 3]) == pytest.approx(latcalc.Cell.triclinic(*six).spacing([1, 2, 3]), rel=1e-14)
    assert latcalc.Cell(5, 5, 5, 90, 90, 90, "orthorhombic").system == "orthorhombic"
    assert latcalc.Cell(a=5, b=5, c=5, alpha=90, beta=90, gamma=90, system="triclinic").system == "triclinic"
    with pytest.raises(latcalc.CellError, match="^no such cell: a hexagonal cell has a = b, alpha = beta = 90"):
        latcalc.Cell(5, 6, 7, 90, 90, 120, system="hexagonal")
    with pytest.raises(latcalc.CellError, match="the edge b"):
        latcalc.Cell(5, -6, 7, 90, 90, 90, system="orthorhombic")
    with pytest.raises(ValueError, match="system must be one of"):
        latcalc.Cell(5, 5, 5, 90, 90, 90, system="cubik")
    # A bool is no length: True would be 1 Angstrom.
    for call in (lambda: latcalc.Cell.cubic(True), lambda: latcalc.Cell.cubic(np.True_),
                 lambda: latcalc.Cell(5, 5, 5, 90, 90, False), lambda: latcalc.Cell.cubic("5")):
        with pytest.raises(TypeError):
            call()
    assert latcalc.Cell.cubic(np.float32(2.5)).a == 2.5 and latcalc.Cell.cubic(4).a == 4.0


def test_cells_pickle_copy_and_compare_by_system_and_parameters():
    cells = [make(system, free) for system, free, _ in CELLS] + [latcalc.Cell(5, 5, 5, 90, 90, 90, "triclinic")]
    for cell in cells:
        for again in (pickle.loads(pickle.dumps(cell)), copy.copy(cell), copy.deepcopy(cell)):
            assert again == cell and hash(again) == hash(cell) and again.system == cell.system
            assert again.spacing([1, 2, 3]) == cell.spacing([1, 2, 3])
    assert len(set(cells)) == len(cells)
    assert latcalc.Cell.cubic(5) != latcalc.Cell(5, 5, 5, 90, 90, 90, "triclinic")  # same lattice, other system
    assert latcalc.Cell.cubic(5) != latcalc.Cell.cubic(5.000000001)
    assert latcalc.Cell.cubic(5) == latcalc.Cell(5, 5, 5, 90, 90, 90)
    assert latcalc.Cell.cubic(5) != (5, 5, 5, 90, 90, 90)


def test_arrays_broadcast_over_leading_axes_and_errors_may_give_nan():
    cell = latcalc.Cell.triclinic(8.16, 12.87, 14.17, 93.6, 116.3, 89.6)
    rng = np.random.default_rng(4)
    p, q = random_triples(rng, 6, 4), random_triples(rng, 5, 4)
    table = cell.plane_angle(p[:, None, :], q[None, :, :])
    assert table.shape == (6, 5)
    assert all(table[i, j] == cell.plane_angle(p[i].tolist(), q[j].tolist()) for i in range(6) for j in range(5))
    stack = p.reshape(2, 3, 3)
    assert cell.spacing(stack).shape == (2, 3)
    np.testing.assert_array_equal(cell.spacing(stack).ravel(), cell.spacing(p))
    np.testing.assert_array_equal(cell.zone_angle(q[0:1], p), cell.zone_angle(q[0], p))  # (1, 3) with (N, 3)
    # Any layout gives the same bits: Fortran order, strides, reversed, broadcast, other byte order.
    big = random_triples(rng, 3000, 40)
    for layout in (np.asfortranarray(big), big[::-1][::-1], np.repeat(big, 2, axis=0)[::2], big.astype(">i8"),
                   np.ascontiguousarray(big[:, ::-1])[:, ::-1]):
        np.testing.assert_array_equal(cell.spacing(layout), cell.spacing(big))
    np.testing.assert_array_equal(cell.spacing(np.broadcast_to(big[7], (4, 3))), [cell.spacing(big[7].tolist())] * 4)
    # errors="nan": a triple without an answer is NaN, the others as ever.
    bad = np.array([[1, 0, 0], [0, 0, 0], [40000, 0, 0], [0, 1, 1]])
    d = cell.spacing(bad, errors="nan")
    assert np.isnan(d[1]) and np.isnan(d[2]) and d[0] == cell.spacing([1, 0, 0]) and d[3] == cell.spacing([0, 1, 1])
    phi = cell.plane_angle(bad, [1, 1, 0], errors="nan")
    assert list(np.isnan(phi)) == [False, True, True, False]
    assert math.isnan(cell.spacing([0, 0, 0], errors="nan"))
    with pytest.raises(ValueError, match="errors must be 'raise' or 'nan'"):
        cell.spacing(bad, errors="ignore")


def test_indices_are_read_and_reported_as_given():
    cell = latcalc.Cell.cubic(4)
    unaligned = np.ndarray((2, 3), np.int32, np.zeros(28, np.uint8).data, offset=1)
    unaligned[:] = [[1, 1, 0], [0, 0, 0]]
    assert not unaligned.flags.aligned and unaligned.flags.c_contiguous
    cases = [
        ([2**63, 0, 1], r"^an index of \(9223372036854775808 0 1\) is outside"),  # once reported as 2**63 - 1
        (np.array([[1, 0, 0], [2**64 - 1, 0, 1]], np.uint64), r"\(18446744073709551615 0 1\) .* \(row 1\)$"),
        ([[1, 0, 0], [-2**70, 0, 0]], r"\(-1180591620717411303424 0 0\) .* \(row 1\)$"),
        (unaligned, r"^the plane \(0 0 0\) has no spacing \(row 1\)$"),  # read without a misaligned load
    ]
    for given, message in cases:
        with pytest.raises(ValueError, match=message):
            cell.spacing(given)
    assert cell.spacing([]).shape == (0,)
    assert cell.plane_angle(np.zeros((0, 3), np.int16), [1, 0, 0]).shape == (0,)
    masked = np.ma.array([[1, 0, 0], [0, 1, 0]], mask=[[0, 0, 0], [1, 0, 0]])
    with pytest.raises(TypeError, match="masked array"):
        cell.spacing(masked)
    # One triple gives a float, whatever holds it, as the stub says.
    for one in ([1, 1, 0], (1, 1, 0), np.array([1, 1, 0]), np.array([1, 1, 0], np.int8)):
        assert type(cell.spacing(one)) is float and type(cell.plane_angle(one, one)) is float


def test_signatures_name_their_arguments():
    docs = [
        (latcalc.Cell.spacing, "spacing(self: latcalc.Cell, hkl: numpy.typing.ArrayLike, *, errors: str = 'raise', "
         "out: numpy.ndarray[numpy.float64] | None = None, workers: int = 1)"),
        (latcalc.Cell.plane_angle, "plane_angle(self: latcalc.Cell, p: numpy.typing.ArrayLike, q: numpy.typing.ArrayLike"),
        (latcalc.Cell.__init__, "__init__(*args, **kwargs)\nOverloaded function.\n\n"
         "1. __init__(self: latcalc.Cell, a: float, b: float, c: float, alpha: float, beta: float"),
        (latcalc.Cell.cubic, "cubic(a: float) -> latcalc.Cell"),
    ]
    for function, signature in docs:
        assert function.__doc__.startswith(signature), function.__doc__.splitlines()[0]


def test_a_volume_beyond_the_range_of_a_double_is_an_error():
    # Regression: these were inf and 0.0, and off by up to 86 % with subnormal edges.
    assert latcalc.Cell.cubic(1.0715e102).volume == pytest.approx(1.0715e102**3, rel=1e-12)
    with pytest.raises(OverflowError, match="the volume lies beyond the range of a double"):
        latcalc.Cell.cubic(1.0715e301).volume
    for edge in (4.3e-322, 1e-103):
        with pytest.raises(ValueError, match="the volume lies below the range of a double"):
            latcalc.Cell.cubic(edge).volume


def test_an_interrupt_stops_a_long_array_call():
    # Regression: Ctrl-C was seen only when the call ended. The handler raises
    # inside the call, so nothing is returned.
    cell = latcalc.Cell.triclinic(8.16, 12.87, 14.17, 93.6, 116.3, 89.6)
    rng = np.random.default_rng(5)
    p = random_triples(rng, 4000, 20)[:, None, :]
    q = random_triples(rng, 4000, 20)[None, :, :]

    class Interrupted(Exception):
        pass

    def handler(signum, frame):
        raise Interrupted

    previous = signal.signal(signal.SIGALRM, handler)
    result = None
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Interrupted):
            result = cell.plane_angle(p, q)  # 16 million angles
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert result is None
