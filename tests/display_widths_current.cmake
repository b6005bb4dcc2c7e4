# Runs make_display_widths and compares its output with the committed
# table: a different C library or Unicode version shows here first.
if(NOT EXISTS "${UNICODE_DATA}")
  message(FATAL_ERROR "${UNICODE_DATA} is missing: install the unicode-data package (scripts/setup)")
endif()
execute_process(COMMAND "${GENERATOR}" "${UNICODE_DATA}" OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_display_widths failed: ${status}")
endif()
file(READ "${COMMITTED}" committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "app/dump/text/display_widths.inc differs from what make_display_widths writes now: run scripts/make-display-widths")
endif()
