# Runs inside CTest, before the tests: lists the test cases of one GoogleTest executable and writes one CTest entry
# per test suite (--gtest_filter=Suite.*), named <executable without "test_">.<Suite>. One process per suite instead
# of one per test case keeps the start-up cost of the sanitized executables small, and a failure still names its
# suite. The list is written again only when the executable is newer than it. A window suite whose name ends in
# "At<width>x<height>" (AssembledWindowAt1280x800) runs on a screen of that size: the launcher and the tests read it
# from VELORA_TEST_SCREEN.
#
# Expects: VELORA_TEST_EXECUTABLE, VELORA_TEST_LIST_FILE (the CTest file to write), VELORA_TEST_LABEL,
# VELORA_TEST_WORKING_DIRECTORY, VELORA_TEST_DISCOVERY_TIMEOUT, VELORA_TEST_TIMEOUT (seconds a suite may run before
# CTest stops it); VELORA_TEST_LAUNCHER (optional) is a program that runs each suite's process.

function(_velora_write_suite_tests executable list_file label working_directory discovery_timeout timeout launcher)
  execute_process(
    COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${working_directory}"
    TIMEOUT ${discovery_timeout}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${executable} failed (${result}):\n${output}\n${errors}")
  endif()

  get_filename_component(name "${executable}" NAME)
  string(REGEX REPLACE "^test_" "" stem "${name}")
  # Parameter values printed after the test names may hold list separators or brackets: neutralise them first.
  string(REPLACE ";" "," output "${output}")
  string(REPLACE "[" "<" output "${output}")
  string(REPLACE "]" ">" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(command "[==[${executable}]==]")
  if(launcher)
    set(command "[==[${launcher}]==] ${command}")
  endif()
  set(script "")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with "." (typed suites add "  # TypeParam = ...").
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        continue()
      endif()
      set(environment "")
      if(launcher AND suite MATCHES "At([0-9]+x[0-9]+)$")
        set(environment " ENVIRONMENT VELORA_TEST_SCREEN=${CMAKE_MATCH_1}")
      endif()
      string(APPEND script
        "add_test([==[${stem}.${suite}]==] ${command} [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${stem}.${suite}]==] PROPERTIES LABELS ${label} TIMEOUT ${timeout}"
        " WORKING_DIRECTORY [==[${working_directory}]==]${environment})\n")
    endif()
  endforeach()
  file(WRITE "${list_file}" "${script}")
endfunction()

_velora_write_suite_tests("${VELORA_TEST_EXECUTABLE}" "${VELORA_TEST_LIST_FILE}" "${VELORA_TEST_LABEL}"
                          "${VELORA_TEST_WORKING_DIRECTORY}" "${VELORA_TEST_DISCOVERY_TIMEOUT}"
                          "${VELORA_TEST_TIMEOUT}" "${VELORA_TEST_LAUNCHER}")
