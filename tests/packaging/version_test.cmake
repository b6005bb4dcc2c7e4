# vellumet-dump --version prints the project's version, the one set in
# project() of the root CMakeLists.txt. Run by ctest:
#   cmake -DPROGRAM=... -DEXPECTED=0.1.0 -P version_test.cmake
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT out STREQUAL "vellumet-dump ${EXPECTED}\n")
  message(FATAL_ERROR "--version printed '${out}' with status ${result}; "
                      "expected 'vellumet-dump ${EXPECTED}'")
endif()
