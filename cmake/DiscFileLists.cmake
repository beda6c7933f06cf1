# The file lists of the accepted disc are a setting of the build, like its executable: each
# list names every file of one accepted release of the disc with its SHA-256, exactly as
#   find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum
# prints it in the root of a known-good imported folder. A disc is accepted when its files are
# exactly those of any one list. Whoever owns the real disc passes the real lists at configure
# time, ';'-separated (a relative file name is taken from the source folder):
#   cmake -S . -B build -DZORIT_DISC_FILE_LISTS="release-a.sha256;release-b.sha256"
# An empty setting proves the executable only. The default, for a build that accepts the demo
# executable, is the demo disc's list (cmake/demo-disc.sha256).
#
# Every list is checked here and refused, naming the file and the line, when a line is not
# "<64 lower-case hex digits><two spaces><path>", the file has a carriage return or lacks its
# last line feed, a path is not a plain relative '/'-separated path, the paths are not sorted
# in byte order or one is there twice, or default.xex is missing or carries a digest other than
# ZORIT_EXECUTABLE_SHA256 (cmake/ExecutableIdentity.cmake, included before this).
# Sets ZORIT_DISC_FILE_LISTS_COUNT and ZORIT_DISC_FILE_LISTS_CODE (the C++ source that holds
# the lists, see src/verify/disc_file_lists.h).
set(ZORIT_DEMO_DISC_FILE_LIST "${CMAKE_CURRENT_LIST_DIR}/demo-disc.sha256")
if(ZORIT_ACCEPTS_DEMO)
  set(zorit_default_disc_file_lists "${ZORIT_DEMO_DISC_FILE_LIST}")
else()
  set(zorit_default_disc_file_lists "")
endif()
set(ZORIT_DISC_FILE_LISTS "${zorit_default_disc_file_lists}" CACHE STRING
    "';'-separated files, each the sha256sum list of every file of one accepted disc")

if(CMAKE_SOURCE_DIR)
  set(zorit_disc_list_base "${CMAKE_SOURCE_DIR}")
else()
  set(zorit_disc_list_base "${CMAKE_CURRENT_SOURCE_DIR}")
endif()

function(zorit_refuse_disc_file_list file line problem)
  message(FATAL_ERROR "ZORIT_DISC_FILE_LISTS: ${file}:${line}: ${problem}")
endfunction()

# Reads one list, checks it, and appends its C++ table to `code_var`, named `table`.
function(zorit_read_disc_file_list file table code_var)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    zorit_refuse_disc_file_list("${file}" 0 "no such file")
  endif()
  file(READ "${file}" content)
  string(LENGTH "${content}" length)
  if(length EQUAL 0)
    zorit_refuse_disc_file_list("${file}" 1 "the list is empty; it must name default.xex")
  endif()
  # file(READ) drops carriage returns, so they show as bytes missing from what was read.
  file(SIZE "${file}" file_size)
  if(NOT file_size EQUAL length)
    file(READ "${file}" hex HEX)
    set(from 0)
    set(line 1)
    while(TRUE)
      string(SUBSTRING "${hex}" ${from} -1 rest)
      string(FIND "${rest}" "0d" at)
      if(at EQUAL -1)
        zorit_refuse_disc_file_list("${file}" 1 "not a text file")
      endif()
      math(EXPR at "${from} + ${at}")
      math(EXPR odd "${at} % 2")
      if(odd EQUAL 0)
        math(EXPR index "${at} / 2")
        string(SUBSTRING "${content}" 0 ${index} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks line)
        math(EXPR line "${line} + 1")
        zorit_refuse_disc_file_list("${file}" ${line} "carriage return: lines end in LF only")
      endif()
      math(EXPR from "${at} + 1")
    endwhile()
  endif()
  # Lines are taken apart as a CMake list, so the characters that a list treats specially
  # (';' and the brackets, all allowed in disc names) stand in for characters that no disc name
  # can hold (':', '?', '*') until each path is put back together; a backslash, which a list
  # would take as an escape, cannot be in a disc name either.
  foreach(character IN ITEMS "\\" ":" "?" "*" "\n\n")
    string(FIND "${content}" "${character}" at)
    if(NOT at EQUAL -1)
      if(character STREQUAL "\n\n")
        math(EXPR at "${at} + 1")
      endif()
      string(SUBSTRING "${content}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks line)
      math(EXPR line "${line} + 1")
      if(character STREQUAL "\n\n")
        zorit_refuse_disc_file_list("${file}" ${line} "empty line")
      elseif(character STREQUAL "*" AND content MATCHES "(^|\n)[0-9a-f]+ \\*")
        zorit_refuse_disc_file_list("${file}" ${line}
          "a line in sha256sum's binary form ('<digest> *<path>'); use the text form "
          "('<digest>  <path>')")
      else()
        zorit_refuse_disc_file_list("${file}" ${line} "'${character}' cannot be in a disc path")
      endif()
    endif()
  endforeach()
  if(content MATCHES "^\n")
    zorit_refuse_disc_file_list("${file}" 1 "empty line")
  endif()
  string(REPLACE ";" ":" content "${content}")
  string(REPLACE "[" "?" content "${content}")
  string(REPLACE "]" "*" content "${content}")
  string(REGEX REPLACE "\n$" "" body "${content}")
  if(body STREQUAL content)
    string(REGEX MATCHALL "\n" breaks "${content}")
    list(LENGTH breaks last)
    math(EXPR last "${last} + 1")
    zorit_refuse_disc_file_list("${file}" ${last} "the last line must end in a line feed")
  endif()
  string(REPLACE "\n" ";" lines "${body}")

  set(number 0)
  set(previous "")
  set(executable_seen FALSE)
  set(entries "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      zorit_refuse_disc_file_list("${file}" ${number}
        "expected '<SHA-256 in 64 lower-case hex digits><two spaces><path>', as sha256sum prints it")
    endif()
    set(digest "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    string(LENGTH "${digest}" digest_length)
    if(NOT digest_length EQUAL 64)
      zorit_refuse_disc_file_list("${file}" ${number}
        "the SHA-256 must be 64 lower-case hex digits; got ${digest_length}")
    endif()
    string(REPLACE ":" ";" shown "${path}")
    string(REPLACE "?" "[" shown "${shown}")
    string(REPLACE "*" "]" shown "${shown}")
    # The path as a disc names it: relative, '/' between non-empty components, none of them
    # '.' or '..', printable ASCII without the characters a disc name cannot hold.
    if(path MATCHES "^/" OR path MATCHES "/$" OR path MATCHES "//" OR
       path MATCHES "(^|/)\\.\\.?(/|$)" OR path MATCHES "[<>|\"]" OR
       NOT path MATCHES "^[ -~]+$")
      zorit_refuse_disc_file_list("${file}" ${number}
        "'${shown}' is not a disc path (relative, '/'-separated, printable ASCII)")
    endif()
    if(number GREATER 1)
      # Byte order of the paths as written, the order LC_ALL=C sort gives.
      if(shown STREQUAL previous)
        zorit_refuse_disc_file_list("${file}" ${number} "'${shown}' is listed twice")
      elseif(shown STRLESS previous)
        zorit_refuse_disc_file_list("${file}" ${number}
          "'${shown}' comes before '${previous}': sort the paths in byte order (LC_ALL=C sort)")
      endif()
    endif()
    set(previous "${shown}")
    string(TOLOWER "${shown}" folded)
    if(folded STREQUAL "default.xex")
      set(executable_seen TRUE)
      if(NOT digest STREQUAL ZORIT_EXECUTABLE_SHA256)
        zorit_refuse_disc_file_list("${file}" ${number}
          "default.xex has SHA-256 ${digest}, not the accepted ${ZORIT_EXECUTABLE_SHA256} "
          "(ZORIT_EXECUTABLE_SHA256)")
      endif()
    endif()
    # Neither a double quote nor a backslash can be in a path, so it goes into a C++ string
    # literal as it is.
    string(APPEND entries "    {\"${shown}\", \"${digest}\"},\n")
  endforeach()
  if(NOT executable_seen)
    zorit_refuse_disc_file_list("${file}" ${number} "the list has no default.xex")
  endif()
  set(${code_var} "${${code_var}}constexpr listed_file ${table}[] = {\n${entries}};\n"
      PARENT_SCOPE)
endfunction()

set(zorit_tables "")
set(zorit_lists "")
set(ZORIT_DISC_FILE_LISTS_COUNT 0)
foreach(zorit_list_file IN LISTS ZORIT_DISC_FILE_LISTS)
  get_filename_component(zorit_list_file "${zorit_list_file}" ABSOLUTE
                         BASE_DIR "${zorit_disc_list_base}")
  set(zorit_table "list_${ZORIT_DISC_FILE_LISTS_COUNT}")
  zorit_read_disc_file_list("${zorit_list_file}" ${zorit_table} zorit_tables)
  get_filename_component(zorit_list_name "${zorit_list_file}" NAME)
  string(APPEND zorit_lists "    {\"${zorit_list_name}\", ${zorit_table}},\n")
  math(EXPR ZORIT_DISC_FILE_LISTS_COUNT "${ZORIT_DISC_FILE_LISTS_COUNT} + 1")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zorit_list_file}")
endforeach()

set(ZORIT_DISC_FILE_LISTS_CODE
    "// Generated by cmake/DiscFileLists.cmake from ZORIT_DISC_FILE_LISTS; do not edit.\n\
#include \"verify/disc_file_lists.h\"\n\nnamespace zorit {\nnamespace {\n\n")
string(APPEND ZORIT_DISC_FILE_LISTS_CODE "${zorit_tables}")
if(ZORIT_DISC_FILE_LISTS_COUNT GREATER 0)
  string(APPEND ZORIT_DISC_FILE_LISTS_CODE "constexpr disc_file_list lists[] = {\n${zorit_lists}};\n\n\
}  // namespace\n\ndisc_file_lists accepted_disc_file_lists() {\n  return lists;\n}\n")
else()
  string(APPEND ZORIT_DISC_FILE_LISTS_CODE "}  // namespace\n\n\
disc_file_lists accepted_disc_file_lists() {\n  return {};\n}\n")
endif()
string(APPEND ZORIT_DISC_FILE_LISTS_CODE "\n}  // namespace zorit\n")
message(STATUS "zorit_import proves every disc file against ${ZORIT_DISC_FILE_LISTS_COUNT} "
               "accepted file list(s)")
