# Run by CPack on its staging folder before it builds the zip (package.cmake):
# gives every file and folder the time SOURCE_DATE_EPOCH, as the .deb's
# generator does by itself, so that the zip does not hold the build's clock.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot set the time stamps in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}: ${result}")
  endif()
endif()
