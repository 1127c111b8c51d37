# SPDX-License-Identifier: GPL-2.0-or-later
# A manual page with the project's version put in its .TH line, where the
# page says @PROJECT_VERSION@, so that the version is kept in one place.
# Usage: cmake -DINPUT=page -DOUTPUT=page -DVERSION=x.y.z -P versioned_page.cmake
file(READ "${INPUT}" page)
string(FIND "${page}" "@PROJECT_VERSION@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no @PROJECT_VERSION@ for its version")
endif()
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
