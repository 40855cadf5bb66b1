# Brings the native build's commands up to date for the cross-build tests of
# the Windows build: configures the native preset's tree when it has not been
# configured yet, then builds kerfcut and kerfjoin in it.
#
#   cmake -DSOURCE_DIR=... -DNATIVE_DIR=... -P BuildNativeCommands.cmake
if(NOT EXISTS "${NATIVE_DIR}/CMakeCache.txt")
  execute_process(COMMAND ${CMAKE_COMMAND} --preset native
                  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the native build cannot be configured in ${NATIVE_DIR}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${NATIVE_DIR}" --target kerfcut kerfjoin
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the native commands cannot be built in ${NATIVE_DIR}")
endif()
