# SPDX-License-Identifier: MIT
"""Prints where, relative to the install prefix given, this Python looks for
modules: its own folder for the local administrator where that lies in the
prefix (Debian's /usr/local/lib/python3.X/dist-packages), the distribution's
folder for the interpreter's own prefix, else the standard layout."""

import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
own = sysconfig.get_path("platlib")
if prefix == os.path.normpath(sys.base_prefix) and "deb_system" in sysconfig.get_scheme_names():
    path = sysconfig.get_path("platlib", "deb_system")
elif os.path.commonpath([own, prefix]) == prefix:
    path = own
else:
    path = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
print(os.path.relpath(path, prefix))
