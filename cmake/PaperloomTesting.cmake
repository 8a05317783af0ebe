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

# Tests over the SANE test backend. Its backends are unloaded before the process ends, so the
# leak checker of the sanitizer build cannot attribute what they leave behind; memory errors
# are still detected there.
set(PAPERLOOM_SANE_TEST_ENV)
if(PAPERLOOM_SANITIZE)
  set(PAPERLOOM_SANE_TEST_ENV
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1")
endif()
