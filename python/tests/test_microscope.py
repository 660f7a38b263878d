# SPDX-License-Identifier: MIT
"""Zone-axis patterns against pymatgen's TEMCalculator, which the library does
not use, and the indexing of spot pairs made from known cells and zones."""

import pathlib
import warnings

import numpy as np
import pytest

import latcalc

STRUCTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "structures"


@pytest.mark.parametrize("name,zone", [("silicon", (1, 1, 0)), ("silicon", (1, 1, 2)), ("rock_salt", (1, 1, 1)),
                                       ("rutile", (0, 0, 1)), ("rutile", (1, 1, 1)), ("quartz", (0, 0, 1))])
def test_zone_patterns_are_those_of_pymatgen(name, zone):
    pytest.importorskip("pymatgen.analysis.diffraction.tem")
    from pymatgen.analysis.diffraction.tem import TEMCalculator
    from pymatgen.core import Lattice, Structure

    st = latcalc.Structure.from_cif(STRUCTURES / (name + ".cif"))
    c, atoms = st.cell, st.atoms
    theirs = Structure(Lattice.from_parameters(c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
                       [st.sites[i][1].rstrip("+-0123456789") for i in atoms["site"]],
                       np.stack([atoms["x"], atoms["y"], atoms["z"]], axis=1))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        frame = TEMCalculator(voltage=200, beam_direction=zone).get_pattern(theirs)
    # pymatgen keeps the spots that the structure extinguishes, at intensities of 1e-33, and gives
    # positions in a unit of its own: the spots of any intensity, and their shape, are compared.
    spots = {tuple(h): np.array(p) for h, p, i in zip(frame["(hkl)"], frame["Position"], frame["Intensity (norm)"])
             if i > 1e-6 and c.spacing(h) >= 1.0}
    ours = c.zone_pattern(zone, structure=st, d_min=1.0, camera_length=1000)
    strong = ours[ours["intensity"] > 1e-6 * ours["intensity"].max()]
    hkl = [tuple(int(i) for i in r) for r in strong[["h", "k", "l"]]]
    assert set(hkl) == set(spots)
    mine = np.stack([strong["x"], strong["y"]], axis=1)
    other = np.array([spots[h] for h in hkl])
    # One picture up to a turn, a mirror and a scale: the Gram matrices are proportional.
    gram, their_gram = mine @ mine.T, other @ other.T
    np.testing.assert_allclose(their_gram / their_gram[0, 0] * gram[0, 0], gram, atol=1e-9 * gram.max())


def test_zone_pattern_geometry():
    si = latcalc.Structure.from_cif(STRUCTURES / "silicon.cif")
    lam = latcalc.electron_wavelength(200)
    p = si.cell.zone_pattern([1, 1, 0], space_group="Fd-3m", camera_length=1000, d_min=0.8)
    # x along the shortest allowed g, (1 -1 1); R = lambda L / d; every spot in the zone.
    assert tuple(p[["h", "k", "l"]][0]) == (1, -1, 1) and p["y"][0] == 0
    np.testing.assert_allclose(np.hypot(p["x"], p["y"]), lam * 1000 / p["d"], rtol=1e-12)
    assert np.all(p["h"] + p["k"] == 0)
    # (0 0 2) is forbidden by the diamond glide; double diffraction, (1 -1 1) + (-1 1 1), reaches it.
    assert (0, 0, 2) not in {tuple(r) for r in p[["h", "k", "l"]]}
    dd = si.cell.zone_pattern([1, 1, 0], space_group="Fd-3m", d_min=0.8, double_diffraction=True)
    forbidden = {tuple(r) for r in dd[dd["forbidden"]][["h", "k", "l"]]}
    assert (0, 0, 2) in forbidden and (0, 0, -2) in forbidden and not dd["forbidden"][0]
    # Anticlockwise, seen down the axis: y along [uvw] x x.
    g = {tuple(r[["h", "k", "l"]]): r for r in p}
    assert g[(1, -1, -1)]["angle"] == pytest.approx(70.528779, abs=1e-6) and g[(1, -1, -1)]["y"] > 0
    with pytest.raises(ValueError, match="x_along"):
        si.cell.zone_pattern([1, 1, 0], x_along=[1, 0, 0])
    # Four indices of hexagonal axes: [0 0 0 1] is [0 0 1].
    quartz = latcalc.Cell.hexagonal(4.9134, 5.4052)
    fields = ["h", "k", "l", "x", "y", "d", "angle"]
    np.testing.assert_array_equal(quartz.zone_pattern([0, 0, 0, 1])[fields], quartz.zone_pattern([0, 0, 1])[fields])


# One cell of each system, a zone of it and two of its spots: the measured values rounded as a
# microscope gives them (d to 0.01 Angstroms, the angle to 0.5 degrees).
KNOWN = [
    (latcalc.Cell.cubic(4.0786), "Fm-3m", (2, 0, 0), (0, 2, 2)),
    (latcalc.Cell.tetragonal(4.5937, 2.9587), "P42/mnm", (1, 1, 0), (0, 0, 2)),
    (latcalc.Cell.orthorhombic(4.76, 10.2, 5.98), "Pnma", (0, 2, 0), (1, 0, 1)),
    (latcalc.Cell.hexagonal(2.9508, 4.6855), "P63/mmc", (1, 0, 0), (0, 0, 2)),
    (latcalc.Cell.rhombohedral(5.43, 55.3), "R-3c:R", (1, 1, 0), (0, 1, 1)),
    (latcalc.Cell.monoclinic(5.679, 15.202, 6.522, 118.43), "C2/c", (0, 2, 0), (2, 0, 0)),
    (latcalc.Cell.triclinic(5.1, 6.2, 7.3, 81, 95, 102), "P-1", (1, 0, 0), (0, 1, 1)),
]


@pytest.mark.parametrize("cell,group,g1,g2", KNOWN)
def test_the_true_pair_is_found(cell, group, g1, g2):
    d1, d2, angle = round(cell.spacing(g1), 2), round(cell.spacing(g2), 2), round(cell.plane_angle(g1, g2) * 2) / 2
    found = cell.index_spots(d1, d2, angle, space_group=group, max_index=6)
    sg = latcalc.SpaceGroup(group)
    # The true pair is among the candidates, as one of its orbit under the Laue class: g1 the
    # name of its form, g2 at the true angle from it and of the true spacing.
    first = tuple(int(i) for i in sg.to_asymmetric_unit(g1))
    assert any(tuple(sg.to_asymmetric_unit(r[["h1", "k1", "l1"]].tolist())) == first
               and abs(r["d2"] - cell.spacing(g2)) < 1e-12 for r in found), found[:5]
    # Each candidate's zone is the cross product of its planes over its gcd.
    for r in found:
        p, q = r[["h1", "k1", "l1"]].tolist(), r[["h2", "k2", "l2"]].tolist()
        assert tuple(int(i) for i in r[["u", "v", "w"]]) == tuple(int(i) for i in latcalc.zone_axis(p, q))
        assert abs(r["angle"] - angle) <= 1 and abs(r["d1"] - d1) <= 0.02 * d1


def test_a_unique_pair_comes_first_and_every_unit_reads_alike():
    si = latcalc.Cell.cubic(5.4309)
    d1, d2 = si.spacing([1, -1, 1]), si.spacing([2, -2, 0])
    angle = si.plane_angle([1, -1, 1], [2, -2, 0])
    found = si.index_spots(round(d1, 2), round(d2, 2), round(angle, 1), space_group="Fd-3m")
    assert len(found) == 1
    r = found[0]
    # (1 1 1) and (0 2 2), the Laue class's names of (1 -1 1) and (2 -2 0), in the zone [0 -1 1].
    assert (r["h1"], r["k1"], r["l1"], r["h2"], r["k2"], r["l2"]) == (1, 1, 1, 0, 2, 2)
    assert (r["u"], r["v"], r["w"]) == (0, -1, 1) and (r["h3"], r["k3"], r["l3"]) == (1, 3, 3)
    # Distances on the film with the camera constant lambda L, or their ratio alone.
    lam_l = latcalc.electron_wavelength(200) * 1000
    by_camera = si.index_spots(lam_l / d1, lam_l / d2, angle, space_group="Fd-3m", camera_constant=lam_l)
    assert by_camera[0][["h1", "k1", "l1", "h2", "k2", "l2"]].tolist() == (1, 1, 1, 0, 2, 2)
    by_ratio = si.index_spots(10.0, 10.0 * d1 / d2, angle, space_group="Fd-3m", ratio=True)
    assert by_ratio[0][["h1", "k1", "l1", "h2", "k2", "l2"]].tolist() == (1, 1, 1, 0, 2, 2)
    with pytest.raises(ValueError):
        si.index_spots(-1, 2, 30)
    with pytest.raises(ValueError, match="max_index"):
        si.index_spots(3, 2, 30, max_index=0)


def test_the_textbook_angles_of_titanium():
    ti = latcalc.Cell.hexagonal(2.9508, 4.6855)
    table = ti.angle_table(1, space_group="P63/mmc")
    angles = {}
    for r in table:
        pair = frozenset([tuple(r["family1"]), tuple(r["family2"])])
        angles.setdefault(pair, []).append(round(float(r["angle"]), 1))
    assert angles[frozenset([(0, 0, 1), (1, 0, 1)])] == [61.4, 118.6]
    assert angles[frozenset([(1, 0, 0), (0, 0, 1)])] == [90.0]
    # Each row's angle is that of its members, and the families are the forms' names.
    for r in table:
        assert ti.plane_angle(r["family1"], r["member2"]) == r["angle"]
    # Without a group, the lattice's holohedry P6/mmm groups the same families.
    assert len(ti.angle_table(1)) == len(table)


def test_rings_of_a_known_standard_and_the_camera_constant():
    gold = latcalc.Cell.cubic(4.0786)
    lam_l = 25.08
    lines = gold.powder_lines(1.0, space_group="Fm-3m")[:6]
    # Radii as measured, a part in a thousand off, and out of order.
    radii = [lam_l / d * (1 + 0.001 * (-1) ** i) for i, (d, _, _, _) in enumerate(lines)][::-1]
    assert gold.index_rings(radii, space_group="Fm-3m", fit_camera_constant=True) == pytest.approx(lam_l, rel=1e-3)
    found = gold.index_rings(radii, space_group="Fm-3m", camera_constant=lam_l, tolerance=0.01)
    assert [tuple(r) for r in found[["h", "k", "l"]]] == [tuple(h) for _, _, h, _ in lines][::-1]


def cartesian(cell):
    """The direct basis as rows of Cartesian vectors, a along x, b in the xy plane."""
    a, b, c = cell.a, cell.b, cell.c
    al, be, ga = np.radians([cell.alpha, cell.beta, cell.gamma])
    cx = c * np.cos(be)
    cy = c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)
    return np.array([[a, 0, 0], [b * np.cos(ga), b * np.sin(ga), 0], [cx, cy, np.sqrt(c * c - cx * cx - cy * cy)]])


@pytest.mark.parametrize("directions", [False, True])
def test_stereograms_against_a_cartesian_projection(directions):
    cell = latcalc.Cell.triclinic(5.1, 6.2, 7.3, 81, 95, 102)
    basis = cartesian(cell)
    reciprocal = np.linalg.inv(basis).T
    view, up = np.array([1, 1, 1]), np.array([0, 0, 1])
    p = cell.stereogram(2, view=view, up=up, directions=directions)
    z = view @ basis
    z /= np.linalg.norm(z)
    y = up @ basis - (up @ basis @ z) * z
    y /= np.linalg.norm(y)
    x = np.cross(y, z)
    for r in p:
        n = np.array([r["h"], r["k"], r["l"]]) @ (basis if directions else reciprocal)
        n /= np.linalg.norm(n)
        assert n @ z >= -1e-12
        np.testing.assert_allclose([r["x"], r["y"]], [n @ x / (1 + n @ z), n @ y / (1 + n @ z)], atol=1e-12)
    # The radius is tan(theta / 2) of the pole's angle to the view; the projection keeps the cell's angles
    # at the centre: the pole of the view's own zone lies at the origin.
    cubic = latcalc.Cell.cubic(4)
    q = cubic.stereogram(1, view=(0, 0, 1))
    by = {tuple(r[["h", "k", "l"]]): r for r in q}
    assert by[(0, 0, 1)]["x"] == 0 and by[(0, 0, 1)]["y"] == 0
    np.testing.assert_allclose(np.hypot(by[(1, 0, 1)]["x"], by[(1, 0, 1)]["y"]), np.tan(np.radians(45) / 2))


def test_the_first_order_laue_zone():
    si = latcalc.Cell.cubic(5.4309)
    lam = latcalc.electron_wavelength(200)
    # [1 1 0] of the F lattice: the layer h + k = 1 holds no allowed reflection, h + k = 2 holds (1 1 1).
    height = 2 / (5.4309 * np.sqrt(2))
    expected = np.sqrt(2 * height / lam - height ** 2)
    assert si.folz_radius([1, 1, 0], space_group="Fd-3m") == pytest.approx(expected, rel=1e-12)
    assert si.folz_radius([1, 1, 0], space_group="Fd-3m", camera_length=1000) == pytest.approx(
        expected * lam * 1000, rel=1e-12)
    # A primitive lattice has its first layer at n = 1.
    height = 1 / (5.4309 * np.sqrt(2))
    assert si.folz_radius([1, 1, 0]) == pytest.approx(np.sqrt(2 * height / lam - height ** 2), rel=1e-12)


def test_zone_traces_pass_through_their_planes_poles():
    cell = latcalc.Cell.triclinic(5.1, 6.2, 7.3, 81, 95, 102)
    poles = {tuple(r[["h", "k", "l"]]): (r["x"], r["y"]) for r in cell.stereogram(2, view=(1, 1, 1))}
    for zone in [(1, 0, 0), (1, -1, 0), (0, 1, 2)]:
        trace = cell.zone_trace(zone, view=(1, 1, 1), points=4001)
        assert np.all(np.hypot(trace[:, 0], trace[:, 1]) <= 1 + 1e-12)
        in_zone = [h for h in poles if np.dot(h, zone) == 0]
        assert in_zone
        for h in in_zone:
            assert np.min(np.hypot(trace[:, 0] - poles[h][0], trace[:, 1] - poles[h][1])) < 2e-3, (zone, h)
    # Seen down the zone itself, the trace is the primitive circle.
    ring = latcalc.Cell.cubic(4).zone_trace((0, 0, 1), view=(0, 0, 1))
    np.testing.assert_allclose(np.hypot(ring[:, 0], ring[:, 1]), 1, atol=1e-12)
