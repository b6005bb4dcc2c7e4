# The packages, made with CPack from the install rules of install.cmake:
# a .deb of the command-line tool from a native build, a .zip of the two
# programs from the 32-bit Windows build. scripts/package builds both.

set(CPACK_PACKAGE_NAME vellumet)
set(CPACK_PACKAGE_VENDOR "The Vellumet developers")
set(CPACK_PACKAGE_CONTACT "The Vellumet developers <vellumet-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hex dump of part of a file with its bytes as Shift_JIS text")
set(CPACK_PACKAGE_DESCRIPTION
    "vellumet-dump writes a hexadecimal dump of part of a file: a header line,
then one line per 16 bytes with the address, the bytes in hex and the same
bytes as text read as Shift_JIS (printable ASCII and half-width katakana as
they are, valid double-byte characters as their two bytes, every other byte
a dot). Columns are TAB-separated and lines end in CR LF, the same dump on
every system. An address range picks the part of the file; an output that
is the input file under any name is refused. With --reverse it reads such a
dump back into bytes, into a new file or patched into an existing one, after
checking the whole dump first.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME vellumet-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME vellumet-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-times.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Debian keeps manual pages and the changelog compressed; the changelog of
  # a package built from this tree says which version it is.
  string(TIMESTAMP VELLUMET_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
  set(CPACK_VELLUMET_CHANGELOG ${CMAKE_BINARY_DIR}/changelog)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-finish.cmake)
endif()

include(CPack)
