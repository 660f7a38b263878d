# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, checks what it holds, then builds
# and runs programs that use the installed library (tests/check-consumers).
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${out}")
  endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file bin/latcalc share/man/man1/latcalc.1 include/latcalc/geometry.h include/latcalc/cell.h ${LIBDIR}/liblatcalc.a
        ${LIBDIR}/pkgconfig/latcalc.pc ${LIBDIR}/cmake/latcalc/latcalc-config.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Installed into a prefix other than the configured one, latcalc.pc finds it.
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
run("${SOURCE_DIR}/check-consumers" "${prefix}" "${WORK_DIR}/consumers" "${CXX}")
