# Checks that configure accepts well-formed executable settings and stops, with a message
# naming the setting, on malformed ones. Run as:
#   cmake -DREPO=<source dir> -DSCRATCH=<scratch dir> -P executable_identity_settings.cmake
# Most cases run cmake/ExecutableIdentity.cmake in script mode; one configures a scratch
# project to show that cache settings given with -D reach the same checks.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/configure_cases.cmake)

set(demo_digest "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497")
set(other_digest "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")

set(digest_message "ZORIT_EXECUTABLE_SHA256 must be the SHA-256 of the accepted default.xex \
as 64 lower-case hexadecimal characters; got")
set(size_message "ZORIT_EXECUTABLE_SIZE must be the exact size of the accepted default.xex, \
a whole number of bytes from 1 to 4294967295; got")

set(probe ${SCRATCH}/probe.cmake)
file(WRITE ${probe}
     "cmake_minimum_required(VERSION 3.25)\ninclude(${REPO}/cmake/ExecutableIdentity.cmake)\n")

function(expect_malformed_digest value length)
  expect_cmake("digest '${value}'" FALSE "${digest_message} '${value}' (${length} characters)"
               "-DZORIT_EXECUTABLE_SHA256=${value}" -P ${probe})
  set(failures ${failures} PARENT_SCOPE)
endfunction()

function(expect_malformed_size value)
  expect_cmake("size '${value}'" FALSE "${size_message} '${value}'"
               "-DZORIT_EXECUTABLE_SIZE=${value}" -P ${probe})
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# The defaults: the demo executable.
expect_cmake(
  "defaults" TRUE
  "zorit_import accepts the demo default.xex only (1048576 bytes, SHA-256 ${demo_digest})"
  -P ${probe})
# Another well-formed executable, including the largest size a disc file can have.
expect_cmake(
  "other executable" TRUE
  "zorit_import accepts the default.xex of 4294967295 bytes with SHA-256 ${other_digest}"
  -DZORIT_EXECUTABLE_SHA256=${other_digest} -DZORIT_EXECUTABLE_SIZE=4294967295 -P ${probe})
expect_cmake("one byte" TRUE "zorit_import accepts the default.xex of 1 bytes"
             -DZORIT_EXECUTABLE_SIZE=1 -P ${probe})

string(TOUPPER "${demo_digest}" upper_digest)
string(SUBSTRING "${demo_digest}" 0 63 short_digest)
expect_malformed_digest("" 0)
expect_malformed_digest("${upper_digest}" 64)
expect_malformed_digest("${short_digest}" 63)
expect_malformed_digest("${demo_digest}0" 65)
expect_malformed_digest("g${short_digest}" 64)
expect_malformed_digest("0x${short_digest}" 65)

expect_malformed_size("")
expect_malformed_size("0")
expect_malformed_size("-1")
expect_malformed_size("01048576")
expect_malformed_size("1048576.0")
expect_malformed_size("1e6")
expect_malformed_size("1MiB")
expect_malformed_size("4294967296")
expect_malformed_size("99999999999999999999999999")

# A real configure, with the settings given as cache entries the way a release build gives
# them. The scratch project enables no language, so it configures in a fraction of a second.
set(project_dir ${SCRATCH}/project)
file(REMOVE_RECURSE ${project_dir})
file(WRITE ${project_dir}/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(identity_probe LANGUAGES NONE)\n"
     "include(${REPO}/cmake/ExecutableIdentity.cmake)\n")
expect_cmake("configure, malformed digest" FALSE "${digest_message} 'deadbeef' (8 characters)"
             -S ${project_dir} -B ${project_dir}/bad-digest -DZORIT_EXECUTABLE_SHA256=deadbeef)
expect_cmake("configure, malformed size" FALSE "${size_message} '0'"
             -S ${project_dir} -B ${project_dir}/bad-size -DZORIT_EXECUTABLE_SIZE:STRING=0)
expect_cmake(
  "configure, release settings" TRUE
  "zorit_import accepts the default.xex of 123456 bytes with SHA-256 ${other_digest}"
  -S ${project_dir} -B ${project_dir}/release -DZORIT_EXECUTABLE_SHA256=${other_digest}
  -DZORIT_EXECUTABLE_SIZE=123456)

finish_cases("executable setting")
