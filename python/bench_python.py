#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times latcalc from Python beside gemmi and cctbx: the spacings of 10^6
planes of one cell, single calls, and a list of 10^6 reflections. Rounds are interleaved; the figures are
medians, the ratios those of the medians. Prints figures; checks nothing."""

import statistics
import sys
import time

import numpy as np

import latcalc

try:
    import gemmi
except ImportError:
    gemmi = None
try:
    from cctbx import miller, crystal
    from cctbx.array_family import flex
except ImportError:
    miller = None

CELL = (8.16, 12.87, 14.17, 93.6, 116.3, 89.6)
N = 1_000_000
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 9


def timed(function, repeat=1):
    start = time.perf_counter()
    for _ in range(repeat):
        function()
    return (time.perf_counter() - start) / repeat


def main():
    rng = np.random.default_rng(1)
    hkl = rng.integers(-30, 31, size=(N, 3), dtype=np.int32)
    hkl[np.all(hkl == 0, axis=1)] = (1, 0, 0)
    ours = latcalc.Cell.triclinic(*CELL)
    contenders = {"latcalc spacing(array)": lambda: ours.spacing(hkl)}
    single = {"latcalc spacing(triple)": lambda: ours.spacing((3, -2, 5))}
    if gemmi is not None:
        theirs = gemmi.UnitCell(*CELL)
        contenders["gemmi calculate_d_array"] = lambda: theirs.calculate_d_array(hkl)
        single["gemmi calculate_d"] = lambda: theirs.calculate_d((3, -2, 5))
        np.testing.assert_allclose(ours.spacing(hkl[:1000]), theirs.calculate_d_array(hkl[:1000]), rtol=1e-12)
    if miller is not None:
        symmetry = crystal.symmetry(unit_cell=CELL, space_group_symbol="P1")
        indices = flex.miller_index([tuple(map(int, t)) for t in hkl])
        uc = symmetry.unit_cell()
        contenders["cctbx unit_cell.d"] = lambda: uc.d(indices)
    times = {name: [] for name in list(contenders) + list(single)}
    for _ in range(ROUNDS):
        for name, function in contenders.items():
            times[name].append(timed(function) / N)
        for name, function in single.items():
            times[name].append(timed(function, 100_000) / 1)
    median = {name: statistics.median(t) * 1e9 for name, t in times.items()}
    print(f"medians of {ROUNDS} interleaved rounds, ns per plane (arrays of {N}) or per call")
    for group, base in ((contenders, "gemmi calculate_d_array"), (single, "gemmi calculate_d")):
        for name in group:
            ratio = f"{median[name] / median[base]:.2f}" if base in median else "-"
            print(f"  {name:28s} {median[name]:8.2f}   ours/gemmi {ratio if name.startswith('latcalc') else ''}")

    building(ROUNDS)
    arrays(ROUNDS)
    wide_and_thin(ROUNDS)
    extra_memory()
    reflections(ROUNDS)
    merged_lists(3)
    structures(3)
    indexing(5)


EXTRA = """
import sys
import numpy as np
import latcalc
cell = latcalc.Cell.triclinic(*%r)
n = 10**7
t = np.random.default_rng(0).integers(-30, 31, size=(n, 3))
t[np.all(t == 0, axis=1)] = (1, 0, 0)
t = np.array(t, dtype=sys.argv[1], order=sys.argv[2])
out = np.ones(n)  # its pages touched before the call


def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field))


with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak resident set starts again from here
before = status("VmRSS:")
if sys.argv[3] == "angle":
    cell.plane_angle(t, t[::-1], out=out, workers=int(sys.argv[4]))
else:
    cell.spacing(t, out=out, workers=int(sys.argv[4]))
print(status("VmHWM:") - before)
"""


def extra_memory():
    """The peak resident memory an array call adds beyond its input and its out= array, at 10^7, in a fresh
    interpreter each."""
    import subprocess
    print("extra memory of a call at N=10^7 (peak resident set beyond input and output), KiB")
    for question, dtype, order, workers in (("spacing", "int32", "C", 1), ("spacing", "int32", "F", 1),
                                            ("spacing", "int64", "C", 1), ("spacing", "int64", "F", 1),
                                            ("spacing", "int64", "F", -1), ("angle", "int32", "C", 1)):
        kib = subprocess.run([sys.executable, "-c", EXTRA % (CELL,), dtype, order, question, str(workers)],
                             capture_output=True, text=True, check=True).stdout.strip()
        print(f"  {question:8s} {dtype} {order} workers={workers:<3d} {kib:>8s}")


def building(rounds):
    """A triclinic cell built, alone and with its first spacing, beside gemmi's UnitCell and cctbx's unit_cell."""
    calls = 20_000
    contenders = {"latcalc Cell.triclinic": lambda: latcalc.Cell.triclinic(*CELL),
                  "latcalc and a first spacing": lambda: latcalc.Cell.triclinic(*CELL).spacing((3, -2, 5))}
    if gemmi is not None:
        contenders["gemmi UnitCell"] = lambda: gemmi.UnitCell(*CELL)
        contenders["gemmi and a first spacing"] = lambda: gemmi.UnitCell(*CELL).calculate_d((3, -2, 5))
    if miller is not None:
        from cctbx import uctbx
        contenders["cctbx unit_cell"] = lambda: uctbx.unit_cell(CELL)
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, function in contenders.items():
            times[name].append(timed(function, calls))
    median = {name: statistics.median(t) * 1e6 for name, t in times.items()}
    print("building a cell: us a call; ratios to gemmi's")
    for name, base in (("latcalc Cell.triclinic", "gemmi UnitCell"),
                       ("latcalc and a first spacing", "gemmi and a first spacing")):
        ratio = f"ratio {median[name] / median[base]:.2f}" if base in median else ""
        print(f"  {name:28s} {median[name]:8.3f}   {base} {median.get(base, float('nan')):8.3f}   {ratio}")
    if "cctbx unit_cell" in median:
        print(f"  {'cctbx unit_cell':28s} {median['cctbx unit_cell']:8.3f}")


def arrays(rounds):
    """Spacings of 10^6 and 10^7 planes in each dtype and order, beside gemmi's calculate_d_array; the
    same with every core; plane angles beside the NumPy expression on gemmi's reciprocal metric."""
    ours = latcalc.Cell.triclinic(*CELL)
    theirs = gemmi.UnitCell(*CELL) if gemmi is not None else None
    print("arrays: ns per plane (a pair for angles); ratios to gemmi's calculate_d_array, to the best NumPy form,"
          " of every core to one worker")
    for n in (10**5, 10**6, 10**7):
        rng = np.random.default_rng(n)
        base = rng.integers(-30, 31, size=(n, 3), dtype=np.int64)
        base[np.all(base == 0, axis=1)] = (1, 0, 0)
        out = np.empty(n)
        rows = {}
        for dtype in (np.int32, np.int64):
            for order in ("C", "F"):
                hkl = np.array(base, dtype=dtype, order=order)
                name = f"{np.dtype(dtype).name} {order}"
                rows[f"spacing {name}"] = (lambda h=hkl: ours.spacing(h, out=out),
                                           (lambda h=hkl: theirs.calculate_d_array(h)) if theirs else None)
                rows[f"spacing {name}, all cores"] = (lambda h=hkl: ours.spacing(h, out=out, workers=-1), None)
        p, q = base.astype(np.int32), base[::-1].astype(np.int32)
        if theirs is not None:
            g = theirs.reciprocal_metric_tensor().as_mat33()
            g = np.array(g.tolist())

            def numpy_angles():
                pf, qf = p.astype(float), q.astype(float)
                gp, gq = pf @ g, qf @ g
                c = np.einsum("ij,ij->i", gp, qf) / np.sqrt(np.einsum("ij,ij->i", gp, pf) * np.einsum("ij,ij->i", gq, qf))
                return np.degrees(np.arccos(np.clip(c, -1, 1)))
            np.testing.assert_allclose(numpy_angles()[:1000], ours.plane_angle(p[:1000], q[:1000]), atol=1e-9)
        rows["plane_angle int32 C"] = (lambda: ours.plane_angle(p, q, out=out), numpy_angles if theirs else None)
        rows["plane_angle int32 C, all cores"] = (lambda: ours.plane_angle(p, q, out=out, workers=-1), None)
        times = {name: ([], []) for name in rows}
        for _ in range(rounds):
            for name, (mine, other) in rows.items():
                times[name][0].append(timed(mine) / n)
                if other is not None:
                    times[name][1].append(timed(other) / n)
        for name, (mine, other) in times.items():
            m = statistics.median(mine) * 1e9
            o = statistics.median(other) * 1e9 if other else None
            theirs_text = f"{o:8.2f}  ratio {m / o:.2f}" if o else ""
            if name.endswith(", all cores"):
                theirs_text = f"ratio to one worker {m / (statistics.median(times[name[:-11]][0]) * 1e9):.2f}"
            print(f"  N={n:<9d} {name:32s} {m:8.2f}   {theirs_text}")


def wide_and_thin(rounds):
    """10^6 spacings and plane angles of cells whose edges lie far apart or outside the plain range, and of
    a thin cell, beside the same of an ordinary one."""
    rng = np.random.default_rng(7)
    t = rng.integers(-30, 31, size=(10**6, 3), dtype=np.int32)
    t[np.all(t == 0, axis=1)] = (1, 0, 0)
    u = t[::-1].copy()
    out = np.empty(len(t))
    cells = {"narrow": CELL, "wide (1e-300, 1e300, 1, ...)": (1e-300, 1e300, 1, 80, 85, 95),
             "far apart (1, 1e10, 1, ...)": (1, 1e10, 1, 80, 85, 95), "thin (5, 6, 7, 60, 60, 119.99)": (5, 6, 7, 60, 60, 119.99)}
    times = {name: ([], []) for name in cells}
    for _ in range(rounds):
        for name, parameters in cells.items():
            c = latcalc.Cell.triclinic(*parameters)
            times[name][0].append(timed(lambda: c.spacing(t, out=out)) / len(t))
            times[name][1].append(timed(lambda: c.plane_angle(t, u, out=out, errors="nan")) / len(t))
    median = {name: (statistics.median(s) * 1e9, statistics.median(a) * 1e9) for name, (s, a) in times.items()}
    print("wide and thin cells: ns per plane (a pair for angles), 10^6 int32 triples; ratios to the narrow cell")
    for name, (s, a) in median.items():
        print(f"  {name:32s} spacing {s:8.2f} ratio {s / median['narrow'][0]:6.2f}   "
              f"angle {a:8.2f} ratio {a / median['narrow'][1]:6.2f}")


def reflections(rounds):
    """A list of about 10^6 reflections of the cell down to its d_min, P1, both Friedel mates, and the
    powder lines of the same reflections (some 5 x 10^5), as tuples and as a structured array."""
    ours = latcalc.Cell.triclinic(*CELL)
    d_min = (4 * np.pi * ours.volume / 3 / N) ** (1 / 3)
    contenders = {"latcalc Cell.reflections": lambda: ours.reflections(d_min),
                  "latcalc Cell.powder_lines": lambda: ours.powder_lines(d_min),
                  "latcalc powder_lines, array": lambda: ours.powder_lines(d_min, structured=True)}
    count = len(ours.reflections(d_min))
    if miller is not None:
        symmetry = crystal.symmetry(unit_cell=CELL, space_group_symbol="P1")
        contenders["cctbx miller.build_set"] = lambda: miller.build_set(symmetry, anomalous_flag=True, d_min=d_min)
    if gemmi is not None:
        uc, group = gemmi.UnitCell(*CELL), gemmi.SpaceGroup("P1")
        contenders["gemmi make_miller_array"] = lambda: gemmi.make_miller_array(uc, group, d_min, 0, False)
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, function in contenders.items():
            times[name].append(timed(function) / count)
    median = {name: statistics.median(t) * 1e9 for name, t in times.items()}
    lines = len(ours.powder_lines(d_min))
    print(f"a list of {count} reflections ({lines} powder lines), d_min {d_min:.4f}: ns per reflection;"
          " ratios to cctbx's build_set")
    for name in contenders:
        base = median.get("cctbx miller.build_set")
        ratio = f"ratio {median[name] / base:.2f}" if base and name.startswith("latcalc") else ""
        print(f"  {name:28s} {median[name]:8.2f}   {ratio}")


CRYSTALS = [
    ("Fd-3m", (5.4309,) * 3 + (90,) * 3),
    ("P6_3/mmc", (3.2094, 3.2094, 5.2108, 90, 90, 120)),
    ("R-3c", (4.9896, 4.9896, 17.061, 90, 90, 120)),
    ("P4_2/mnm", (4.5937, 4.5937, 2.9587, 90, 90, 90)),
    ("Pbca", (8.16, 12.87, 14.17, 90, 90, 90)),
    ("P2_1/c", (8.16, 12.87, 14.17, 90, 116.3, 90)),
    ("P-1", CELL),
]


def merged_lists(rounds):
    """Lists of about 10^6 reflections merged by the Laue class, absences left out, beside cctbx's
    build_set for the same group, d_min and merge (anomalous_flag=False)."""
    print("merged lists of about 10^6 reflections (merge='laue' and cctbx's anomalous_flag=False): ns per reflection")
    for group, parameters in CRYSTALS:
        ours = latcalc.Cell(*parameters)
        g = latcalc.SpaceGroup(group)
        # The sphere holds V_sphere / V_cell points: one in each general orbit of the Laue class, and
        # one in each set of centring translations, is listed.
        points = N * g.multiplicity((1, 2, 3)) * g.order / g.multiplicity((1, 2, 3), friedel=False)
        d_min = (4 * np.pi * ours.volume / 3 / points) ** (1 / 3)
        contenders = {"latcalc": lambda: ours.reflections(d_min, space_group=g, merge="laue")}
        count = len(contenders["latcalc"]())
        if miller is not None:
            symmetry = crystal.symmetry(unit_cell=parameters, space_group_symbol="Hall: " + g.hall)
            contenders["cctbx"] = lambda: miller.build_set(symmetry, anomalous_flag=False, d_min=d_min)
        times = {name: [] for name in contenders}
        for _ in range(rounds):
            for name, function in contenders.items():
                times[name].append(timed(function) / count)
        median = {name: statistics.median(t) * 1e9 for name, t in times.items()}
        ratio = f"ours/cctbx {median['latcalc'] / median['cctbx']:.3f}" if "cctbx" in median else ""
        print(f"  {group:9s} {count:8d} reflections  latcalc {median['latcalc']:8.1f}"
              f"  cctbx {median.get('cctbx', float('nan')):8.1f}   {ratio}")


def hundred_atoms():
    """A structure of 100 atoms in the asymmetric unit of P2_1/c (400 in the cell), placed at random
    for the benchmark alone."""
    rng = np.random.default_rng(7)
    types = ["C", "N", "O", "Fe"]
    atoms = [(types[i % 4], tuple(rng.random(3)), 1.0, 0.5 + rng.random()) for i in range(100)]
    return latcalc.Structure(latcalc.Cell.monoclinic(10.1, 12.3, 14.2, 101.5), "P21/c", atoms)


def structures(rounds):
    """Structure factors beside cctbx's direct summation (the same reflections, atoms and factors),
    and a powder pattern to d = 0.5 Angstroms beside pymatgen's XRDCalculator.get_pattern."""
    st = hundred_atoms()
    d_min = 0.5
    hkl = st.cell.reflections(d_min, space_group=st.space_group, merge="friedel")
    contenders = {"latcalc structure_factors": lambda: st.structure_factors(hkl)}
    contenders_threads = {"latcalc workers=-1": lambda: st.structure_factors(hkl, workers=-1)}
    try:
        from cctbx import xray
        c = st.cell
        symmetry = crystal.symmetry(unit_cell=(c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
                                    space_group_symbol="Hall: " + st.space_group.hall)
        scatterers = flex.xray_scatterer()
        for label, t, xyz, occupancy, b in st.sites:
            scatterers.append(xray.scatterer(label, site=xyz, b=b, occupancy=occupancy, scattering_type=t))
        xs = xray.structure(crystal_symmetry=symmetry, scatterers=scatterers)
        xs.scattering_type_registry(table="it1992")
        ms = miller.set(symmetry, flex.miller_index([tuple(map(int, t)) for t in hkl]), anomalous_flag=True)
        contenders["cctbx direct"] = lambda: ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    except ImportError:
        pass
    contenders.update(contenders_threads)
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, function in contenders.items():
            times[name].append(timed(function))
    median = {name: statistics.median(t) for name, t in times.items()}
    terms = len(hkl) * len(st.atoms)
    print(f"structure factors: {len(hkl)} reflections to d = {d_min}, {len(st.atoms)} atoms in the cell;"
          " ns per reflection and atom")
    for name, t in median.items():
        ratio = f"ours/cctbx {t / median['cctbx direct']:.3f}" if "cctbx direct" in median and "latcalc" in name else ""
        print(f"  {name:28s} {t / terms * 1e9:8.3f}   {ratio}")

    lam = latcalc.wavelength("MoKa1")
    top = 2 * np.degrees(np.arcsin(lam / (2 * d_min)))
    contenders = {"latcalc powder_pattern": lambda: st.powder_pattern(lam, (0, top))}
    try:
        import warnings
        from pymatgen.analysis.diffraction.xrd import XRDCalculator
        from pymatgen.core import Lattice, Structure

        a = st.atoms
        lattice = Lattice.from_parameters(c.a, c.b, c.c, c.alpha, c.beta, c.gamma)
        theirs = Structure(lattice, [st.sites[i][1] for i in a["site"]], np.stack([a["x"], a["y"], a["z"]], 1))
        calculator = XRDCalculator(wavelength=lam)

        def pymatgen_pattern():
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                return calculator.get_pattern(theirs, two_theta_range=(0, top))
        contenders["pymatgen get_pattern"] = pymatgen_pattern
    except ImportError:
        pass
    times = {name: [] for name in contenders}
    for _ in range(max(1, rounds // 3)):
        for name, function in contenders.items():
            times[name].append(timed(function))
    median = {name: statistics.median(t) for name, t in times.items()}
    print(f"a powder pattern to d = {d_min} (MoKa1, 2 theta to {top:.2f}), {len(st.atoms)} atoms in the cell: seconds")
    for name, t in median.items():
        ratio = (f"ours/pymatgen {t / median['pymatgen get_pattern']:.4f}"
                 if "pymatgen get_pattern" in median and "latcalc" in name else "")
        print(f"  {name:28s} {t:10.4f}   {ratio}")


def indexing(rounds):
    """A pair of spots indexed by Cell.index_spots beside a brute-force search in NumPy over the same
    planes (every pair of planes of indices up to 10 that the group allows, their spacings and angle
    tested at once)."""
    cell = latcalc.Cell.monoclinic(5.679, 15.202, 6.522, 118.43)
    group = latcalc.SpaceGroup("C2/c")
    g1, g2 = (1, 3, 1), (2, 0, -2)
    d1, d2, angle = round(cell.spacing(g1), 3), round(cell.spacing(g2), 3), round(cell.plane_angle(g1, g2), 1)
    m = 10
    box = np.array([(h, k, l) for h in range(-m, m + 1) for k in range(-m, m + 1) for l in range(-m, m + 1)
                    if (h, k, l) != (0, 0, 0)])
    box = box[~group.is_absent(box)]
    d = cell.spacing(box)

    def brute():
        # Every pair of planes: those of fitting spacings, then their angles.
        near1 = np.abs(d - d1) <= 0.02 * d1
        near2 = np.abs(d - d2) <= 0.02 * d2
        ok = near1[:, None] & near2[None, :]
        p, q = np.nonzero(ok)
        a = cell.plane_angle(box[p], box[q])
        return np.count_nonzero(np.abs(a - angle) <= 1.0)

    contenders = {"latcalc index_spots": lambda: cell.index_spots(d1, d2, angle, space_group=group),
                  "NumPy brute force": brute}
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, function in contenders.items():
            times[name].append(timed(function))
    median = {name: statistics.median(t) for name, t in times.items()}
    pairs = len(box) ** 2
    print(f"indexing a spot pair of a C2/c cell, indices up to {m}: {len(box)} planes, {pairs} pairs of them")
    for name, t in median.items():
        print(f"  {name:28s} {t * 1e3:9.3f} ms  {pairs / t:12.3e} candidate pairs a second"
              f"  {'ours/brute ' + format(t / median['NumPy brute force'], '.3f') if 'latcalc' in name else ''}")


if __name__ == "__main__":
    main()
