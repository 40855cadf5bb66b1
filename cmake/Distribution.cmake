# What a user gets, and the tests of it: the commands, their man pages and the
# README installed by `cmake --install`, and for the Windows build the download
# kerfcut-VERSION-win32.zip made from them by CPack.
#
#   native   bin/kerfcut, bin/kerfjoin, share/man/man1/*.1, share/doc/kerfcut/ README.md,
#            LICENSE, CHANGELOG.md
#   windows  kerfcut.exe, kerfjoin.exe, README.txt and README-ja.txt (code page 932,
#            CR LF), LICENSE.txt, CHANGELOG.txt (CR LF), SHA256SUMS
#
# Every command is a target named in KERFCUT_COMMANDS that exists; the work is
# deferred to the end of the top CMakeLists.txt, so a command added anywhere in
# it is installed, packed and tested with the others.
include(GNUInstallDirs)

set(KERFCUT_COMMANDS kerfcut kerfjoin)

function(kerfcut_distribution)
  set(commands)
  foreach(command IN LISTS KERFCUT_COMMANDS)
    if(TARGET ${command})
      list(APPEND commands ${command})
    endif()
  endforeach()

  if(WIN32)
    # A flat folder, as a Windows user unpacks it.
    install(TARGETS ${commands} RUNTIME DESTINATION .)
    # The Windows user's guides as plain text in code page 932 with CR LF
    # line ends: README.txt, the parts of README.md marked for Windows, and
    # README-ja.txt, the same in Japanese from doc/README-ja.md.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(guides)
    foreach(guide README:README.md README-ja:doc/README-ja.md)
      string(REPLACE ":" ";" guide ${guide})
      list(GET guide 0 name)
      list(GET guide 1 source)
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.txt
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/windows_readme.py
                ${CMAKE_SOURCE_DIR}/${source} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/${name}.txt
        DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/windows_readme.py
        VERBATIM)
      list(APPEND guides ${CMAKE_BINARY_DIR}/${name}.txt)
    endforeach()
    add_custom_target(readme_txt ALL DEPENDS ${guides})
    install(FILES ${guides} DESTINATION .)
    # The licence and the changelog as text files with CR LF line ends.
    foreach(doc LICENSE CHANGELOG)
      set(from ${CMAKE_SOURCE_DIR}/${doc})
      if(NOT EXISTS ${from})
        set(from ${from}.md)
      endif()
      configure_file(${from} ${CMAKE_BINARY_DIR}/${doc}.txt @ONLY NEWLINE_STYLE CRLF)
      install(FILES ${CMAKE_BINARY_DIR}/${doc}.txt DESTINATION .)
    endforeach()
    set(summed README.txt README-ja.txt LICENSE.txt CHANGELOG.txt)
    foreach(command IN LISTS commands)
      list(APPEND summed ${command}.exe)
    endforeach()
    list(SORT summed)
    # Written last, over the files installed above.
    install(CODE "set(KERFCUT_SUMMED \"${summed}\")")
    install(CODE [[
      set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
      set(sums "")
      foreach(name IN LISTS KERFCUT_SUMMED)
        file(SHA256 "${folder}/${name}" digest)
        string(APPEND sums "${digest}  ${name}\n")
      endforeach()
      file(WRITE "${folder}/SHA256SUMS" "${sums}")
      message(STATUS "Installing: ${folder}/SHA256SUMS")
    ]])

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME kerfcut)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME kerfcut-${PROJECT_VERSION}-win32)
    set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
  else()
    install(TARGETS ${commands} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    foreach(command IN LISTS commands)
      if(EXISTS ${CMAKE_SOURCE_DIR}/doc/${command}.1)
        install(FILES ${CMAKE_SOURCE_DIR}/doc/${command}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      endif()
    endforeach()
    install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
                  ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()

  if(NOT KERFCUT_TESTS)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(wine_label)
  set(emulator)
  if(CMAKE_CROSSCOMPILING)
    set(wine_label wine)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set(emulator --emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
  endif()
  # The README's examples, natively its shell blocks, under wine its batch blocks.
  set(join)
  if("kerfjoin" IN_LIST commands)
    set(join --join $<TARGET_FILE:kerfjoin>)
  endif()
  set(readme_wine)
  if(CMAKE_CROSSCOMPILING)
    set(readme_wine --wine ${emulator})
  endif()
  add_test(NAME docs.readme
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/check_readme.py
            --exe $<TARGET_FILE:kerfcut> ${join} ${readme_wine})
  set_tests_properties(docs.readme PROPERTIES LABELS "docs;${wine_label}")
  # What the README and the man pages say the commands do, each statement
  # proved by a run or tied to the CTest entries that prove it.
  if("kerfjoin" IN_LIST commands)
    add_test(NAME docs.claims
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/check_claims.py
              --build ${CMAKE_BINARY_DIR} --kerfcut $<TARGET_FILE:kerfcut>
              --kerfjoin $<TARGET_FILE:kerfjoin> ${readme_wine})
    set_tests_properties(docs.claims PROPERTIES LABELS "docs;${wine_label}")
  endif()

  if(NOT CMAKE_CROSSCOMPILING)
    # Every command has a man page that groff formats without a warning.
    foreach(command IN LISTS commands)
      add_test(NAME docs.man.${command}
        COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/doc/${command}.1
                -P ${CMAKE_SOURCE_DIR}/tests/docs/CheckManPage.cmake)
      set_tests_properties(docs.man.${command} PROPERTIES LABELS docs)
    endforeach()
    # The man page's recipe for checking a piece, for a Japanese name too.
    add_test(NAME docs.man-recipe
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/check_man_recipe.py
              --page ${CMAKE_SOURCE_DIR}/doc/kerfcut.1 --exe $<TARGET_FILE:kerfcut>)
    set_tests_properties(docs.man-recipe PROPERTIES LABELS docs)
    # The README's table of packages is what scripts/install-deps.sh installs.
    add_test(NAME docs.deps-table
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/check_deps_table.py)
    set_tests_properties(docs.deps-table PROPERTIES LABELS docs)
    add_test(NAME install.prefix
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/check_install.py
              --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION} --commands ${commands})
    set_tests_properties(install.prefix PROPERTIES LABELS install)
    # What a fresh machine builds with: g++, CMake and make, no Ninja.
    add_test(NAME install.command-preset
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/check_command_preset.py
              --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION} --commands ${commands})
    set_tests_properties(install.command-preset PROPERTIES LABELS install)
  else()
    add_test(NAME install.win32-zip
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/check_zip.py
              --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION} --commands ${commands}
              ${emulator})
    set_tests_properties(install.win32-zip PROPERTIES LABELS "install;wine")
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kerfcut_distribution)
