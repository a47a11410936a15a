# Helpers shared by the folders under src/, tests/ and bench/.

# Warnings for our own code; third-party headers are included as SYSTEM.
set(TOLVO_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Werror)
# GCC 12 at -O3 reports impossible overlaps inside std::string concatenation
# (-Wrestrict in char_traits.h); the warning is wrong there, so it is off.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TOLVO_WARNINGS -Wno-restrict)
endif()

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

# tolvo_folder_library(NAME [DEPS ...] [PRIVATE_DEPS ...])
# The library of one folder under src/ made of every .cpp below it, so that
# adding a file needs no edit here. A folder without sources yet gives a
# header-only (INTERFACE) library with the same dependencies.
function(tolvo_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(_sources)
    tolvo_library(${name} SOURCES ${_sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tolvo_folder_test(NAME DEPS ...)
# The GoogleTest executable of one folder under tests/cpp/: every .cpp in it.
function(tolvo_folder_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(_sources)
    tolvo_cpp_test(${name} SOURCES ${_sources} DEPS ${ARG_DEPS})
  endif()
endfunction()

# tolvo_add_folders(GLOB_DIR [SKIP name ...])
# add_subdirectory for every folder of GLOB_DIR that has a CMakeLists.txt,
# in name order; SKIP names folders to leave out.
function(tolvo_add_folders dir)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  file(GLOB _files CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  list(SORT _files)
  foreach(_file IN LISTS _files)
    get_filename_component(_folder "${_file}" DIRECTORY)
    get_filename_component(_name "${_folder}" NAME)
    if(NOT _name IN_LIST ARG_SKIP)
      add_subdirectory("${_folder}")
    endif()
  endforeach()
endfunction()
