# Every test the documents cite exists. A citation is a name in backticks of the form
# `suite.name` (the name holds an underscore) or `suite.*`, as GoogleTest writes them; the tests
# are those that the test sources declare with TEST, TEST_F or TEST_P, on every platform (the
# Windows tests included, so that no emulator is needed to check their names).
#
#   cmake -DREPO=<source folder> -P cited_test_names.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT REPO)
  message(FATAL_ERROR "set REPO to the source folder")
endif()

set(ws "[ \t\r\n]*")
set(id "[A-Za-z0-9_]+")

file(GLOB_RECURSE sources "${REPO}/tests/*.cpp" "${REPO}/fuzz/*.cpp" "${REPO}/bench/*.cpp")
set(tests "")
set(suites "")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(REGEX MATCHALL "TEST(_F|_P)?\\(${ws}${id}${ws},${ws}${id}${ws}\\)" declarations "${text}")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^TEST(_F|_P)?\\(${ws}(${id})${ws},${ws}(${id})${ws}\\)$" "\\2;\\3"
           pieces "${declaration}")
    list(GET pieces 0 suite)
    list(GET pieces 1 name)
    list(APPEND tests "${suite}.${name}")
    list(APPEND suites "${suite}")
  endforeach()
endforeach()
list(LENGTH tests count)
if(count EQUAL 0)
  message(FATAL_ERROR "no test declarations found under ${REPO}/tests")
endif()

file(GLOB documents "${REPO}/README.md" "${REPO}/docs/*.md" "${REPO}/bench/README.md"
     "${REPO}/fuzz/README.md")
set(unknown "")
set(cited 0)
foreach(document IN LISTS documents)
  file(READ "${document}" text)
  string(REGEX MATCHALL "`${id}\\.(${id}|\\*)`" citations "${text}")
  foreach(citation IN LISTS citations)
    string(REPLACE "`" "" citation "${citation}")
    string(REGEX REPLACE "\\.(.*)$" "" suite "${citation}")
    string(REGEX REPLACE "^[^.]*\\." "" name "${citation}")
    if(name STREQUAL "*")
      math(EXPR cited "${cited} + 1")
      if(NOT suite IN_LIST suites)
        file(RELATIVE_PATH where "${REPO}" "${document}")
        list(APPEND unknown "${where}: ${citation} (no test suite of that name)")
      endif()
    elseif(name MATCHES "_")
      math(EXPR cited "${cited} + 1")
      if(NOT citation IN_LIST tests)
        file(RELATIVE_PATH where "${REPO}" "${document}")
        list(APPEND unknown "${where}: ${citation}")
      endif()
    endif()
  endforeach()
endforeach()

if(unknown)
  list(JOIN unknown "\n  " lines)
  message(FATAL_ERROR "the documents cite tests that do not exist:\n  ${lines}")
endif()
message(STATUS "${cited} cited tests found among ${count} declared")
