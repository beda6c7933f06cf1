# The cases of the scripts that check what configure accepts and what it refuses (included by
# executable_identity_settings.cmake and disc_file_list_settings.cmake). Each case that fails is
# reported and counted in `failures`; finish_cases() ends the script with the verdict.
set(failures 0)

# Runs cmake with the arguments after `expected_text` and expects it to succeed (TRUE) or fail
# (FALSE) with `expected_text` in its output; blanks and line breaks are collapsed on both
# sides, since CMake wraps long messages. An argument holding a ';' gives it as '\;'.
function(expect_cmake name expect_success expected_text)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${out} ${err}")
  string(REGEX REPLACE "[ \t\r\n]+" " " expected_text "${expected_text}")
  if(result EQUAL 0)
    set(succeeded TRUE)
  else()
    set(succeeded FALSE)
  endif()
  string(FIND "${output}" "${expected_text}" at)
  if(NOT (succeeded STREQUAL expect_success) OR at EQUAL -1)
    message(SEND_ERROR "${name}: exit status ${result}, expected the text\n  ${expected_text}\n"
                       "output:\n${out}${err}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

# Stops the script with an error when a case failed; `what` names the cases.
function(finish_cases what)
  if(failures GREATER 0)
    message(FATAL_ERROR "${failures} ${what} case(s) failed")
  endif()
  message(STATUS "all ${what} cases passed")
endfunction()
