# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package: cpack -G DEB in a configured build folder gives
# tolvar_<version>_<arch>.deb (see the README's Install section).
set(TOLVAR_MAINTAINER "tolvar developers <tolvar@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian keeps a native package's change log as changelog.gz, made
# reproducibly (gzip -n: no name, no time stamp).
set(TOLVAR_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${TOLVAR_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_CURRENT_LIST_DIR}/changelog ${TOLVAR_CHANGELOG_GZ}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(tolvar_changelog ALL DEPENDS ${TOLVAR_CHANGELOG_GZ})
install(FILES ${TOLVAR_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TOLVAR_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone directory lookup on an emulated PC text console")
# CPack puts the summary first and indents each line of the long text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tolvar looks names up in a telephone directory file, veskaro.dat, made of
fixed 45-byte records. You type one search text and it lists every entry
whose name holds that text, ignoring the case of the letters a to z,
sixteen entries to a page, on an emulated 80x25 PC text screen with code
page 437 characters and PC keys, in any Linux terminal, or for scripts with
redirected input and output.

tolvar-dir makes, checks and keeps these directory files: it imports
vCard files from phones and mail programs and CSV lists from spreadsheets
and contact programs, exports the directory again as vCard or CSV, edits,
adds, removes and sorts entries, always replacing the file whole so that a
directory is never lost, and finds names for scripts (tolvar-dir find, one
tab-separated line per entry, with grep's exit statuses).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOLVAR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binaries link (libc6, libuuid1 for
# tolvar-dir's card UIDs); building needs uuid-dev, which CMake looks for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
