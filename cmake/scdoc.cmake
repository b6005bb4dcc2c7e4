# Turns a manual page source into roff with scdoc, which reads standard
# input and writes standard output. Run by the build (install.cmake):
#   cmake -DSCDOC=... -DIN=page.scd -DOUT=page.1 -P scdoc.cmake
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "scdoc failed on ${IN}: ${result}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
