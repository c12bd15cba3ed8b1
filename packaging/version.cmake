# The package's version: the release, then "+git" and the number of commits,
# so that every commit makes a newer package and apt install upgrades.
# ZOLT_PACKAGE_VERSION, in the environment or on the cmake line, wins; a
# tree without git history (an unpacked source archive) falls back to the
# release alone, which any build from git supersedes.
#
# zolt_package_version(<out-var> <release> <source-dir>)
function(zolt_package_version out release source)
  if(DEFINED ENV{ZOLT_PACKAGE_VERSION} AND NOT "$ENV{ZOLT_PACKAGE_VERSION}" STREQUAL "")
    set(${out} "$ENV{ZOLT_PACKAGE_VERSION}" PARENT_SCOPE)
    return()
  endif()
  if(ZOLT_PACKAGE_VERSION)
    set(${out} "${ZOLT_PACKAGE_VERSION}" PARENT_SCOPE)
    return()
  endif()
  set(count "")
  find_program(ZOLT_GIT git)
  if(ZOLT_GIT)
    # A checkout owned by another account is read all the same.
    execute_process(COMMAND ${ZOLT_GIT} -c safe.directory=* -C ${source} rev-list --count HEAD
                    OUTPUT_VARIABLE count RESULT_VARIABLE status ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT count MATCHES "^[0-9]+$")
      set(count "")
    endif()
  endif()
  if(count STREQUAL "")
    set(${out} "${release}" PARENT_SCOPE)
  else()
    set(${out} "${release}+git${count}" PARENT_SCOPE)
  endif()
endfunction()

# The date of the last commit in the changelog's form (RFC 2822), or the
# fallback given: the same tree gives the same package.
function(zolt_package_date out fallback source)
  set(${out} "${fallback}" PARENT_SCOPE)
  find_program(ZOLT_GIT git)
  if(ZOLT_GIT)
    execute_process(COMMAND ${ZOLT_GIT} -c safe.directory=* -C ${source} log -1 --format=%aD
                    OUTPUT_VARIABLE date RESULT_VARIABLE status ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0 AND NOT date STREQUAL "")
      set(${out} "${date}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
