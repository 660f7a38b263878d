# SPDX-License-Identifier: MIT
"""Crystal structures: structure factors against cctbx's direct summation,
powder patterns against pymatgen's XRDCalculator (neither used by the
library), and the CIF reader's answers and refusals."""

import math
import os
import pathlib
import warnings

import numpy as np
import pytest

import latcalc

STRUCTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "structures"
FILES = sorted(STRUCTURES.glob("*.cif"))


def made_up():
    """Two structures of low symmetry, their atoms placed for the tests alone."""
    return [
        latcalc.Structure(latcalc.Cell.monoclinic(5.2, 7.9, 6.1, 104.5), "P21/c",
                          [("Fe1", "Fe3+", (0.11, 0.23, 0.37), 1.0, 0.5), ("O1", "O", (0.31, 0.07, 0.19), 0.8, 0.9),
                           ("C1", "C", (0.5, 0, 0.5), 1.0, 1.2)]),
        latcalc.Structure(latcalc.Cell.triclinic(5.1, 6.2, 7.3, 81, 95, 102), "P-1",
                          [("Si", (0.13, 0.41, 0.27), 1, 0.4), ("O", (0.35, 0.12, 0.81), 0.5, 1.1)]),
    ]


def every_structure():
    return [latcalc.Structure.from_cif(f) for f in FILES] + made_up()


def element(type_symbol):
    return type_symbol.rstrip("+-0123456789")


# --- structure factors against cctbx ----------------------------------------------


def gaussians(radiation, symbol):
    """The factor of an element in double precision, from the tables that
    the library compiles in (gemmi's), for cctbx, whose own tables are in
    single precision."""
    gemmi = pytest.importorskip("gemmi")
    from cctbx.eltbx import xray_scattering

    e = gemmi.Element(symbol)
    coefs = {"xray": e.it92, "electron": e.c4322, "neutron": e.neutron92}[radiation].get_coefs()
    n = {"xray": 4, "electron": 5, "neutron": 0}[radiation]
    c = coefs[2 * n] if len(coefs) > 2 * n else 0.0
    return xray_scattering.gaussian(coefs[:n], coefs[n:2 * n], c)


def cctbx_factors(st, hkl, radiation=None, table=None):
    from cctbx import crystal, miller, xray
    from cctbx.array_family import flex

    c = st.cell
    symmetry = crystal.symmetry(unit_cell=(c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
                                space_group_symbol="Hall: " + st.space_group.hall)
    scatterers = flex.xray_scatterer()
    for label, type_symbol, xyz, occupancy, b in st.sites:
        # gemmi's tables hold neutral atoms alone: cctbx is asked for the same.
        scatterers.append(xray.scatterer(label, site=xyz, b=b, occupancy=occupancy,
                                         scattering_type=element(type_symbol)))
    xs = xray.structure(special_position_settings=crystal.special_position_settings(symmetry, 0.05),
                        scatterers=scatterers)
    if table:
        xs.scattering_type_registry(table=table)
    else:
        xs.scattering_type_registry(custom_dict={e: gaussians(radiation, e) for e in {element(s[1]) for s in st.sites}})
    ms = miller.set(symmetry, flex.miller_index([tuple(int(i) for i in t) for t in hkl]), anomalous_flag=True)
    return np.array(ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data())


@pytest.mark.parametrize("radiation,table", [("xray", "it1992"), ("electron", "electron"), ("neutron", "neutron")])
def test_structure_factors_are_those_of_cctbx(radiation, table):
    pytest.importorskip("cctbx.xray")
    for st in every_structure():
        hkl = st.cell.reflections(0.7, space_group=st.space_group)
        ours = st.structure_factors(hkl, radiation)
        theirs = cctbx_factors(st, hkl, radiation)
        strong = np.abs(theirs) > 1e-6 * np.abs(theirs).max()
        np.testing.assert_allclose(np.abs(ours[strong]), np.abs(theirs[strong]), rtol=1e-6, err_msg=repr(st))
        # The phases too: the complex factors agree to the same part of the largest.
        assert np.abs(ours - theirs).max() <= 1e-9 * np.abs(theirs).max()
        # cctbx's own tables, in single precision, are the same tables.
        tabled = cctbx_factors(st, hkl, table=table)
        assert np.abs(ours - tabled).max() <= 1e-6 * np.abs(tabled).max()
    # Silicon's (2 2 2), which the group allows, has no intensity from atoms at 8a.
    si = latcalc.Structure.from_cif(STRUCTURES / "silicon.cif")
    assert abs(si.structure_factors([2, 2, 2])) < 1e-12


def test_structure_factors_of_arrays_and_workers():
    st = latcalc.Structure.from_cif(STRUCTURES / "calcite.cif")
    hkl = st.cell.reflections(0.5, space_group=st.space_group).reshape(-1, 2, 3)
    f = st.structure_factors(hkl)
    assert f.shape == hkl.shape[:-1] and f.dtype == np.complex128
    np.testing.assert_array_equal(f, st.structure_factors(hkl, workers=-1))
    assert st.structure_factors(hkl[3, 1]) == f[3, 1]
    # F(000) counts the electrons of the cell: 6 CaCO3 of 50 each.
    assert st.structure_factors([0, 0, 0]).real == pytest.approx(300, rel=2e-3)
    with pytest.raises(ValueError, match="radiation"):
        st.structure_factors([1, 0, 4], "gamma")
    with pytest.raises(ValueError, match="outside"):
        st.structure_factors([40000, 0, 0])


# --- powder patterns against pymatgen ---------------------------------------------


def pymatgen_structure(st):
    from pymatgen.core import Lattice, Structure

    c = st.cell
    atoms = st.atoms
    species = [element(st.sites[i][1]) for i in atoms["site"]]
    occupancy = [st.sites[i][3] for i in atoms["site"]]
    coords = np.stack([atoms["x"], atoms["y"], atoms["z"]], axis=1)
    lattice = Lattice.from_parameters(c.a, c.b, c.c, c.alpha, c.beta, c.gamma)
    return Structure(lattice, [{s: o} for s, o in zip(species, occupancy)], coords)


def test_patterns_are_those_of_pymatgen():
    pytest.importorskip("pymatgen.analysis.diffraction.xrd")
    from pymatgen.analysis.diffraction.xrd import XRDCalculator

    for st in every_structure():
        lam = 1.54059292
        # pymatgen takes one displacement an element: the test structures have one site an element.
        dw = {element(t): b for _, t, _, _, b in st.sites}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            theirs = XRDCalculator(wavelength=lam, debye_waller_factors=dw).get_pattern(
                pymatgen_structure(st), two_theta_range=(0, 120))
        ours = st.powder_pattern(lam, (0, 120))
        for x, y in zip(theirs.x, theirs.y):
            if y < 1:
                continue
            i = np.argmin(np.abs(ours["two_theta"] - x))
            assert abs(ours["two_theta"][i] - x) < 1e-3, (st, x)
            # Within 2 of the strongest's 100: pymatgen's own fit of the
            # scattering factors differs from the Tables' by up to a part in 100.
            assert abs(ours["intensity"][i] - y) < 2, (st, x, y, ours["intensity"][i])


def test_silicon_pattern():
    si = latcalc.Structure.from_cif(STRUCTURES / "silicon.cif")
    p = si.powder_pattern("CuKa1", (20, 100))
    assert [tuple(r) for r in p[["h", "k", "l"]]] == [(1, 1, 1), (2, 2, 0), (3, 1, 1), (4, 0, 0), (3, 3, 1),
                                                      (4, 2, 2), (5, 1, 1)]
    assert p["intensity"].max() == 100 and p["intensity"][0] == 100
    assert list(p["multiplicity"]) == [8, 12, 24, 6, 24, 24, 32]  # (5 1 1) and (3 3 3) in one line
    np.testing.assert_allclose(p["two_theta"][:2], [28.4425, 47.3030], atol=1e-4)
    lp = (1 + math.cos(math.radians(p["two_theta"][0])) ** 2) / 2
    theta = math.radians(p["two_theta"][0] / 2)
    assert p["lp"][0] == pytest.approx(lp / (math.sin(theta) ** 2 * math.cos(theta)), rel=1e-12)
    # K-alpha2 at half the intensity of K-alpha1, line by line.
    both = si.powder_pattern("Cu", (20, 100), doublet=True)
    one, two = both[both["wavelength"] == 1], both[both["wavelength"] == 2]
    assert len(one) == len(two) and (two["two_theta"] > one["two_theta"]).all()
    np.testing.assert_allclose(two["intensity"] / one["intensity"] * one["lp"] / two["lp"], 0.5, rtol=1e-12)
    # Neutrons see no polarisation; their (2 2 0) is stronger than X-rays'.
    n = si.powder_pattern(1.5, (20, 100), "neutron")
    assert n["intensity"][1] > si.powder_pattern(1.5, (20, 100))["intensity"][1]


def test_profile_and_its_shape():
    si = latcalc.Structure.from_cif(STRUCTURES / "silicon.cif")
    lines = si.powder_pattern("CuKa1", (20, 60))
    prof = si.profile("CuKa1", (20, 60), step=0.005, fwhm=0.1)
    assert prof.dtype.names == ("two_theta", "intensity") and prof["two_theta"][-1] == pytest.approx(60)
    # Each line's area is its intensity (up to the Lorentzian tails beyond the grid).
    area = prof["intensity"].sum() * 0.005
    assert area == pytest.approx(lines["intensity"].sum(), rel=0.02)
    peak = prof["two_theta"][np.argmax(prof["intensity"])]
    assert abs(peak - lines["two_theta"][0]) <= 0.005
    # Caglioti widths grow with the angle.
    wide = si.profile("CuKa1", (20, 60), caglioti=(0.02, -0.01, 0.005), eta=0)
    assert wide["intensity"].max() > 0
    for bad, match in [(dict(fwhm=0), "fwhm"), (dict(eta=2), "eta"), (dict(step=-1), "step"),
                       (dict(caglioti=(1, 2)), "caglioti")]:
        with pytest.raises(ValueError, match=match):
            si.profile("CuKa1", (20, 60), **bad)


def test_plot_draws_the_pattern():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    si = latcalc.Structure.from_cif(STRUCTURES / "silicon.cif")
    ax = si.plot("CuKa1", (20, 100), labels=3)
    assert [t.get_text() for t in ax.texts] == ["1 1 1", "2 2 0", "3 1 1"]
    assert ax.get_xlim() == (20, 100)


# --- structures and their CIFs ------------------------------------------------------


@pytest.mark.parametrize("name,formula,z,density,group", [
    ("silicon", "Si", 8, 2.329, "F d -3 m:1"),
    ("quartz", "O2 Si", 3, 2.649, "P 32 2 1"),
    ("rock_salt", "Cl Na", 4, 2.164, "F m -3 m"),
    ("caesium_chloride", "Cl Cs", 1, 3.989, "P m -3 m"),
    ("corundum", "Al2 O3", 6, 3.984, "R -3 c:H"),
    ("rutile", "O2 Ti", 2, 4.248, "P 42/m n m"),
    ("calcite", "C Ca O3", 6, 2.711, "R -3 c:H"),
])
def test_structures_read_from_cif(name, formula, z, density, group):
    st = latcalc.Structure.from_cif(STRUCTURES / (name + ".cif"))
    assert (st.formula, st.z, st.space_group.hm) == (formula, z, group)
    assert st.density == pytest.approx(density, abs=1e-3)
    assert st.volume == st.cell.volume


def test_sites_on_special_positions():
    quartz = latcalc.Structure.from_cif(STRUCTURES / "quartz.cif")
    # Si, given at z = 0.666667, lies on the 2-fold axis at 2/3: three images, not six.
    assert np.bincount(quartz.atoms["site"]).tolist() == [3, 6]
    assert quartz.sites[0][2][2] == pytest.approx(2 / 3, abs=1e-15)
    rutile = latcalc.Structure.from_cif(STRUCTURES / "rutile.cif")
    assert rutile.notes == ["2 sites take the isotropic equivalent of their anisotropic displacements"]
    # U_eq = (U11 + U22 + U33) / 3 in a tetragonal cell.
    assert rutile.sites[0][4] == pytest.approx(8 * math.pi ** 2 * (0.0066 + 0.0066 + 0.0043) / 3)
    assert latcalc.Structure.from_cif(STRUCTURES / "silicon.cif").notes == []


def test_structure_from_its_parts_and_a_gemmi_cell():
    gemmi = pytest.importorskip("gemmi")
    st = latcalc.Structure(gemmi.UnitCell(4.123, 4.123, 4.123, 90, 90, 90), 221,
                           [("Cs", (0, 0, 0)), ("Cl", (0.5, 0.5, 0.5), 1.0, 1.5)])
    assert st.cell.system == "cubic" and st.formula == "Cl Cs" and st.sites[1] == ("Cl2", "Cl", (0.5, 0.5, 0.5), 1.0, 1.5)
    assert latcalc.Cell(gemmi.UnitCell(4.9134, 4.9134, 5.4052, 90, 90, 120)).system == "hexagonal"
    for atoms, match in [([("Xx", (0, 0, 0))], "names no element"), ([("Si", (0, 0, 0), 1.5)], "occupancy"),
                         ([("Si", (0, 0, 0), 1, -1)], "displacement"), ([("Si", (0, 0))], "three coordinates")]:
        with pytest.raises(ValueError, match=match):
            latcalc.Structure(latcalc.Cell.cubic(5), "Pm-3m", atoms)
    with pytest.raises(latcalc.StructureError, match="does not fit"):
        latcalc.Structure(latcalc.Cell.tetragonal(5, 6), "Pm-3m", [("Si", (0, 0, 0))])


HEAD = "data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"


@pytest.mark.parametrize("text,message", [
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 221\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
     "_atom_site_fract_y\n_atom_site_fract_z\nSi1 0.1 0.2\n", r"bad\.cif:9:1: Wrong number of values in the loop"),
    (HEAD + "_cell_angle_gamma 9x\n", r"bad\.cif:7: _cell_angle_gamma: '9x' is not a number"),
    (HEAD + "_space_group_IT_number 221\n_atom_site_fract_x 0\n", r"bad\.cif: data_x: no _cell_angle_gamma"),
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 231\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
     "_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 0 0\n", r"bad\.cif:8: _space_group_IT_number: unknown space group"),
    (HEAD + "_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y,q\n",
     r"bad\.cif:8: _symmetry_equiv_pos_as_xyz: the operation '-x,y,q' cannot be read"),
    # gemmi's reader would overflow on a long number (found by the fuzzer).
    (HEAD + "_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n'x,4555555555555555y,z'\n",
     r"bad\.cif:8: _symmetry_equiv_pos_as_xyz: the operation 'x,4555555555555555y,z' cannot be read: a number"),
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 221\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
     "_atom_site_fract_y\n_atom_site_fract_z\nQq1 0 0.5 0\n", r"bad\.cif:9: the site Qq1 has no _atom_site_type_symbol"),
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 221\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
     "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\nSi1 0 0.5 0 1.2(3)\n",
     r"bad\.cif:9: _atom_site_occupancy of Si1: not in \(0, 1\]"),
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 221\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
     "_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 half 0\n", r"bad\.cif:9: _atom_site_fract_y of Si1: 'half' is not a number"),
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 221\n", r"bad\.cif: data_x: no _atom_site_fract_x"),
    (HEAD + "_cell_angle_gamma 90\n_space_group_IT_number 75\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
     "_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 0 0\n", None),
    (HEAD.replace("_cell_length_c 5", "_cell_length_c 6") + "_cell_angle_gamma 90\n_space_group_IT_number 221\nloop_\n"
     "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 0 0\n",
     r"bad\.cif: data_x: the space group P m -3 m .* does not fit the tetragonal cell"),
    ("data_y\n_chemical_name_common quartz\n", r"bad\.cif: no data block has a cell and atoms"),
])
def test_cif_refusals_name_the_place(text, message):
    if message is None:
        assert latcalc.Structure.from_cif_text(text, "bad.cif").space_group.number == 75
        return
    with pytest.raises(latcalc.StructureError, match=message):
        latcalc.Structure.from_cif_text(text, "bad.cif")


def test_cif_files_that_cannot_be_opened(tmp_path):
    with pytest.raises(FileNotFoundError):
        latcalc.Structure.from_cif(tmp_path / "none.cif")
    with pytest.raises(OSError):
        latcalc.Structure.from_cif(tmp_path)


# --- radiation -----------------------------------------------------------------------


def test_the_lines_of_the_anodes():
    # Table 4.2.2.1 of International Tables Vol. C, as pymatgen has it too (but Co K-beta, and the
    # K-alpha1 of Cu and Mo, given here to more digits from Table 4.2.2.6).
    table = {"CrKa1": 2.28970, "CrKa2": 2.29361, "CrKb": 2.08487, "FeKa1": 1.93604, "FeKa2": 1.93998,
             "FeKb": 1.75661, "CoKa1": 1.78897, "CoKa2": 1.79285, "CoKb": 1.62079, "CuKa2": 1.54439,
             "CuKb": 1.39222, "MoKa2": 0.71359, "MoKb": 0.63229, "AgKa1": 0.55941, "AgKa2": 0.56380,
             "AgKb": 0.49707, "CuKa1": 1.54059292, "MoKa1": 0.70931713}
    for name, value in table.items():
        assert latcalc.wavelength(name) == value
        assert latcalc.wavelength(name.lower()) == value and latcalc.wavelength(name.upper()) == value
    for anode in ["Cr", "Fe", "Co", "Cu", "Mo", "Ag"]:
        assert latcalc.wavelength(anode + "Ka") == pytest.approx(
            (2 * table[anode + "Ka1"] + table[anode + "Ka2"]) / 3, rel=1e-15)
        assert latcalc.wavelength(anode + "Kalpha1") == table[anode + "Ka1"]
    assert latcalc.wavelength("CuKa") == pytest.approx(1.54186, abs=1e-5)
    for bad in ["Cu", "CuKa3", "ZnKa1", "CuKa1 "]:
        with pytest.raises(ValueError, match="no such X-ray line"):
            latcalc.wavelength(bad)


# --- lines at measured values ----------------------------------------------------


def test_which_finds_the_lines_at_measured_values():
    si = latcalc.Cell.cubic(5.4309)
    lines = si.powder_lines(1.0, space_group="Fd-3m", wavelength="CuKa1")
    found = si.which(lines["d"][:5] + 0.004, space_group="Fd-3m")
    assert [tuple(r) for r in found[["h", "k", "l"]]] == [tuple(r) for r in lines[["h", "k", "l"]][:5]]
    np.testing.assert_allclose(found["error"], -0.004, atol=1e-12)
    # By 2 theta: (2 0 0) is absent in Fd-3m, but a primitive lattice has it.
    assert len(si.which([32.96], wavelength="CuKa1", space_group="Fd-3m")) == 0
    primitive = si.which([32.96], wavelength="CuKa1")
    assert tuple(primitive[["h", "k", "l"]][0]) == (2, 0, 0) and abs(primitive["error"][0]) < 0.05
    # Nearest first; a wide tolerance finds neighbours too.
    wide = si.which([1.6], tolerance=0.1)
    assert np.all(np.diff(np.abs(wide["error"])) >= 0) and len(wide) >= 2
    with pytest.raises(ValueError):
        si.which([0.005], tolerance=0.01)
    # The structured lines hold what the tuples do.
    tuples = si.powder_lines(1.0, space_group="Fd-3m")
    assert [(d, m, (h, k, l)) for d, m, h, k, l, _ in lines.tolist()] == [t[:3] for t in tuples]
    np.testing.assert_array_equal(lines["two_theta"], si.two_theta(np.stack([lines["h"], lines["k"], lines["l"]], 1),
                                                                   "CuKa1"))
