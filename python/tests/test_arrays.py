# SPDX-License-Identifier: MIT
# Array calls: every dtype and layout read in place with the same bits,
# threads that change no bit, and out= as NumPy's ufuncs take it.
import os

import numpy as np
import pytest

import latcalc

CELL = latcalc.Cell.triclinic(5.1, 6.2, 7.3, 80, 95, 100)


def triples(n, limit=40, seed=3):
    t = np.random.default_rng(seed).integers(-limit, limit + 1, size=(n, 3))
    t[np.all(t == 0, axis=1)] = (1, 0, 0)
    return t


def misaligned(t):
    """The triples as int32 one byte past an aligned buffer."""
    raw = np.zeros(t.size * 4 + 1, np.uint8)[1:].view(np.int32).reshape(t.shape)
    raw[...] = t
    return raw


LAYOUTS = {
    "int8": lambda t: t.astype(np.int8),
    "uint16": lambda t: np.abs(t).astype(np.uint16),
    "int32 C": lambda t: t.astype(np.int32),
    "int32 F": lambda t: np.asfortranarray(t.astype(np.int32)),
    "int32 big-endian": lambda t: t.astype(">i4"),
    "int32 misaligned": lambda t: misaligned(t.astype(np.int32)),
    "int64 C": lambda t: t.astype(np.int64),
    "int64 F": lambda t: np.asfortranarray(t),
    "int64 every other row": lambda t: np.repeat(t, 2, axis=0)[::2],
    "uint64 big-endian": lambda t: np.abs(t).astype(">u8"),
    "columns reversed": lambda t: np.ascontiguousarray(t[:, ::-1])[:, ::-1],
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_dtype_and_layout_gives_the_same_bits(layout):
    # Longer than a block, and not a multiple of one.
    t = triples(5000)
    if layout.startswith("uint"):
        t = np.abs(t)
    given = LAYOUTS[layout](t)
    reference = t.astype(np.int32)
    for ask in (CELL.spacing, CELL.d_star_sq):
        np.testing.assert_array_equal(ask(given), ask(reference))
    np.testing.assert_array_equal(CELL.plane_angle(given, given[::-1]), CELL.plane_angle(reference, reference[::-1]))
    np.testing.assert_array_equal(CELL.zone_angle(given, given[0]), [CELL.zone_angle(x, reference[0]) for x in reference.tolist()])


@pytest.mark.parametrize("layout", ["int64 C", "int64 F", "int32 F"])
def test_indices_beyond_the_range_are_refused_as_given_from_every_loader(layout):
    t = triples(3000)
    wide = 2**40 if layout.startswith("int64") else 2**31 - 1
    t = t.astype(np.int64)
    t[2500] = (1, -wide, 0)
    given = LAYOUTS[layout](t) if layout != "int32 F" else np.asfortranarray(t.astype(np.int32))
    with pytest.raises(ValueError, match=rf"\(1 -{wide} 0\) is outside -32768 to 32767 \(row 2500\)"):
        CELL.spacing(given)
    d = CELL.spacing(given, errors="nan")
    assert np.isnan(d[2500]) and np.isnan(d).sum() == 1


@pytest.mark.parametrize("workers", [2, 5, -1, -2])
def test_workers_change_no_bit(workers):
    t = triples(300_000, limit=60)
    for ask in (CELL.spacing, CELL.d_star_sq):
        np.testing.assert_array_equal(ask(t, workers=workers), ask(t))
    np.testing.assert_array_equal(CELL.plane_angle(t, t[::-1], workers=workers), CELL.plane_angle(t, t[::-1]))
    np.testing.assert_array_equal(CELL.two_theta(t, "MoKa1", workers=workers, errors="nan"),
                                  CELL.two_theta(t, "MoKa1", errors="nan"))
    # The earliest error is the one reported, whatever the threads.
    bad = t.copy()
    bad[250_000] = (0, 0, 0)
    bad[100_000] = (70_000, 0, 0)
    with pytest.raises(ValueError, match=r"\(70000 0 0\).*\(row 100000\)"):
        CELL.spacing(bad, workers=workers)
    d = CELL.spacing(bad, workers=workers, errors="nan")
    assert np.isnan(d[[100_000, 250_000]]).all() and np.isnan(d).sum() == 2


def test_a_forked_child_shares_work_among_threads_of_its_own():
    t = triples(300_000, limit=60)
    expected = CELL.spacing(t)
    CELL.spacing(t, workers=-1)  # the parent's threads made
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read)
        same = np.array_equal(CELL.spacing(t, workers=-1), expected)
        os.write(write, b"1" if same else b"0")
        os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as answer:
        assert answer.read() == b"1"
    assert os.waitpid(child, 0)[1] == 0


def test_workers_are_counted_as_scipy_counts_them():
    t = triples(10)
    cores = os.cpu_count()
    assert CELL.spacing(t, workers=-cores).shape == (10,)  # one thread
    for bad in (0, -cores - 1):
        with pytest.raises(ValueError, match="workers must be a positive number"):
            CELL.spacing(t, workers=bad)


def test_out_takes_the_answers_as_ufuncs_do():
    t = triples(3000)
    want = CELL.spacing(t)
    out = np.empty(3000)
    assert CELL.spacing(t, out=out) is out
    np.testing.assert_array_equal(out, want)
    # Strided, and of a broadcast result.
    wide = np.zeros((3000, 2))
    CELL.spacing(t, out=wide[:, 1])
    np.testing.assert_array_equal(wide[:, 1], want)
    assert not wide[:, 0].any()
    table = np.empty((3000, 2))
    CELL.plane_angle(t[:, None, :], t[None, :2, :], out=table)
    np.testing.assert_array_equal(table, CELL.plane_angle(t[:, None, :], t[None, :2, :]))
    # One triple: a 0-d out.
    zero_d = np.empty(())
    assert CELL.spacing([1, 0, 0], out=zero_d) is zero_d and zero_d[()] == CELL.spacing([1, 0, 0])


def test_out_that_shares_the_triples_memory_gets_the_answers_of_the_triples_as_given():
    # int64 triples viewed as float64: each answer would overwrite triples not yet read.
    t = triples(4000).astype(np.int64)
    want = CELL.spacing(t)
    out = t.view(np.float64)[:, 0]
    CELL.spacing(t, out=out)
    np.testing.assert_array_equal(out, want)


@pytest.mark.parametrize("out, error, message", [
    (np.empty(5), ValueError, r"out has the shape \(5,\), not the answers' \(4,\)"),
    (np.empty(4, np.float32), TypeError, "out must be of float64"),
    (np.empty(4, np.int64), TypeError, "out must be of float64"),
    ([0.0] * 4, TypeError, "out must be a numpy.ndarray"),
    (np.broadcast_to(np.empty(1), (4,)), ValueError, "out is read-only"),
])
def test_out_of_the_wrong_kind_is_refused(out, error, message):
    with pytest.raises(error, match=message):
        CELL.spacing(triples(4), out=out)
