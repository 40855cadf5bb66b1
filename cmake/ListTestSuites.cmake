# Writes one CTest entry per GoogleTest suite of a test program, run after
# each build of it:
#   cmake -DEXE=kerfcut_tests -DEMULATOR="wine|run" -DOUTPUT=unit_suites.cmake
#         -DLABELS="unit|wine" -P ListTestSuites.cmake
# EMULATOR and LABELS are lists with "|" between the items (empty: none). The
# entry of suite S is named unit.S and runs the program with --gtest_filter=S.*;
# a parameterised suite keeps its full name (unit.Prefix/S).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" labels "${LABELS}")
list(REMOVE_ITEM labels "")
execute_process(COMMAND ${emulator} ${EXE} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
string(REPLACE "\r" "" listing "${listing}")
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listing}")
if(NOT result EQUAL 0 OR NOT suites)
  # The build goes on (the programs themselves are built, as for the Windows
  # download on a machine without wine); the tests report what went wrong.
  message(WARNING "${EXE} --gtest_list_tests failed (${result}): the unit suites are not listed")
  file(WRITE "${OUTPUT}"
    "add_test(unit.NOT_LISTED [==[${CMAKE_COMMAND}]==] -E echo [==[${EXE} --gtest_list_tests failed]==])\n"
    "set_tests_properties(unit.NOT_LISTED PROPERTIES WILL_FAIL ON LABELS unit)\n")
  return()
endif()

set(command)
foreach(word IN LISTS emulator ITEMS ${EXE})
  string(APPEND command " [==[${word}]==]")
endforeach()
set(text "# Written by ListTestSuites.cmake after the build of ${EXE}\n")
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  set(name "${suite}")
  string(APPEND text "add_test([==[unit.${name}]==]${command} [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n")
  if(labels)
    string(APPEND text "set_tests_properties([==[unit.${name}]==] PROPERTIES LABELS [==[${labels}]==])\n")
  endif()
endforeach()
# Rewritten only when it changes, so ctest sees the same file between builds.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
