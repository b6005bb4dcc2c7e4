# What `cmake --install` puts where: on Linux the command-line tool, its
# manual page, its bash completion and its documents; on Windows the two
# programs and a README. Included from the root CMakeLists.txt; the packages
# built from these rules are set up in package.cmake.

if(WIN32)
  # A flat folder, as a Windows user unpacks it.
  install(TARGETS vellumet-dump vellumet-strings RUNTIME DESTINATION .)
  if(TARGET vellumet)
    install(TARGETS vellumet RUNTIME DESTINATION .)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  include(GNUInstallDirs)
  set(VELLUMET_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellumet)
  set(VELLUMET_COMPLETION ${PROJECT_SOURCE_DIR}/packaging/vellumet-dump.bash-completion)

  install(TARGETS vellumet-dump vellumet-strings RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${VELLUMET_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME vellumet-dump)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellumet-strings.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME vellumet-strings)

  # The manual page: its source carries the version, then scdoc makes roff.
  find_program(SCDOC_PROGRAM scdoc)
  if(SCDOC_PROGRAM)
    set(VELLUMET_MAN_PAGE ${CMAKE_BINARY_DIR}/vellumet-dump.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/vellumet-dump.1.scd ${CMAKE_BINARY_DIR}/vellumet-dump.1.scd @ONLY)
    add_custom_command(
      OUTPUT ${VELLUMET_MAN_PAGE}
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_PROGRAM} -DIN=${CMAKE_BINARY_DIR}/vellumet-dump.1.scd
              -DOUT=${VELLUMET_MAN_PAGE} -P ${PROJECT_SOURCE_DIR}/cmake/scdoc.cmake
      DEPENDS ${CMAKE_BINARY_DIR}/vellumet-dump.1.scd ${PROJECT_SOURCE_DIR}/cmake/scdoc.cmake
      COMMENT "Writing the manual page vellumet-dump.1")
    # vellumet-strings' page, made the same way.
    set(VELLUMET_STRINGS_MAN_PAGE ${CMAKE_BINARY_DIR}/vellumet-strings.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/vellumet-strings.1.scd ${CMAKE_BINARY_DIR}/vellumet-strings.1.scd
                   @ONLY)
    add_custom_command(
      OUTPUT ${VELLUMET_STRINGS_MAN_PAGE}
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_PROGRAM} -DIN=${CMAKE_BINARY_DIR}/vellumet-strings.1.scd
              -DOUT=${VELLUMET_STRINGS_MAN_PAGE} -P ${PROJECT_SOURCE_DIR}/cmake/scdoc.cmake
      DEPENDS ${CMAKE_BINARY_DIR}/vellumet-strings.1.scd ${PROJECT_SOURCE_DIR}/cmake/scdoc.cmake
      COMMENT "Writing the manual page vellumet-strings.1")
    add_custom_target(man_page ALL DEPENDS ${VELLUMET_MAN_PAGE} ${VELLUMET_STRINGS_MAN_PAGE})
    install(FILES ${VELLUMET_MAN_PAGE} ${VELLUMET_STRINGS_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "scdoc not found: the manual page is not built or installed "
                   "(apt-get install scdoc, or scripts/setup package)")
  endif()

  # A small input and its dump, written by the program just built.
  set(VELLUMET_SAMPLE_DUMP ${CMAKE_BINARY_DIR}/sample.txt)
  add_custom_command(
    OUTPUT ${VELLUMET_SAMPLE_DUMP}
    COMMAND vellumet-dump ${PROJECT_SOURCE_DIR}/packaging/sample.bin ${VELLUMET_SAMPLE_DUMP}
    DEPENDS vellumet-dump ${PROJECT_SOURCE_DIR}/packaging/sample.bin
    COMMENT "Writing the sample dump")
  add_custom_target(sample_dump ALL DEPENDS ${VELLUMET_SAMPLE_DUMP})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/sample.bin
                ${VELLUMET_SAMPLE_DUMP} ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${VELLUMET_DOC_DIR})

  # The installed documents and the completion, tested with the program.
  if(BUILD_TESTING)
    add_test(NAME bash_completion
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/completion_test.sh
                     ${VELLUMET_COMPLETION} $<TARGET_FILE_DIR:vellumet-dump>)
    if(SCDOC_PROGRAM)
      add_test(NAME man_page
               COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/man_page_test.sh
                       ${VELLUMET_MAN_PAGE} $<TARGET_FILE:vellumet-dump>)
      add_test(NAME man_page_strings
               COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/man_page_test.sh
                       ${VELLUMET_STRINGS_MAN_PAGE} $<TARGET_FILE:vellumet-strings>)
    endif()
    add_test(NAME version_from_project
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vellumet-dump>
                     -DEXPECTED=${PROJECT_VERSION}
                     -P ${PROJECT_SOURCE_DIR}/tests/packaging/version_test.cmake)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
