# The distribution's hardening, as dpkg-buildflags gives it with every
# feature on: stack protector, _FORTIFY_SOURCE, format checks, full RELRO
# with immediate binding; position-independent executables besides. The
# optimisation and debugging flags stay the build type's. Without
# dpkg-buildflags the same flags, as Debian 12 gives them.
set(ZOLT_HARDENING_CPPFLAGS "-Wdate-time -D_FORTIFY_SOURCE=2")
set(ZOLT_HARDENING_CFLAGS "-fstack-protector-strong -Wformat -Werror=format-security")
set(ZOLT_HARDENING_LDFLAGS "-Wl,-z,relro -Wl,-z,now")
find_program(ZOLT_DPKG_BUILDFLAGS dpkg-buildflags)
if(ZOLT_DPKG_BUILDFLAGS)
  # A distributor's own DEB_BUILD_MAINT_OPTIONS come last and so win.
  set(options "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
  foreach(kind CPPFLAGS CFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
                            ${ZOLT_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags RESULT_VARIABLE status ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
      set(ZOLT_HARDENING_${kind} "${flags}")
    endif()
  endforeach()
endif()

separate_arguments(cppflags UNIX_COMMAND "${ZOLT_HARDENING_CPPFLAGS}")
separate_arguments(cflags UNIX_COMMAND "${ZOLT_HARDENING_CFLAGS}")
separate_arguments(ldflags UNIX_COMMAND "${ZOLT_HARDENING_LDFLAGS}")
# -g and -O are the build type's; C++ takes the C flags (dpkg-buildflags
# gives CXXFLAGS the same as CFLAGS).
list(FILTER cflags EXCLUDE REGEX "^-(g|O).*")
add_compile_options(${cppflags} ${cflags})
add_link_options(${ldflags})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
