# SPDX-License-Identifier: MIT
"""Cells of every system that the tests share: the free parameters of each, and
its six parameters for gemmi and cctbx."""

CELLS = [
    ("cubic", (5.4309,), (5.4309,) * 3 + (90,) * 3),
    ("tetragonal", (4.59, 2.96), (4.59, 4.59, 2.96, 90, 90, 90)),
    ("orthorhombic", (4.76, 10.2, 5.98), (4.76, 10.2, 5.98, 90, 90, 90)),
    ("hexagonal", (4.9134, 5.4052), (4.9134, 4.9134, 5.4052, 90, 90, 120)),
    ("rhombohedral", (5.43, 55.3), (5.43,) * 3 + (55.3,) * 3),
    ("monoclinic", (5.679, 15.202, 6.522, 118.43), (5.679, 15.202, 6.522, 90, 118.43, 90)),
    ("triclinic", (8.16, 12.87, 14.17, 93.6, 116.3, 89.6), (8.16, 12.87, 14.17, 93.6, 116.3, 89.6)),
]
