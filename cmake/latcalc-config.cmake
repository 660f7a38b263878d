# SPDX-License-Identifier: MIT
# find_package(latcalc) gives the target latcalc::geometry.
include("${CMAKE_CURRENT_LIST_DIR}/latcalc-targets.cmake")
