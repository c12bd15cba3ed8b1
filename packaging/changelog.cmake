# Run at install time (make install, cpack): the changelog with its newest
# entry under the package's version and the last commit's date, compressed
# as Debian has it, into ZOLT_DOC_DIR, 0644 whatever the umask.
# Set by the caller: ZOLT_SOURCE, ZOLT_RELEASE, ZOLT_PACKAGE_VERSION (empty:
# from git), ZOLT_DOC_DIR.
include("${ZOLT_SOURCE}/packaging/version.cmake")
zolt_package_version(version "${ZOLT_RELEASE}" "${ZOLT_SOURCE}")
zolt_package_date(date "Fri, 25 Dec 2026 09:00:00 +0000" "${ZOLT_SOURCE}")
file(READ "${ZOLT_SOURCE}/packaging/changelog" text)
string(REPLACE "@VERSION@" "${version}" text "${text}")
string(REPLACE "@DATE@" "${date}" text "${text}")
set(plain "${ZOLT_DOC_DIR}/changelog")
file(WRITE "${plain}" "${text}")
file(REMOVE "${plain}.gz")
execute_process(COMMAND gzip -9n "${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${plain} failed")
endif()
file(CHMOD "${plain}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${plain}.gz (${version})")
