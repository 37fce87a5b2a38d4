# Tests marked CONCURRENT also run under ThreadSanitizer.

find_package(GTest REQUIRED)
find_program(ORBEL_PYTHON python3 HINTS /usr/bin REQUIRED)
include(GoogleTest)

# Limits a few times what a test takes on a loaded machine, so that a hang fails in seconds rather than
# minutes. Sanitized and unoptimised builds run the same tests slower, and their limits grow by the factor.
if(ORBEL_SANITIZE MATCHES "thread")
  set(default_factor 6)
elseif(ORBEL_SANITIZE)
  set(default_factor 4)
elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(default_factor 2)
else()
  set(default_factor 1)
endif()
set(ORBEL_TIMEOUT_FACTOR ${default_factor} CACHE STRING "How many times longer tests may take than optimised")
# One test case of a unit test program, the longest of which takes a few seconds, and ten on a busy machine.
math(EXPR ORBEL_TEST_TIMEOUT "30 * ${ORBEL_TIMEOUT_FACTOR}")
# One script of program tests, unless its folder gives its own.
set(ORBEL_PROGRAM_TEST_SECONDS 90)

# Test helpers are included as "support/NAME.h".
include_directories(${PROJECT_SOURCE_DIR}/tests)

# What tests/support/harness.py needs to find the programs and to compile against the build tree.
list(JOIN ORBEL_SANITIZER_FLAGS " " sanitizer_flags)
set(ORBEL_HARNESS_ENVIRONMENT
    ORBEL_BUILD_DIR=${PROJECT_BINARY_DIR}
    ORBEL_CXX=${CMAKE_CXX_COMPILER}
    "ORBEL_SANITIZER_FLAGS=${sanitizer_flags}"
    PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/support
    ORBEL_TIMEOUT_FACTOR=${ORBEL_TIMEOUT_FACTOR}
    PYTHONDONTWRITEBYTECODE=1)

function(_orbel_test_label variable concurrent)
  if(concurrent)
    set(${variable} concurrent PARENT_SCOPE)
  else()
    set(${variable} sequential PARENT_SCOPE)
  endif()
endfunction()

# orbel_unit_tests(NAME [USES ...] [CONCURRENT] [SECONDS n] [SOURCES ...]) builds the folder's *_test.cpp into
# NAME_tests. Each test case runs in a process of its own, with the folder's own limit where it gives one.
function(orbel_unit_tests name)
  cmake_parse_arguments(arg "CONCURRENT" "SECONDS" "USES;SOURCES" ${ARGN})
  set(timeout ${ORBEL_TEST_TIMEOUT})
  if(arg_SECONDS)
    math(EXPR timeout "${arg_SECONDS} * ${ORBEL_TIMEOUT_FACTOR}")
  endif()
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS *_test.cpp)
  endif()
  orbel_executable(${name}_tests SOURCES ${arg_SOURCES} USES ${arg_USES} GTest::gmock GTest::gtest_main)
  _orbel_test_label(label ${arg_CONCURRENT})
  gtest_discover_tests(${name}_tests TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       NO_PRETTY_VALUES PROPERTIES LABELS ${label} TIMEOUT ${timeout})
endfunction()

# orbel_program_tests([CONCURRENT] [SECONDS n] [SOURCES ...]) runs each of the folder's test_*.py with
# unittest, each within n seconds of an optimised build. Its waits on programs, sockets and threads fail
# sooner, by the limits of tests/support/harness.py.
function(orbel_program_tests)
  cmake_parse_arguments(arg "CONCURRENT" "SECONDS" "SOURCES" ${ARGN})
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS test_*.py)
  endif()
  if(NOT arg_SECONDS)
    set(arg_SECONDS ${ORBEL_PROGRAM_TEST_SECONDS})
  endif()
  math(EXPR timeout "${arg_SECONDS} * ${ORBEL_TIMEOUT_FACTOR}")
  _orbel_test_label(label ${arg_CONCURRENT})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  foreach(script IN LISTS arg_SOURCES)
    cmake_path(GET script STEM module)
    add_test(NAME ${folder}.${module} COMMAND ${ORBEL_PYTHON} -m unittest ${module}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${folder}.${module} PROPERTIES
                         LABELS ${label} TIMEOUT ${timeout} ENVIRONMENT "${ORBEL_HARNESS_ENVIRONMENT}")
  endforeach()
endfunction()
