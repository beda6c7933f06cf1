# The accepted default.xex is a setting of the build: its SHA-256 digest and its exact size.
# The defaults describe the project's own synthetic demo executable (see tests/support), so a
# build with them accepts only the demo disc. Whoever owns the real disc passes the real
# values at configure time:
#   cmake -S . -B build -DZORIT_EXECUTABLE_SHA256=<sha256sum of default.xex> \
#         -DZORIT_EXECUTABLE_SIZE=<its size in bytes>
# Sets ZORIT_ACCEPTS_DEMO to ON when the build accepts the demo executable, OFF otherwise.
set(ZORIT_DEMO_EXECUTABLE_SHA256 "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497")
set(ZORIT_DEMO_EXECUTABLE_SIZE "1048576")

set(ZORIT_EXECUTABLE_SHA256 "${ZORIT_DEMO_EXECUTABLE_SHA256}" CACHE STRING
    "SHA-256 of the accepted default.xex: 64 lower-case hexadecimal characters")
set(ZORIT_EXECUTABLE_SIZE "${ZORIT_DEMO_EXECUTABLE_SIZE}" CACHE STRING
    "Exact size in bytes of the accepted default.xex")

string(LENGTH "${ZORIT_EXECUTABLE_SHA256}" zorit_digest_length)
if(NOT ZORIT_EXECUTABLE_SHA256 MATCHES "^[0-9a-f]+$" OR NOT zorit_digest_length EQUAL 64)
  message(FATAL_ERROR "ZORIT_EXECUTABLE_SHA256 must be the SHA-256 of the accepted "
                      "default.xex as 64 lower-case hexadecimal characters; got "
                      "'${ZORIT_EXECUTABLE_SHA256}' (${zorit_digest_length} characters)")
endif()
# A file on the disc has a 32-bit size, so a larger setting could never match anything.
# The regular expression comes first: it keeps signs, blanks and leading zeros out, and
# the comparison then only sees plain decimal numbers.
if(NOT ZORIT_EXECUTABLE_SIZE MATCHES "^[1-9][0-9]*$" OR ZORIT_EXECUTABLE_SIZE GREATER 4294967295)
  message(FATAL_ERROR "ZORIT_EXECUTABLE_SIZE must be the exact size of the accepted "
                      "default.xex, a whole number of bytes from 1 to 4294967295; got "
                      "'${ZORIT_EXECUTABLE_SIZE}'")
endif()

if(ZORIT_EXECUTABLE_SHA256 STREQUAL ZORIT_DEMO_EXECUTABLE_SHA256 AND
   ZORIT_EXECUTABLE_SIZE STREQUAL ZORIT_DEMO_EXECUTABLE_SIZE)
  set(ZORIT_ACCEPTS_DEMO ON)
  message(STATUS "zorit_import accepts the demo default.xex only (${ZORIT_EXECUTABLE_SIZE} bytes, "
                 "SHA-256 ${ZORIT_EXECUTABLE_SHA256}); set ZORIT_EXECUTABLE_SHA256 and "
                 "ZORIT_EXECUTABLE_SIZE for a release build")
else()
  set(ZORIT_ACCEPTS_DEMO OFF)
  message(STATUS "zorit_import accepts the default.xex of ${ZORIT_EXECUTABLE_SIZE} bytes with "
                 "SHA-256 ${ZORIT_EXECUTABLE_SHA256}")
endif()
