# Checks that configure accepts well-formed disc file lists and refuses malformed ones with a
# message naming the list and the line. Run as:
#   cmake -DREPO=<source dir> -DSCRATCH=<scratch dir> -P disc_file_list_settings.cmake
# Each case writes a list into the scratch folder and runs cmake/DiscFileLists.cmake in script
# mode with it; one configures a scratch project to show that a cache setting reaches it.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/configure_cases.cmake)

set(xex "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497")
set(h1 "1111111111111111111111111111111111111111111111111111111111111111")
set(h2 "2222222222222222222222222222222222222222222222222222222222222222")
set(prefix "ZORIT_DISC_FILE_LISTS:")

file(MAKE_DIRECTORY ${SCRATCH})
set(probe ${SCRATCH}/probe.cmake)
file(WRITE ${probe} "cmake_minimum_required(VERSION 3.25)\n"
     "include(${REPO}/cmake/ExecutableIdentity.cmake)\n"
     "include(${REPO}/cmake/DiscFileLists.cmake)\n"
     "message(STATUS \"code: \${ZORIT_DISC_FILE_LISTS_CODE}\")\n")

# Runs the probe with the lists given (a CMake list of files) as configure_cases' expect_cmake.
function(expect name expect_success expected_text lists)
  string(REPLACE ";" "\\;" lists "${lists}")
  expect_cmake("${name}" ${expect_success} "${expected_text}" "-DZORIT_DISC_FILE_LISTS=${lists}"
               -P ${probe})
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# A list named after the case, holding `content` exactly (written as bytes, no translation).
function(list_file name content out_var)
  set(path "${SCRATCH}/${name}.sha256")
  file(WRITE "${path}" "${content}")
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

function(expect_refused name line problem content)
  list_file("${name}" "${content}" path)
  expect("${name}" FALSE "${prefix} ${path}:${line}: ${problem}" "${path}")
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# Well-formed lists.
expect("no lists" TRUE "against 0 accepted file list(s)" "")
list_file(good "${h1}  data/a.bin\n${h2}  data/sub/b.bin\n${xex}  default.xex\n" good)
expect("one list" TRUE "against 1 accepted file list(s)" "${good}")
list_file(other "${h2}  data/a.bin\n${xex}  default.xex\n${h1}  extra.bin\n" other)
expect("two lists" TRUE "against 2 accepted file list(s)" "${good};${other}")
# Characters a CMake list treats specially, all allowed in disc names, reach the code intact;
# byte order puts ' ' and '-' before '/' and '[' after the capitals.
list_file(special
          "${h1}  a b/c.bin\n${h1}  a-b.bin\n${h2}  a/x;y[1].bin\n${h1}  a/{$x}@y@.bin\n${xex}  default.xex\n"
          special)
expect("special characters" TRUE "{\"a/x;y[1].bin\", \"${h2}\"}" "${special}")
expect("special characters, braces" TRUE "{\"a/{$x}@y@.bin\", \"${h1}\"}" "${special}")
expect("the build's own demo list" TRUE "against 1 accepted file list(s)"
       "${REPO}/cmake/demo-disc.sha256")

# Malformed lists: the file and the line are named.
expect("a missing list" FALSE "${prefix} ${SCRATCH}/missing.sha256:0: no such file"
       "${SCRATCH}/missing.sha256")
expect_refused(empty 1 "the list is empty" "")
expect_refused(crlf 2 "carriage return" "${h1}  a.bin\n${xex}  default.xex\r\n")
expect_refused(no_final_line_feed 2 "the last line must end in a line feed"
               "${h1}  a.bin\n${xex}  default.xex")
expect_refused(empty_line 2 "empty line" "${h1}  a.bin\n\n${xex}  default.xex\n")
expect_refused(one_space 2 "expected '<SHA-256" "${h1}  a.bin\n${xex} default.xex\n")
expect_refused(binary_mode 1 "a line in sha256sum's binary form" "${h1} *a.bin\n${xex}  default.xex\n")
expect_refused(upper_case 1 "expected '<SHA-256" "ABCDEF${h1}  a.bin\n${xex}  default.xex\n")
string(SUBSTRING "${h1}" 0 63 short)
expect_refused(short_digest 1 "the SHA-256 must be 64 lower-case hex digits; got 63"
               "${short}  a.bin\n${xex}  default.xex\n")
expect_refused(unsorted 2 "'b.bin' comes before 'c.bin'"
               "${h1}  c.bin\n${h1}  b.bin\n${xex}  default.xex\n")
expect_refused(path_order 2 "'a.bin' comes before 'a/x.bin'"
               "${h1}  a/x.bin\n${h1}  a.bin\n${xex}  default.xex\n")
expect_refused(twice 2 "'data/a.bin' is listed twice"
               "${h1}  data/a.bin\n${h2}  data/a.bin\n${xex}  default.xex\n")
expect_refused(absolute 1 "'/a.bin' is not a disc path" "${h1}  /a.bin\n${xex}  default.xex\n")
expect_refused(dot_dot 1 "'a/../b.bin' is not a disc path"
               "${h1}  a/../b.bin\n${xex}  default.xex\n")
expect_refused(folder 1 "'a/' is not a disc path" "${h1}  a/\n${xex}  default.xex\n")
expect_refused(double_slash 1 "'a//b' is not a disc path" "${h1}  a//b\n${xex}  default.xex\n")
expect_refused(forbidden 1 "'a<b' is not a disc path" "${h1}  a<b\n${xex}  default.xex\n")
expect_refused(escaped_line 2 "'\\' cannot be in a disc path"
               "${xex}  default.xex\n\\${h1}  a\\\\b\n")
expect_refused(colon 1 "':' cannot be in a disc path" "${h1}  a:b\n${xex}  default.xex\n")
expect_refused(no_executable 2 "the list has no default.xex" "${h1}  a.bin\n${h2}  b.bin\n")
expect_refused(executable_in_a_folder 2 "the list has no default.xex"
               "${h1}  a.bin\n${xex}  sub/default.xex\n")
expect_refused(other_executable 2 "default.xex has SHA-256 ${h2}, not the accepted ${xex}"
               "${h1}  a.bin\n${h2}  default.xex\n")
# The second of two lists is checked as well.
list_file(second_bad "${h1}  a.bin\n" second_bad)
expect("the second list" FALSE "${prefix} ${second_bad}:1: the list has no default.xex"
       "${good};${second_bad}")

# A real configure, with the lists given as a cache entry the way a release build gives them.
set(project_dir ${SCRATCH}/project)
file(REMOVE_RECURSE ${project_dir})
file(WRITE ${project_dir}/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(lists_probe LANGUAGES NONE)\n"
     "include(${REPO}/cmake/ExecutableIdentity.cmake)\n"
     "include(${REPO}/cmake/DiscFileLists.cmake)\n")
expect_cmake("configure with a bad list" FALSE
             "${prefix} ${second_bad}:1: the list has no default.xex"
             -S ${project_dir} -B ${project_dir}/bad "-DZORIT_DISC_FILE_LISTS=${second_bad}")

finish_cases("disc file list")
