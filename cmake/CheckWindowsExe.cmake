# Checks that EXE is a 32-bit Windows console program that imports only system
# DLLs, so it runs on a bare Windows without mingw's runtime DLLs beside it,
# and that it reads the clock in 64 bits (msvcrt's _time64 and _localtime64,
# not the 32-bit time and localtime that end on 2038-01-19).
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DEXE=kerfcut.exe -P CheckWindowsExe.cmake
cmake_minimum_required(VERSION 3.25)
# objdump's texts are translated: read them in the C locale.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE= ${OBJDUMP} -p ${EXE}
  OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
if(NOT headers MATCHES "file format pei-i386")
  message(FATAL_ERROR "${EXE} is not a 32-bit Windows program")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+00000003")
  message(FATAL_ERROR "${EXE} is not a console program")
endif()
string(REGEX MATCHALL "DLL Name: [^ \t\r\n]+" imports "${headers}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
set(system_dlls ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL SHELL32.DLL USER32.DLL WS2_32.DLL)
foreach(import IN LISTS imports)
  string(TOUPPER "${import}" dll)
  if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^API-MS-WIN-")
    message(FATAL_ERROR "${EXE} needs ${dll}, which a bare Windows does not have")
  endif()
endforeach()
# Import lines read "<hint-table address> <hint> <name>".
string(REGEX MATCHALL "\n\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_0-9]+" functions "${headers}")
list(TRANSFORM functions REPLACE ".*[ \t]" "")
foreach(name IN ITEMS time localtime _time32 _localtime32)
  if(name IN_LIST functions)
    message(FATAL_ERROR "${EXE} imports the 32-bit ${name}, which fails after 2038-01-19")
  endif()
endforeach()
foreach(name IN ITEMS _time64 _localtime64)
  if(NOT name IN_LIST functions)
    message(FATAL_ERROR "${EXE} does not import ${name}: how does it read the clock?")
  endif()
endforeach()
list(JOIN imports " " imports)
message(STATUS "${EXE}: 32-bit console program importing ${imports}")
