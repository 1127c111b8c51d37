# SPDX-License-Identifier: GPL-2.0-or-later
# The packages only the tests need. A plain configure leaves out each group
# of tests whose package is missing, with one line naming the Debian package
# that brings it, so that both programs build on a machine as it comes.
# TOLVAR_REQUIRE_TESTS (the test command sets it) makes a missing one a
# configure error instead, so the suite never shrinks unseen.
option(TOLVAR_REQUIRE_TESTS "Make a missing test dependency a configure error" OFF)

# Finds package for the named group of tests; sets TOLVAR_HAVE_<package>.
function(tolvar_test_dependency package debianPackage group)
  find_package(${package} QUIET)
  if(${package}_FOUND)
    set(TOLVAR_HAVE_${package} ON PARENT_SCOPE)
    return()
  endif()
  set(TOLVAR_HAVE_${package} OFF PARENT_SCOPE)
  if(TOLVAR_REQUIRE_TESTS)
    message(FATAL_ERROR "${package} is missing for ${group} (apt-get install ${debianPackage})")
  endif()
  message(STATUS "Leaving out ${group}: ${package} not found (install ${debianPackage} to build them)")
endfunction()
