# SPDX-License-Identifier: MIT
"""Space groups against cctbx's sgtbx, which the library does not use: every
Hall setting's absences, multiplicities, centric flags and epsilon factors,
its merged lists, the spellings of its symbols, and the lines of six
crystals."""

import math
import pickle

import numpy as np
import pytest

import latcalc

sgtbx = pytest.importorskip("cctbx.sgtbx")
from cctbx import crystal, miller, uctbx  # noqa: E402

SETTINGS = [s for s in sgtbx.space_group_symbol_iterator()]
BOX = np.array([(h, k, l) for h in range(-3, 4) for k in range(-3, 4) for l in range(-3, 4) if (h, k, l) != (0, 0, 0)])


def ours(symbol):
    return latcalc.SpaceGroup.from_hall(symbol.hall())


def test_every_setting_is_found_by_its_hall_and_hermann_mauguin_symbols():
    assert len(SETTINGS) == 530
    for s in SETTINGS:
        g = ours(s)
        theirs = sgtbx.space_group(s.hall())
        assert g.number == s.number()
        assert g.order == theirs.order_z()
        assert g.centring == ("P" if s.extension() == "R" else s.hermann_mauguin()[0])
        assert latcalc.SpaceGroup(s.universal_hermann_mauguin()) == g, s.universal_hermann_mauguin()
        assert latcalc.SpaceGroup(g.hm) == g
        # The operations, as cctbx reads them, are the group.
        ops = sgtbx.space_group()
        for op in g.operations:
            ops.expand_smx(sgtbx.rt_mx(op))
        assert ops == theirs, s.hall()


def test_every_setting_forbids_and_multiplies_as_cctbx_does():
    for s in SETTINGS:
        g = ours(s)
        theirs = sgtbx.space_group(s.hall())
        absent = [theirs.is_sys_absent(tuple(map(int, t))) for t in BOX]
        np.testing.assert_array_equal(g.is_absent(BOX), absent, err_msg=s.hall())
        for friedel in (True, False):
            m = [theirs.multiplicity(tuple(map(int, t)), not friedel) for t in BOX]
            np.testing.assert_array_equal(g.multiplicity(BOX, friedel=friedel), m, err_msg=s.hall())
        np.testing.assert_array_equal(g.is_centric(BOX), [theirs.is_centric(tuple(map(int, t))) for t in BOX])
        np.testing.assert_array_equal(g.epsilon(BOX), [theirs.epsilon(tuple(map(int, t))) for t in BOX])


def random_cell(symbol, rng):
    """A random cell of the setting's lattice: a random triclinic cell averaged by the group."""
    theirs = sgtbx.space_group(symbol.hall())
    for _ in range(100):
        p = list(rng.uniform(3, 9, 3)) + list(rng.uniform(70, 110, 3))
        try:
            u = theirs.average_unit_cell(uctbx.unit_cell(p))
        except RuntimeError:
            continue
        if u.volume() > 10:
            return u
    raise AssertionError(symbol.hall())


def canonical(hkl):
    """The member of a Friedel pair with its first nonzero index positive."""
    t = tuple(int(x) for x in hkl)
    m = tuple(-x for x in t)
    return max(t, m)


def test_every_settings_merged_lists_are_those_of_cctbx():
    rng = np.random.default_rng(30)
    for s in SETTINGS:
        g = ours(s)
        u = random_cell(s, rng)
        p = u.parameters()
        d_min = (4 * math.pi * u.volume() / (3 * 600)) ** (1 / 3)
        cs = crystal.symmetry(unit_cell=u, space_group_symbol="Hall: " + s.hall())
        cell = latcalc.Cell(*p)
        laue = miller.build_set(cs, anomalous_flag=False, d_min=d_min)
        got = cell.reflections(d_min, space_group=g, merge="laue")
        assert sorted(map(tuple, got.tolist())) == sorted(laue.indices()), s.hall()
        p1 = laue.expand_to_p1()
        got = cell.reflections(d_min, space_group=g, merge="friedel")
        assert sorted(map(tuple, got.tolist())) == sorted(canonical(h) for h in p1.indices()), s.hall()
        got = cell.reflections(d_min, space_group=g)
        assert len(got) == 2 * p1.size()
        d = cell.spacing(got)
        assert np.all(np.diff(d) <= 0)
        np.testing.assert_array_equal(g.to_asymmetric_unit(got[:50]).shape, (min(50, len(got)), 3))
        assert all(g.to_asymmetric_unit(t) in set(laue.indices()) for t in map(tuple, got[:50].tolist()))


SPELLINGS = [
    # (spellings, number, hm)
    (["227", "Fd-3m", "F d -3 m", "fd-3m", "F 4_1/d -3 2/m", "227:1"], 227, "F d -3 m:1"),
    (["227:2", "F d -3 m :2", "Fd-3m:2"], 227, "F d -3 m:2"),
    (["194", "P63/mmc", "P6_3/mmc", "P 63/m m c", "P 6_3/m 2/m 2/c"], 194, "P 63/m m c"),
    (["14", "P21/c", "P 1 21/c 1", "P2_1/c", "P 1 2_1/c 1"], 14, "P 1 21/c 1"),
    (["P21/n", "P 1 21/n 1"], 14, "P 1 21/n 1"),
    (["167", "R-3c", "R-3c:H", "R -3 c :H", "R -3 2/c"], 167, "R -3 c:H"),
    (["R-3c:R", "167:R"], 167, "R -3 c:R"),
    (["154", "P3_221", "P 32 2 1"], 154, "P 32 2 1"),
    (["136", "P4_2/mnm", "P 4_2/m 2_1/n 2/m"], 136, "P 42/m n m"),
    (["61", "Pbca", "P 21/b 21/c 21/a"], 61, "P b c a"),
    (["15", "C2/c", "C 1 2/c 1"], 15, "C 1 2/c 1"),
    (["P2", "P 1 2 1"], 3, "P 1 2 1"),
]


@pytest.mark.parametrize("spellings,number,hm", SPELLINGS)
def test_the_spellings_of_a_group(spellings, number, hm):
    for name in spellings:
        g = latcalc.SpaceGroup(name)
        assert (g.number, g.hm) == (number, hm), name
    assert latcalc.SpaceGroup(number).number == number
    g = latcalc.SpaceGroup(hm)
    assert pickle.loads(pickle.dumps(g)) == g and hash(g) == hash(latcalc.SpaceGroup(hm))


def test_hall_symbols_apart_and_unknown_names_refused():
    assert latcalc.SpaceGroup.from_hall("P 2").hm == "P 1 1 2"
    assert latcalc.SpaceGroup("P2").hm == "P 1 2 1"
    assert latcalc.SpaceGroup.from_hall(" -P 2ybc ").hm == "P 1 21/c 1"
    for name, named in [("Fd3x", "Fd-3m"), ("P63/mmx", "P63/mmc"), ("Pnmaa", "Pnma")]:
        with pytest.raises(latcalc.SpaceGroupError, match=f"unknown space group '{name}'.*{named.replace('/', '.')}"):
            latcalc.SpaceGroup(name)
    for name in ["0", "231", "", "227:3", "P 2"[::-1], "Fd-3m\0x"]:
        with pytest.raises(latcalc.SpaceGroupError, match="unknown space group"):
            latcalc.SpaceGroup(name)
    # A Hall symbol spelled otherwise than the table's, by its operations.
    assert latcalc.SpaceGroup.from_hall("P 2y (0 0 0)").hm == "P 1 2 1"
    # Refused: unknown, and screw subscripts with no axis, which gemmi's reader would misread.
    for hall in ["P 7", "C 2 2 -1a2 c 3 Q", 'F2"3 - cd-3F', "P 3*1", "R 3*2\0y"]:
        with pytest.raises(latcalc.SpaceGroupError, match="no tabulated setting has the Hall symbol"):
            latcalc.SpaceGroup.from_hall(hall)
    assert latcalc.SpaceGroup(np.int16(225)).number == 225
    for wrong in (2.5, True, None):
        with pytest.raises(TypeError):
            latcalc.SpaceGroup(wrong)


def test_a_group_that_does_not_fit_the_cell_is_refused_with_both_named():
    cases = [
        (latcalc.Cell.tetragonal(5, 6), "Fd-3m", "F d -3 m:1 .227, cubic. does not fit the tetragonal cell"),
        (latcalc.Cell.rhombohedral(5, 60), "R-3c:H", "R -3 c:H .167, trigonal. does not fit the rhombohedral"),
        (latcalc.Cell.hexagonal(5, 6), "R-3c:R", "R -3 c:R .167, trigonal. does not fit the hexagonal"),
        (latcalc.Cell.monoclinic(5, 6, 7, 100), "P 1 1 2", "does not fit the monoclinic"),
    ]
    for cell, group, why in cases:
        with pytest.raises(ValueError, match=why):
            cell.reflections(2, space_group=group)
        with pytest.raises(ValueError, match=why):
            cell.powder_lines(2, space_group=group)
    # A group of lower symmetry fits: P1 any cell, Pmmm a cubic one.
    assert len(latcalc.Cell.cubic(5).reflections(2, space_group="Pmmm", merge="laue")) > 0
    with pytest.raises(ValueError, match="needs a space group"):
        latcalc.Cell.cubic(5).reflections(2, merge="laue")
    with pytest.raises(ValueError, match="centring 'I' is not that of the space group F d -3 m:1"):
        latcalc.Cell.cubic(5).reflections(2, "I", space_group="Fd-3m")
    with pytest.raises(ValueError, match="merge must be"):
        latcalc.Cell.cubic(5).reflections(2, space_group="Fd-3m", merge="point")


# The six crystals: (cell, space group, d_min, lines listed with the centring letter alone, forbidden).
CRYSTALS = [
    (latcalc.Cell.cubic(5.4309), "Fd-3m", "F", 1.0, 10, 2),
    (latcalc.Cell.hexagonal(3.2094, 5.2108), "P6_3/mmc", "P", 1.2, 14, 3),
    (latcalc.Cell.hexagonal(4.9134, 5.4052), "P3_221", "P", 1.5, 15, 2),
    (latcalc.Cell.tetragonal(4.5937, 2.9587), "P4_2/mnm", "P", 1.2, 21, 5),
    (latcalc.Cell.hexagonal(4.9896, 17.061), "R-3c", "R", 1.5, 23, 8),
    (latcalc.Cell.monoclinic(5.679, 15.202, 6.522, 118.43), "C2/c", "C", 2.5, 21, 2),
]


@pytest.mark.parametrize("cell,group,centring,d_min,listed,forbidden", CRYSTALS)
def test_six_crystals_show_the_lines_their_group_allows(cell, group, centring, d_min, listed, forbidden):
    assert len(cell.powder_lines(d_min, centring)) == listed
    lines = cell.powder_lines(d_min, space_group=group)
    assert len(lines) == listed - forbidden
    g = latcalc.SpaceGroup(group)
    cs = crystal.symmetry(unit_cell=cell.parameters if hasattr(cell, "parameters") else
                          (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma),
                          space_group_symbol="Hall: " + g.hall)
    theirs = miller.build_set(cs, anomalous_flag=False, d_min=d_min)
    d = theirs.d_spacings().data()
    m = theirs.multiplicities().data()
    # cctbx's reflections grouped into lines of equal d, each orbit a form.
    order = sorted(range(theirs.size()), key=lambda i: -d[i])
    expected = []
    for i in order:
        if expected and expected[-1][0] - d[i] <= 1e-9 * expected[-1][0]:
            expected[-1][1] += m[i]
            expected[-1][2] += 1
        else:
            expected.append([d[i], m[i], 1])
    assert len(expected) == len(lines)
    for (d_line, multiplicity, _, forms), (d_theirs, m_theirs, n_forms) in zip(lines, expected):
        assert d_line == pytest.approx(d_theirs, rel=1e-12)
        assert (multiplicity, len(forms)) == (m_theirs, n_forms)
        assert multiplicity == sum(f[1] for f in forms)
        for hkl, f in forms:
            assert g.multiplicity(hkl) == f and not g.is_absent(hkl)


def test_forms_are_named_by_their_usual_member():
    corundum = latcalc.Cell.hexagonal(4.759, 12.991)
    names = {f[0] for line in corundum.powder_lines(1.5, space_group="R-3c") for f in line[3]}
    assert {(0, 1, 2), (1, 0, 4), (1, 1, 0), (1, 1, 3)} <= names and (2, -1, 3) not in names
    # The diamond glide forbids (6 0 0); a face-centred cubic crystal shows it with (4 4 2).
    for g, forms in [("Fd-3m", [(4, 4, 2)]), ("Fm-3m", [(6, 0, 0), (4, 4, 2)])]:
        lines = latcalc.Cell.cubic(5.4309).powder_lines(0.9, space_group=g)
        assert [f[0] for line in lines for f in line[3] if line[0] < 0.906] == forms
    # 6/m splits {h k l} from {k h l}; 6/mmm does not.
    zinc = latcalc.Cell.hexagonal(2.66, 4.95)
    line = [x for x in zinc.powder_lines(0.8, space_group="P6_3/m") if (2, 1, 0) in [f[0] for f in x[3]]][0]
    assert [f[0] for f in line[3]] == [(2, 1, 0), (1, 2, 0)]
    line = [x for x in zinc.powder_lines(0.8, space_group="P6_3/mmc") if x[2] == (2, 1, 0)][0]
    assert [f[0] for f in line[3]] == [(2, 1, 0)] and line[1] == 12


def test_group_questions_take_one_triple_or_arrays():
    g = latcalc.SpaceGroup("P6_3/mmc")
    assert g.is_absent((0, 0, 1)) is True and g.is_absent([0, 0, 2]) is False
    assert g.multiplicity(np.array([[1, 0, 0], [0, 0, 1]], dtype=np.int16)).tolist() == [6, 2]
    assert g.multiplicity((1, 2, 3), friedel=False) == 24 and g.epsilon((0, 0, 1)) == 12
    assert g.is_centric(np.zeros((2, 0, 3), dtype=int)).shape == (2, 0)
    assert g.equivalents((1, 0, 0)).tolist()[0] == [1, 0, 0] and len(g.equivalents([[1, 0, 0], [0, 0, 1]])) == 2
    with pytest.raises(ValueError, match="outside"):
        g.is_absent((40000, 0, 0))
    with pytest.raises(ValueError, match="integers"):
        g.is_absent((1.0, 0, 0))
    assert g.operations[0] == "x,y,z" and len(g.operations) == g.order == 24
    assert (g.crystal_system, g.laue_class, g.point_group, g.centring) == ("hexagonal", "6/mmm", "6/mmm", "P")
