# SPDX-License-Identifier: MIT
"""Every digit at every scale: cells near their limits with edges of any size,
against a computation to hundreds of digits from the doubles given (mpmath),
and the faults once found there."""

import random

import pytest

import latcalc

mp = pytest.importorskip("mpmath")

FIXED = {"cubic": (None, "a", "a", 90, 90, 90), "rhombohedral": (None, "a", "a", None, "alpha", "alpha"),
         "monoclinic": (None, None, None, 90, None, 90), "triclinic": (None,) * 6}


def reference(system, free, question, p, q=None):
    """The spacing, or the angle in degrees, in Cartesian coordinates: d = 1 / |h a* + k b* + l c*| and the
    angle as atan2(|x × y|, x . y)."""
    with mp.workdps(700):
        a, b, c, alpha, beta, gamma = parameters(system, [mp.mpf(x) for x in free])
        r = mp.pi / 180
        ca, cb, cg, sg = mp.cos(alpha * r), mp.cos(beta * r), mp.cos(gamma * r), mp.sin(gamma * r)
        cy = c * (ca - cb * cg) / sg
        A = mp.matrix([a, 0, 0])
        B = mp.matrix([b * cg, b * sg, 0])
        C = mp.matrix([c * cb, cy, mp.sqrt(c * c - (c * cb) ** 2 - cy * cy)])
        V = dot(A, cross(B, C))
        basis = (cross(B, C) / V, cross(C, A) / V, cross(A, B) / V) if question != "zone_angle" else (A, B, C)
        x = sum((basis[i] * p[i] for i in range(3)), mp.matrix([0, 0, 0]))
        if question == "spacing":
            return 1 / mp.sqrt(dot(x, x))
        y = sum((basis[i] * q[i] for i in range(3)), mp.matrix([0, 0, 0]))
        n = cross(x, y)
        return mp.atan2(mp.sqrt(dot(n, n)), dot(x, y)) * 180 / mp.pi


def parameters(system, free):
    given = iter(free)
    values = []
    for rule in FIXED[system]:
        if rule is None:
            values.append(next(given))
        else:
            values.append(rule if isinstance(rule, int) else values[{"a": 0, "alpha": 3}[rule]])
    return [mp.mpf(v) for v in values]


def cross(x, y):
    return mp.matrix([x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]])


def dot(x, y):
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]


def ask(cell, question, p, q):
    return getattr(cell, question)(p) if question == "spacing" else getattr(cell, question)(p, q)


def near_limit(rng):
    """A cell 1e-6 to 1 degree from a limit that involves a half or a full turn, or a needle cell, with edges
    of 1e-298 to 1e298 Angstroms, each its own."""
    margin = 10 ** -rng.uniform(0, 6)

    def edge():
        return 2.0 ** rng.uniform(-990, 990)

    kind = rng.randrange(5)
    if kind == 0:
        return "monoclinic", (edge(), edge(), edge(), 180 - margin)
    if kind == 1:
        return "rhombohedral", (edge(), 120 - margin)
    if kind == 2:
        x, y = rng.uniform(100, 140), rng.uniform(100, 140)
        return "triclinic", (edge(), edge(), edge(), x, y, 360 - x - y - margin)
    if kind == 3:
        x, y = rng.uniform(20, 80), rng.uniform(20, 80)
        return "triclinic", (edge(), edge(), edge(), x, y, x + y - margin)
    return "triclinic", (edge(), edge(), edge(), margin * rng.uniform(1, 2), margin * rng.uniform(1, 2),
                         margin * rng.uniform(1, 2))


def triple(rng):
    while True:
        t = [rng.randint(-7, 7) for _ in range(3)]
        if any(t):
            return t


def test_cells_near_their_limits_with_edges_of_any_size():
    rng = random.Random(2026)
    for _ in range(150):
        system, free = near_limit(rng)
        try:
            cell = getattr(latcalc.Cell, system)(*free)
        except latcalc.CellError:
            continue  # the draw made no cell
        p, q = triple(rng), triple(rng)
        for question in ("spacing", "plane_angle", "zone_angle"):
            if system == "rhombohedral" and question != "spacing":
                continue
            truth = reference(system, free, question, p, q)
            try:
                got = ask(cell, question, p, q)
            except ValueError:
                assert question == "spacing" and truth < mp.mpf(2.2250738585072014e-308)
                continue
            error = abs(mp.mpf(got) - truth)
            if question == "spacing":
                assert error <= 1e-12 * truth, (system, free, p)
            elif truth >= mp.mpf(2.2250738585072014e-308):
                assert error <= 1e-12 * truth and error <= 1e-10, (system, free, question, p, q, got)
            else:  # below the normal range: a few units of the last place
                assert error <= 4 * mp.mpf(5e-324), (system, free, question, p, q, got)


# Regression: each of these was answered wrongly.
FAULTS = [
    ("monoclinic", (1.0, 1e10, 1.0, 179.999999), "spacing", (1, 0, 1), None),
    ("rhombohedral", (1e29, 119.999999), "spacing", (1, 1, 1), None),
    ("triclinic", (1.0, 1e10, 1.0, 100.0, 130.0, 129.99999), "plane_angle", (1, 2, 3), (3, -1, 2)),
    ("monoclinic", (4.552458166825347e+128, 3.4725630175218805e-192, 5.835676917672959e-229, 1.1934812727372112e-06),
     "plane_angle", (179, 147, 0), (22, 63, 0)),
]


@pytest.mark.parametrize("system, free, question, p, q", FAULTS)
def test_faults_once_found(system, free, question, p, q):
    got = ask(getattr(latcalc.Cell, system)(*free), question, p, q)
    truth = reference(system, free, question, p, q)
    assert abs(mp.mpf(got) - truth) <= max(1e-12 * truth, 4 * mp.mpf(5e-324))


def test_parallel_planes_of_a_sharp_rhombohedral_cell():
    assert latcalc.Cell.rhombohedral(5.0, 1.1e-06).plane_angle((1, 1, 1), (1, 1, 1)) == 0
    assert latcalc.Cell.rhombohedral(5.0, 1.1e-06).plane_angle((1, 1, 1), (2, 2, 2)) == 0
    cell = latcalc.Cell.rhombohedral(0.75, 1.0456833822401087e-06)
    assert cell.plane_angle((30464, 30464, 30464), (-11490, -11490, -11490)) == 180


def test_a_spacing_below_the_normal_range_is_refused():
    with pytest.raises(ValueError, match=r"^the spacing of \(32767 32767 32767\) lies below the range of a double "
                                         r"\(underflow\)$"):
        latcalc.Cell.cubic(5e-324).spacing([32767, 32767, 32767])
    with pytest.raises(ValueError, match=r"underflow\) \(row 1\)$"):
        latcalc.Cell.cubic(3e-308).spacing([[1, 0, 0], [2, 0, 0]])
