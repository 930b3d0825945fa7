# One library target per subsystem folder. Sources are globbed, so adding a file needs no edit here;
# the layers are fixed by the LINKS each target names (only interface targets may link Qt).
#
# velora_library(NAME DIRS <folders...> [LINKS <targets...>] [PRIVATE_LINKS <targets...>])
function(velora_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS;PRIVATE_LINKS" ${ARGN})
  set(sources "")
  set(includes "")
  foreach(dir IN LISTS ARG_DIRS)
    set(abs ${CMAKE_SOURCE_DIR}/${dir})
    file(GLOB found CONFIGURE_DEPENDS ${abs}/*.cpp ${abs}/*.c)
    list(APPEND sources ${found})
    list(APPEND includes ${abs})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${includes} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS} ${ARG_PRIVATE_LINKS})
  endif()
endfunction()

# Test areas mirror the source folders. In tests/<area>/, files named *_gl_test.cpp need an offscreen OpenGL
# context (label gl), *_gui_test.cpp need Qt and a display (label gui), every other *.cpp is a unit test.
# velora_test_area(<area folder> LINKS <targets...> [GUI_LINKS <targets...>])
function(velora_test_area area)
  cmake_parse_arguments(ARG "" "" "LINKS;GUI_LINKS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tests/${area})
  string(REPLACE "/" "_" stem ${area})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB gl CONFIGURE_DEPENDS ${dir}/*_gl_test.cpp)
  file(GLOB gui CONFIGURE_DEPENDS ${dir}/*_gui_test.cpp)
  set(unit ${all})
  if(gl OR gui)
    list(REMOVE_ITEM unit ${gl} ${gui})
  endif()
  _velora_test_exe(test_${stem} unit "${unit}" "${ARG_LINKS}")
  _velora_test_exe(test_${stem}_gl gl "${gl}" "${ARG_LINKS}")
  _velora_test_exe(test_${stem}_gui gui "${gui}" "${ARG_LINKS};${ARG_GUI_LINKS}")
endfunction()

# Test sources are compiled at -Og in the debug (sanitized) build: most of their cost is code generation for the
# assertion macros, which optimisation multiplies, while the code under test keeps its own flags.
set(VELORA_TEST_COMPILE_OPTIONS $<$<CONFIG:Debug>:-Og>)

# The GoogleTest and standard headers every test includes, precompiled once and reused by every test executable
# (the flags above must match for the compiler to accept the shared header).
function(_velora_test_precompiled_headers)
  if(TARGET VeloraTestPrecompiled)
    return()
  endif()
  add_library(VeloraTestPrecompiled OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VeloraTestPrecompiled.cpp)
  target_link_libraries(VeloraTestPrecompiled PRIVATE GTest::gtest)
  target_compile_options(VeloraTestPrecompiled PRIVATE ${VELORA_TEST_COMPILE_OPTIONS})
  target_precompile_headers(VeloraTestPrecompiled PRIVATE
    <gtest/gtest.h> <algorithm> <cmath> <cstdint> <functional> <map> <memory> <string> <vector>)
endfunction()

function(_velora_test_exe exe label sources links)
  if(NOT sources)
    return()
  endif()
  _velora_test_precompiled_headers()
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${links} VeloraTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${exe} PRIVATE ${VELORA_TEST_COMPILE_OPTIONS})
  # User-interface tests drive real widgets with Qt Test's events and waits.
  if(label STREQUAL "gui")
    target_link_libraries(${exe} PRIVATE Qt6::Test)
  endif()
  # Qt makes the user-interface tests, and any test linking a Qt library, position-independent, which the
  # shared header was not built for.
  set(qt_libraries VeloraApp YKBaseInterface YKChannelsView)
  set(links_qt FALSE)
  foreach(link IN LISTS links)
    if(link IN_LIST qt_libraries)
      set(links_qt TRUE)
    endif()
  endforeach()
  if(NOT label STREQUAL "gui" AND NOT links_qt)
    target_precompile_headers(${exe} REUSE_FROM VeloraTestPrecompiled)
  endif()
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
  add_dependencies(${exe} velora_resources)
  _velora_test_suites(${exe} ${label})
endfunction()

# Seconds a test suite may run before CTest stops it, by label: about four times the slowest suite of the label
# on a loaded machine (sanitized build, three suites at a time on a share of eight busy cores: window suites up to
# 330 s, OpenGL suites 120 s, unit suites 80 s), and short enough that a suite that hangs still lets the whole run
# end well inside CI's 90 minutes.
set(VELORA_SUITE_TIMEOUT_unit 600)
set(VELORA_SUITE_TIMEOUT_gl 600)
set(VELORA_SUITE_TIMEOUT_gui 1200)

# One CTest entry per test suite of the executable, listed by cmake/VeloraTestSuites.cmake when CTest starts
# (and again whenever the executable changed). Listing a sanitized binary takes seconds on a busy machine.
function(_velora_test_suites exe label)
  set(executable ${CMAKE_BINARY_DIR}/bin/tests/${exe})
  # Window tests run on a display of their own: on one shared with the tests running beside them, another
  # process's window takes the keyboard focus away.
  set(launcher "")
  if(label STREQUAL "gui")
    set(launcher ${PROJECT_SOURCE_DIR}/tests/support/run-on-own-display.sh)
  endif()
  # CTest stops a suite that runs past its limit, so that a test that hangs fails its suite instead of holding the
  # whole run until CI's own limit.
  set(timeout ${VELORA_SUITE_TIMEOUT_${label}})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
  # The list is written again when the executable or the way its suites are run changed: the include file is
  # rewritten only when its text changes, so that its date says so.
  string(CONCAT content
    "if(EXISTS [==[${executable}]==])\n"
    "  if(NOT EXISTS [==[${list_file}]==] OR [==[${executable}]==] IS_NEWER_THAN [==[${list_file}]==]\n"
    "     OR [==[${include_file}]==] IS_NEWER_THAN [==[${list_file}]==])\n"
    "    set(VELORA_TEST_EXECUTABLE [==[${executable}]==])\n"
    "    set(VELORA_TEST_LIST_FILE [==[${list_file}]==])\n"
    "    set(VELORA_TEST_LABEL ${label})\n"
    "    set(VELORA_TEST_LAUNCHER [==[${launcher}]==])\n"
    "    set(VELORA_TEST_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(VELORA_TEST_DISCOVERY_TIMEOUT 120)\n"
    "    set(VELORA_TEST_TIMEOUT ${timeout})\n"
    "    include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VeloraTestSuites.cmake]==])\n"
    "  endif()\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test([==[${exe}_NOT_BUILT]==] [==[${exe}_NOT_BUILT]==])\n"
    "endif()\n")
  set(written "")
  if(EXISTS ${include_file})
    file(READ ${include_file} written)
  endif()
  if(NOT content STREQUAL written)
    file(WRITE ${include_file} "${content}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Benchmarks: bench/<area>/*.cpp become one executable per area, linked like that area's tests.
# velora_bench_area(<area folder> LINKS <targets...>)
function(velora_bench_area area)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" stem ${area})
  add_executable(bench_${stem} ${sources})
  target_link_libraries(bench_${stem} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(bench_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/bench)
endfunction()
