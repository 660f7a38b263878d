# SPDX-License-Identifier: MIT
"""The Python module against gemmi and cctbx (spacings), and itself: scalars
and arrays, broadcasting, dtypes, the errors and their messages."""

import math
import threading

import numpy as np
import pytest

import latcalc

gemmi = pytest.importorskip("gemmi")
uctbx = pytest.importorskip("cctbx.uctbx")

CELLS = [
    ("cubic", (5.4309,), (5.4309,) * 3 + (90,) * 3),
    ("tetragonal", (4.59, 2.96), (4.59, 4.59, 2.96, 90, 90, 90)),
    ("orthorhombic", (4.76, 10.2, 5.98), (4.76, 10.2, 5.98, 90, 90, 90)),
    ("hexagonal", (4.9134, 5.4052), (4.9134, 4.9134, 5.4052, 90, 90, 120)),
    ("rhombohedral", (5.43, 55.3), (5.43,) * 3 + (55.3,) * 3),
    ("monoclinic", (5.679, 15.202, 6.522, 118.43), (5.679, 15.202, 6.522, 90, 118.43, 90)),
    ("triclinic", (8.16, 12.87, 14.17, 93.6, 116.3, 89.6), (8.16, 12.87, 14.17, 93.6, 116.3, 89.6)),
]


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
    for dtype in (np.int8, np.int16, np.int32, np.int64, np.uint16):
        array = np.abs(p).astype(dtype) if dtype == np.uint16 else p.astype(dtype)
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
        (lambda: cell.zone_angle([[1, 0, 0]] * 2, [[0, 1, 0]] * 3), "differ in length"),
        (lambda: cell.spacing([1.0, 0, 0]), "must be integers"),
        (lambda: cell.spacing([1, 0]), r"shape \(3,\) or \(N, 3\)"),
        (lambda: cell.spacing([[[1, 0, 0]]]), r"shape"),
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
