# Run after a Qt Test program is built (cmake -P): asks it for its test functions and writes a
# ctest file that registers each function as a test of its own.
#   -D PROGRAM=<the test program> -D SETTINGS=<file setting TEST_PREFIX, TEST_ENVIRONMENT,
#      TEST_LABELS, TEST_TIMEOUT, TEST_COSTS (FUNCTION=SECONDS ...), COMMA_LOCALE>
#   -D OUTPUT=<the ctest file to write>
include(${SETTINGS})

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          ${PROGRAM} -functions
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${result}):\n${listing}${errors}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(NOT functions)
  message(FATAL_ERROR "${PROGRAM} -functions listed no test function:\n${listing}")
endif()

set(script "")
# One registration: name, environment (a list), and the function.
macro(register name environment function)
  string(APPEND script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[${function}]==])\n")
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES"
         " ENVIRONMENT [==[${environment}]==] LABELS [==[${TEST_LABELS}]==]"
         " SKIP_REGULAR_EXPRESSION [==[SKIP   : ]==]")
  if(TEST_TIMEOUT)
    string(APPEND script " TIMEOUT ${TEST_TIMEOUT}")
  endif()
  foreach(cost ${TEST_COSTS})
    if(cost MATCHES "^${function}=([0-9.]+)$")
      string(APPEND script " COST ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(APPEND script ")\n")
endmacro()

foreach(entry ${functions})
  string(REGEX REPLACE "\\(\\)$" "" function "${entry}")
  register("${TEST_PREFIX}${function}" "${TEST_ENVIRONMENT}" "${function}")
  if(COMMA_LOCALE)
    register("${TEST_PREFIX}${function}.${COMMA_LOCALE}"
             "${TEST_ENVIRONMENT};LC_ALL=${COMMA_LOCALE}" "${function}")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
