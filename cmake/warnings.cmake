# SPDX-License-Identifier: GPL-2.0-or-later
# Warnings. Everything builds with -Wall -Wextra -Wpedantic -Wshadow; the
# tool's own code in src/ also with the conversion warnings below (the
# tests and benchmarks mix sizes and ints freely, where nothing is lost). TOLVAR_WERROR makes every warning an
# error: the test command turns it on, the plain build leaves it off so that
# a newer compiler's new warning never stops someone building the tool.
add_compile_options(-Wpedantic -Wshadow)
set(TOLVAR_STRICT_WARNINGS -Wconversion -Wsign-conversion)
option(TOLVAR_WERROR "Treat compiler warnings as errors" OFF)
if(TOLVAR_WERROR)
  add_compile_options(-Werror)
endif()

# Gives the strict warnings to every target in directory (and below) whose
# sources all lie in src/, outside the tests there. Called once at the end
# of the top CMakeLists.txt, when every target exists, so that it holds
# however the code is split into libraries.
function(tolvar_strict_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    set(product TRUE)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE path)
      if(NOT path MATCHES "^${PROJECT_SOURCE_DIR}/src/" OR path MATCHES "/tests/")
        set(product FALSE)
      endif()
    endforeach()
    if(product)
      target_compile_options(${target} PRIVATE ${TOLVAR_STRICT_WARNINGS})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tolvar_strict_warnings(${subdirectory})
  endforeach()
endfunction()
