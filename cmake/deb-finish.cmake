# Run by CPack between installing into its staging folder and building the
# .deb (package.cmake): drops the compiler's notes from the stripped
# programs, compresses the manual page and adds the changelog, both with
# gzip -9n (no name or time stamp inside), as Debian keeps them; then sets
# every mode, so that the package does not take the builder's umask.
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(STRIP_PROGRAM strip REQUIRED)
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${result}")
  endif()
endfunction()

file(GLOB programs ${stage}/bin/*)
foreach(file IN LISTS programs)
  run_or_fail(${STRIP_PROGRAM} --remove-section=.comment --remove-section=.note ${file})
endforeach()

file(COPY_FILE ${CPACK_VELLUMET_CHANGELOG} ${stage}/share/doc/vellumet/changelog)
file(GLOB pages ${stage}/share/man/man*/*.[1-9])
foreach(file IN LISTS pages ITEMS ${stage}/share/doc/vellumet/changelog)
  run_or_fail(${GZIP_PROGRAM} -9nf ${file})
endforeach()

file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${programs}
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
