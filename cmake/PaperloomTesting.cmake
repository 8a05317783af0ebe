# Test helpers shared by every folder under tests/.
find_package(GTest REQUIRED)
include(GoogleTest)

# Locale with a decimal comma: number formatting must not depend on it.
set(PAPERLOOM_COMMA_LOCALE "de_DE.UTF-8" CACHE STRING "Locale used for the second run of locale-sensitive tests")

# paperloom_add_gtest(<name> SOURCES ... [LIBS ...] [COMMA_LOCALE] [ENV VAR=VALUE])
# Builds a GoogleTest program with our main() (which also selects Qt's offscreen platform) and
# registers its tests with ctest. COMMA_LOCALE registers every test a second time under
# PAPERLOOM_COMMA_LOCALE, with the suffix ".<locale>". gtest_discover_tests splits property
# values at ";" on their way to the discovery step, so each property holds one value: ENV
# names one variable, and the second run sets only the locale.
function(paperloom_add_gtest name)
  cmake_parse_arguments(ARG "COMMA_LOCALE" "ENV" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE paperloom_testsupport GTest::gtest GTest::gmock ${ARG_LIBS})
  set(env_property)
  if(ARG_ENV)
    set(env_property ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${env_property} LABELS "${name}")
  if(ARG_COMMA_LOCALE)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      TEST_SUFFIX ".${PAPERLOOM_COMMA_LOCALE}"
      PROPERTIES ENVIRONMENT "LC_ALL=${PAPERLOOM_COMMA_LOCALE}" LABELS "${name}")
  endif()
endfunction()

# paperloom_add_qtest(<name> SOURCES ... [LIBS ...] [COMMA_LOCALE] [ENV VAR=VALUE ...]
#                     [TIMEOUT seconds] [COSTS FUNCTION=SECONDS ...])
# Builds a Qt Test program and registers each of its test functions as a ctest test
# "app.<name>.<function>" (asking the built program for its functions, as gtest_discover_tests
# does), labelled with the program's name, on the offscreen platform. COMMA_LOCALE registers
# each a second time under PAPERLOOM_COMMA_LOCALE, with the suffix ".<locale>". COSTS gives the
# slow functions their usual duration, so that ctest starts them first.
function(paperloom_add_qtest name)
  cmake_parse_arguments(ARG "COMMA_LOCALE" "TIMEOUT" "SOURCES;LIBS;ENV;COSTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})

  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtest_settings.cmake)
  set(tests ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtests.cmake)
  set(environment QT_QPA_PLATFORM=offscreen ${ARG_ENV})
  set(comma_locale)
  if(ARG_COMMA_LOCALE)
    set(comma_locale ${PAPERLOOM_COMMA_LOCALE})
  endif()
  file(CONFIGURE OUTPUT ${settings} @ONLY CONTENT [==[
set(TEST_PREFIX [=[app.@name@.]=])
set(TEST_ENVIRONMENT [=[@environment@]=])
set(TEST_LABELS [=[@name@]=])
set(TEST_TIMEOUT [=[@ARG_TIMEOUT@]=])
set(TEST_COSTS [=[@ARG_COSTS@]=])
set(COMMA_LOCALE [=[@comma_locale@]=])
]==])
  set(discovery ${PROJECT_SOURCE_DIR}/cmake/QtTestDiscovery.cmake)
  add_custom_command(OUTPUT ${tests}
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D SETTINGS=${settings}
            -D OUTPUT=${tests} -P ${discovery}
    DEPENDS ${name} ${settings} ${discovery}
    COMMENT "Listing the test functions of ${name}"
    VERBATIM)
  add_custom_target(${name}_functions ALL DEPENDS ${tests})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtests_include.cmake)
  file(CONFIGURE OUTPUT ${include_file} @ONLY CONTENT [==[
if(EXISTS [=[@tests@]=])
  include([=[@tests@]=])
else()
  add_test([=[app.@name@_NOT_BUILT]=] [=[app.@name@_NOT_BUILT]=])
endif()
]==])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Tests over the SANE test backend. Its backends are unloaded before the process ends, so the
# leak checker of the sanitizer build cannot attribute what they leave behind; memory errors
# are still detected there.
set(PAPERLOOM_SANE_TEST_ENV)
if(PAPERLOOM_SANITIZE)
  set(PAPERLOOM_SANE_TEST_ENV
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1")
endif()
