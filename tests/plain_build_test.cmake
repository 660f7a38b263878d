# SPDX-License-Identifier: MIT
# Configures the project with GoogleTest hidden: the configure step
# says the tests are off and why, and the program and the library build.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -DCMAKE_CXX_COMPILER=${CXX}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${out}")
endif()
if(NOT out MATCHES "Tests are off: GoogleTest \\(libgtest-dev\\) not found")
  message(FATAL_ERROR "configure did not say that the tests are off:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" -j 4 RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/latcalc" OR NOT EXISTS "${WORK_DIR}/liblatcalc.a")
  message(FATAL_ERROR "the plain build failed:\n${out}")
endif()
if(EXISTS "${WORK_DIR}/tests")
  message(FATAL_ERROR "the tests were configured without their tools")
endif()
