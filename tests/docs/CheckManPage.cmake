# Checks that a man page exists and that groff formats it without a single
# warning (-ww: all of them):
#   cmake -DPAGE=doc/kerfcut.1 -P CheckManPage.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "no man page ${PAGE}")
endif()
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is not installed (Debian: groff-base; scripts/install-deps.sh)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${GROFF} -ww -man -z -t "${PAGE}"
  RESULT_VARIABLE result ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww -man finds fault with ${PAGE}:\n${warnings}")
endif()
file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
get_filename_component(name "${PAGE}" NAME_WLE)
string(TOUPPER "${name}" upper)
if(NOT title MATCHES "^\\.TH ${upper} 1 ")
  message(FATAL_ERROR "${PAGE}: the title line is not \".TH ${upper} 1 ...\": ${title}")
endif()
message(STATUS "${PAGE}: formatted without warnings")
