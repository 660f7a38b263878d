# SPDX-License-Identifier: MIT
"""The questions beyond spacings and angles, against gemmi and cctbx: d*^2, the
reciprocal cell and metric tensors, Bragg angles and wavelengths, reflection
lists by centring, powder lines, four-index and rhombohedral notations, zones."""

import math
import time

import numpy as np
import pytest

import latcalc
from cells import CELLS

gemmi = pytest.importorskip("gemmi")
cctbx_uctbx = pytest.importorskip("cctbx.uctbx")
from cctbx import crystal, miller, sgtbx  # noqa: E402

CELLS = CELLS + [
    ("triclinic", (1.5, 2.0, 40.0, 88.0, 95.0, 91.0), (1.5, 2.0, 40.0, 88.0, 95.0, 91.0)),  # thin
]


def make(system, free):
    return getattr(latcalc.Cell, system)(*free)


def triples(seed, n, limit=8):
    t = np.random.default_rng(seed).integers(-limit, limit + 1, size=(n, 3))
    t[np.all(t == 0, axis=1)] = (1, 0, 0)
    return t


def mat(m):
    return np.array(m.as_mat33().tolist()) if hasattr(m, "as_mat33") else np.array(m)


@pytest.mark.parametrize("system,free,six", CELLS)
def test_the_reciprocal_lattice_agrees_with_gemmi(system, free, six):
    cell = make(system, free)
    g = gemmi.UnitCell(*six)
    hkl = triples(1, 300)
    np.testing.assert_allclose(cell.d_star_sq(hkl), g.calculate_1_d2_array(hkl.astype(np.int32)), rtol=1e-12)
    np.testing.assert_allclose(cell.d_star_sq(hkl), 1 / cell.spacing(hkl) ** 2, rtol=1e-12)
    r, gr = cell.reciprocal(), g.reciprocal()
    np.testing.assert_allclose([r.a, r.b, r.c, r.alpha, r.beta, r.gamma],
                               [gr.a, gr.b, gr.c, gr.alpha, gr.beta, gr.gamma], rtol=1e-12)
    assert r.volume == pytest.approx(1 / cell.volume, rel=1e-12)
    # The reciprocal lattice's zone axes are the direct lattice's plane normals.
    np.testing.assert_allclose(r.zone_angle(hkl[:50], hkl[50:100]), cell.plane_angle(hkl[:50], hkl[50:100]), atol=1e-9)
    np.testing.assert_allclose(cell.metric_tensor, mat(g.metric_tensor()), rtol=1e-12, atol=1e-13)
    np.testing.assert_allclose(cell.reciprocal_metric_tensor, mat(g.reciprocal_metric_tensor()), rtol=1e-12, atol=1e-16)
    assert r.system == ("triclinic" if system == "hexagonal" else system)


@pytest.mark.parametrize("system,free,six", CELLS)
def test_bragg_angles_agree_with_cctbx(system, free, six):
    cell = make(system, free)
    uc = cctbx_uctbx.unit_cell(six)
    hkl = triples(2, 200, 4)
    for wavelength in (1.54059292, 0.70931713, 0.5):
        reachable = 1 / cell.spacing(hkl) < 2 / wavelength
        ours = cell.two_theta(hkl[reachable], wavelength)
        theirs = [uc.two_theta(tuple(int(x) for x in t), wavelength, deg=True) for t in hkl[reachable]]
        np.testing.assert_allclose(ours, theirs, rtol=1e-12)
        angles = cell.two_theta(hkl, wavelength, errors="nan")
        assert np.array_equal(np.isnan(angles), ~reachable)
    assert cell.two_theta([1, 0, 0], "CuKa1") == cell.two_theta([1, 0, 0], 1.54059292)


def test_wavelengths_and_the_refusals_of_bragg_angles():
    assert latcalc.wavelength("CuKa1") == 1.54059292 and latcalc.wavelength("MoKa1") == 0.70931713
    assert latcalc.electron_wavelength(200) == pytest.approx(0.02507934, abs=5e-9)
    assert latcalc.xray_wavelength(12.398419843320026) == pytest.approx(1.0, rel=1e-15)
    cell = latcalc.Cell.cubic(4)
    # Near lambda = 2d the angle nears 180 degrees and keeps its digits.
    mp = pytest.importorskip("mpmath")
    for wavelength in (8 * (1 - 1e-12), 8 * (1 - 1e-15), 7.999):
        with mp.workdps(60):
            exact = float(2 * mp.degrees(mp.asin(mp.mpf(wavelength) / 8)))
        assert cell.two_theta([1, 0, 0], wavelength) == pytest.approx(exact, rel=1e-14)
    assert cell.two_theta([1, 0, 0], 8) == 180
    refusals = [
        (lambda: cell.two_theta([2, 0, 0], 4.0000001), r"^the wavelength cannot reach the planes \(2 0 0\) \(lambda > 2d\)$"),
        (lambda: cell.two_theta([[1, 0, 0], [3, 0, 0]], 3), r"cannot reach the planes \(3 0 0\) .*\(row 1\)$"),
        (lambda: cell.two_theta([1, 0, 0], -1), "not finite and positive"),
        (lambda: cell.two_theta([1, 0, 0], "CuKg"), "no such X-ray line"),
        (lambda: cell.two_theta([0, 0, 0], 1), r"the plane \(0 0 0\) has no spacing"),
        (lambda: latcalc.wavelength("Cu"), "the lines named are Ka1, Ka2, Kb and Ka of Cr, Fe, Co, Cu, Mo and Ag"),
        (lambda: latcalc.electron_wavelength(0), "not finite and positive"),
    ]
    for call, message in refusals:
        with pytest.raises(ValueError, match=message):
            call()


CENTRINGS = ["P", "A", "B", "C", "I", "F", "R"]


@pytest.mark.parametrize("centring", CENTRINGS)
def test_reflection_lists_agree_with_cctbx(centring):
    # Each centring alone (the Hall symbols "P 1" to "R 1"), on a general and a thin cell; R in hexagonal axes.
    cells = [(8.16, 12.87, 14.17, 93.6, 116.3, 89.6), (1.5, 2.0, 40.0, 88.0, 95.0, 91.0)]
    if centring == "R":
        cells = [(4.9134, 4.9134, 16.2, 90, 90, 120)]
    for six in cells:
        cell = latcalc.Cell(*six)
        group = sgtbx.space_group_info(group=sgtbx.space_group(f"{centring} 1"))
        symmetry = crystal.symmetry(unit_cell=cctbx_uctbx.unit_cell(six), space_group_info=group)
        for d_min, merge in ((1.3, False), (1.3, True), (2.5, False)):
            theirs = miller.build_set(symmetry, anomalous_flag=not merge, d_min=d_min)
            ours = cell.reflections(d_min, centring, merge_friedel=merge)
            assert len(ours) == theirs.size()
            if not merge:
                assert set(map(tuple, ours.tolist())) == set(theirs.indices())
            d = cell.spacing(ours)
            assert np.all(np.diff(d) <= 0) and d[-1] >= d_min


def test_powder_lines_and_the_bound_of_a_list():
    cubic = latcalc.Cell.cubic(4.0)
    lines = cubic.powder_lines(1.2)
    assert [(m, hkl) for _, m, hkl in lines[:4]] == [(6, (1, 0, 0)), (12, (1, 1, 0)), (8, (1, 1, 1)), (6, (2, 0, 0))]
    assert sum(m for _, m, _ in lines) == len(cubic.reflections(1.2))
    assert [hkl for _, _, hkl in latcalc.Cell.cubic(5.43).powder_lines(1.5, "F")[:3]] == [(1, 1, 1), (2, 0, 0), (2, 2, 0)]
    hexagonal = latcalc.Cell.hexagonal(3.0, 5.0)
    assert [m for _, m, _ in hexagonal.powder_lines(2.0)][:2] == [2, 6]  # (0 0 1) and (1 0 0)
    refusals = [
        (lambda: cubic.reflections(0.001), "more than 20000000 reflections"),
        (lambda: cubic.reflections(0), "d_min is not a finite positive length"),
        (lambda: cubic.reflections(1, "X"), "centring must be one of"),
    ]
    for call, message in refusals:
        with pytest.raises(ValueError, match=message):
            call()
    assert cubic.reflections(5).shape == (0, 3)


def test_four_indices_give_the_answers_of_three():
    quartz = latcalc.Cell.hexagonal(4.913, 5.405)
    hkl = triples(3, 200, 6)
    hkil = np.array([latcalc.plane_to_four(t) for t in hkl])
    np.testing.assert_array_equal(quartz.spacing(hkil), quartz.spacing(hkl))
    np.testing.assert_array_equal(quartz.plane_angle(hkil[:100], hkil[100:]), quartz.plane_angle(hkl[:100], hkl[100:]))
    uvtw = np.array([latcalc.direction_to_four(t) for t in hkl])
    back = np.array([latcalc.direction_from_four(t) for t in uvtw])
    # [u v t w] back in three indices is the same direction, perhaps a multiple.
    np.testing.assert_allclose(quartz.zone_angle(back, hkl), 0, atol=1e-9)
    np.testing.assert_allclose(quartz.zone_angle(uvtw[:100], uvtw[100:]), quartz.zone_angle(hkl[:100], hkl[100:]), atol=1e-9)
    assert quartz.spacing([1, 1, -2, 0]) == pytest.approx(2.4565, abs=1e-12)  # (1 1 -2 0), not (1 1 -2)
    assert latcalc.direction_to_four([1, 0, 0]) == (2, -1, -1, 0)
    assert latcalc.direction_from_four([2, -1, -1, 0]) == (3, 0, 0)
    np.testing.assert_array_equal(latcalc.plane_from_four(hkil), hkl)
    refusals = [
        (lambda: quartz.spacing([1, 1, 1, 0]), r"^i is not -\(h \+ k\) in \(h k i l\): \(1 1 1 0\)$"),
        (lambda: quartz.zone_angle([[1, 0, -1, 0], [1, 1, 0, 0]], [0, 0, 0, 1]), r"t is not -\(u \+ v\).*\(row 1\)$"),
        (lambda: latcalc.Cell.cubic(4).spacing([1, 1, -2, 0]), "four indices a row belong to hexagonal cells"),
        (lambda: latcalc.plane_from_four([1, 0, 0, 0]), r"^i is not -\(h \+ k\) in \(h k i l\): \(1 0 0 0\)$"),
        (lambda: latcalc.direction_from_four([1, 0, 0, 0]), r"^t is not -\(u \+ v\) in \[u v t w\]: \(1 0 0 0\)$"),
    ]
    for call, message in refusals:
        with pytest.raises(ValueError, match=message):
            call()
    assert np.isnan(quartz.spacing([[1, 1, 1, 0]], errors="nan")[0])


def test_rhombohedral_cells_answer_alike_in_hexagonal_axes():
    for alpha in (55.3, 90.5, 119.9):
        rh = latcalc.Cell.rhombohedral(5.43, alpha)
        hx = rh.to_hexagonal()
        g = gemmi.UnitCell(5.43, 5.43, 5.43, alpha, alpha, alpha)
        # The same lattice: the same volume three times over, and the R centring's reflections.
        assert hx.volume == pytest.approx(3 * rh.volume, rel=1e-12)
        assert hx.a == pytest.approx(2 * 5.43 * math.sin(math.radians(alpha / 2)), rel=1e-14)
        p, q = triples(4, 100, 5), triples(5, 100, 5)
        P = np.array([latcalc.plane_to_hexagonal(t) for t in p])
        Q = np.array([latcalc.plane_to_hexagonal(t) for t in q])
        np.testing.assert_allclose(hx.spacing(P), rh.spacing(p), rtol=1e-12)
        np.testing.assert_allclose(hx.plane_angle(P, Q), rh.plane_angle(p, q), atol=1e-9)
        np.testing.assert_allclose(rh.spacing(p), g.calculate_d_array(p.astype(np.int32)), rtol=1e-12)
        U = np.array([latcalc.direction_to_hexagonal(t) for t in p])
        V = np.array([latcalc.direction_to_hexagonal(t) for t in q])
        np.testing.assert_allclose(hx.zone_angle(U, V), rh.zone_angle(p, q), atol=1e-9)
        np.testing.assert_array_equal([latcalc.plane_to_rhombohedral(t) for t in P], p)
        # Directions come back as the same direction, a multiple of it where the hexagonal one was scaled.
        again = np.array([latcalc.direction_to_rhombohedral(t) for t in U])
        assert np.all(np.cross(again, p) == 0) and np.all(np.sum(again * p, axis=1) > 0)
        assert len(hx.reflections(1.5, "R")) == len(rh.reflections(1.5))
    with pytest.raises(ValueError, match="no plane of the rhombohedral lattice"):
        latcalc.plane_to_rhombohedral([1, 0, 0])
    with pytest.raises(ValueError, match="the cell is not rhombohedral"):
        latcalc.Cell.cubic(4).to_hexagonal()


def test_zones():
    p, q = triples(6, 300, 9), triples(7, 300, 9)
    parallel = np.all(np.cross(p, q) == 0, axis=1)
    p, q = p[~parallel], q[~parallel]
    axes = latcalc.zone_axis(p, q)
    assert np.all(latcalc.in_zone(p, axes)) and np.all(latcalc.in_zone(q, axes))
    assert np.all(np.gcd.reduce(np.abs(axes), axis=1) == 1)
    cross = np.cross(p, q)
    assert np.all(np.cross(axes, cross) == 0)  # the cross product, reduced
    assert latcalc.zone_axis([1, 0, 0], [0, 2, 0]) == (0, 0, 1)
    assert latcalc.zone_plane([1, 1, 0], [1, -1, 0]) == (0, 0, -1)
    assert latcalc.in_zone([1, 1, 1], [1, -1, 0]) is True and latcalc.in_zone([1, 0, 0], [1, 0, 0]) is False
    with pytest.raises(ValueError, match="parallel: they define no zone"):
        latcalc.zone_axis([1, 2, 3], [-2, -4, -6])


def test_the_stub_names_what_the_module_offers():
    import ast
    import os

    stub = os.path.join(os.path.dirname(latcalc.__file__), "latcalc.pyi")
    if not os.path.exists(stub):
        pytest.skip("no stub beside the module")
    tree = ast.parse(open(stub).read())
    top = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    cell = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Cell")
    members = {n.name for n in cell.body if isinstance(n, ast.FunctionDef)}
    assert {n for n in dir(latcalc) if not n.startswith("_")} <= top | {"CellError"}
    assert {n for n in dir(latcalc.Cell) if not n.startswith("_")} <= members


def test_every_function_reads_and_refuses_alike():
    """The conversions read indices as the cell's questions do: integers as given, never cast or wrapped."""
    refusals = [
        (lambda: latcalc.plane_to_hexagonal((1.5, 0, 0)), ValueError, "hkl must be integers, not float64"),
        (lambda: latcalc.plane_to_four((1.9, 0, 0)), ValueError, "hkl must be integers"),
        (lambda: latcalc.zone_axis((1.5, 0, 0), (0, 1, 0)), ValueError, "p must be integers"),
        (lambda: latcalc.plane_to_hexagonal(("1", "0", "0")), ValueError, "hkl must be integers"),
        (lambda: latcalc.plane_to_hexagonal(np.array([2**64 - 1, 0, 0], np.uint64)), ValueError,
         r"outside -32768 to 32767: \(18446744073709551615 0 0\)"),
        (lambda: latcalc.in_zone((2**40, 0, 0), (0, 1, 0)), ValueError, "outside -32768 to 32767"),
        (lambda: latcalc.plane_to_four((10**20, 0, 0)), ValueError, r"outside -32768 to 32767: \(100000000000000000000 0 0\)"),
        (lambda: latcalc.zone_axis([1, 1, -2, 0], [0, 0, 0, 1]), ValueError, r"^p must have the shape \(3,\) or \(\.\.\., 3\), not \(4,\)$"),
        (lambda: latcalc.Cell.cubic(4).two_theta((1, 0, 0), None), TypeError, "wavelength must be .* not NoneType"),
        (lambda: latcalc.Cell.cubic(4).reflections(True), TypeError, ""),
        (lambda: latcalc.Cell.cubic(4).spacing((1, 0, 0), workers=True), TypeError, ""),
        (lambda: latcalc.Cell.cubic(4).reflections(2, merge_friedel=2), TypeError, ""),
        (lambda: latcalc.Cell(4, 4, 4, 90, 90, 90, system=b"cubic"), TypeError, ""),
        (lambda: latcalc.Cell.cubic(np.array([4.0])), TypeError, ""),
        (lambda: latcalc.Cell.cubic(4).reflections(2, "R"), ValueError, "the centring R belongs to hexagonal axes"),
        (lambda: latcalc.Cell.orthorhombic(1000, 0.001, 0.001).reflections(0.01), ValueError,
         "the list needs indices beyond -32768 to 32767"),
        (lambda: latcalc.xray_wavelength(1e-308), OverflowError, r"^kiloelectronvolts=1e-308: .* beyond the range of a double"),
        (lambda: latcalc.electron_wavelength(-1.0), ValueError, r"^kilovolts=-1\.0: .*not finite and positive"),
    ]
    for call, error, message in refusals:
        with pytest.raises(error, match=message):
            call()
    assert latcalc.Cell.cubic(4).spacing((1, 0, 0), workers=np.int64(2)) == 4
    assert latcalc.in_zone((1, 1, -2), (1, 1, 1)) and not latcalc.in_zone((0, 0, 1), (0, 0, 1))
    assert latcalc.Cell.cubic(7.0).two_theta([1, 0, 0], 14.0) == 180
    assert latcalc.electron_wavelength(1e200) == pytest.approx(12.398419843320026 / 1e203, rel=1e-12)


def test_out_at_any_address_is_written_correctly():
    """An out= whose data lie at an odd address is filled through a copy, with the same answers."""
    cell = latcalc.Cell.cubic(4)
    hkl = np.array([[1, 0, 0], [1, 1, 0], [1, 1, 1]])
    raw = np.zeros(3 * 8 + 1, np.uint8)
    out = raw[1:].view(np.float64)
    assert out.ctypes.data % 8 == 1
    assert cell.spacing(hkl, out=out) is out
    np.testing.assert_array_equal(out, cell.spacing(hkl))
    pairs = np.zeros(3 * 8 + 1, np.uint8)[1:].view(np.float64)
    cell.plane_angle(hkl, [0, 0, 1], out=pairs)
    np.testing.assert_array_equal(pairs, cell.plane_angle(hkl, [0, 0, 1]))


def test_ctrl_c_stops_a_long_list():
    """Ctrl-C during a list of millions of reflections raises KeyboardInterrupt, rather than the list later."""
    import os
    import signal
    import subprocess
    import sys

    child = (
        "import sys, latcalc\n"
        "cell = latcalc.Cell.cubic(4)\n"
        "print('started', flush=True)\n"
        "try:\n"
        "    getattr(cell, sys.argv[1])(float(sys.argv[2]))\n"
        "    print('finished', flush=True)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', flush=True)\n"
    )
    # Each call takes half a second or more here, five times the wait before the signal.
    for method, d_min in (("reflections", 0.032), ("powder_lines", 0.025)):
        run = subprocess.Popen([sys.executable, "-c", child, method, str(d_min)], stdout=subprocess.PIPE, text=True)
        assert run.stdout.readline() == "started\n"
        time.sleep(0.1)
        run.send_signal(signal.SIGINT)
        assert run.communicate(timeout=60)[0] == "interrupted\n", method
