# Helpers shared by the folders under src/, tests/ and bench/.

# Warnings for our own code; third-party headers are included as SYSTEM.
set(TOLVO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Werror)

# tolvo_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library of one folder under src/. Its headers are included as
# "<folder>/<header>.h", so src/ is the include root.
function(tolvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${TOLVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tolvo_cpp_test(NAME SOURCES ... DEPS ...)
# A GoogleTest executable registered with CTest.
function(tolvo_cpp_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOLVO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
