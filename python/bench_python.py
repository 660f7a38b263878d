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

    reflections(ROUNDS)


def reflections(rounds):
    """A list of about 10^6 reflections of the cell down to its d_min, P1, both Friedel mates."""
    ours = latcalc.Cell.triclinic(*CELL)
    d_min = (4 * np.pi * ours.volume / 3 / N) ** (1 / 3)
    contenders = {"latcalc Cell.reflections": lambda: ours.reflections(d_min)}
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
    print(f"a list of {count} reflections, d_min {d_min:.4f}: ns per reflection")
    for name in contenders:
        print(f"  {name:28s} {median[name]:8.2f}")


if __name__ == "__main__":
    main()
