# Test helpers shared by every folder under tests/.
find_package(GTest REQUIRED)
include(GoogleTest)

# Locale with a decimal comma: number formatting must not depend on it.
set(PAPERLOOM_COMMA_LOCALE "de_DE.UTF-8" CACHE STRING "Locale used for the second run of locale-sensitive tests")

# paperloom_add_gtest(<name> SOURCES ... [LIBS ...] [COMMA_LOCALE] [ENV ...])
# Builds a GoogleTest program with our main() and registers its tests with ctest.
# COMMA_LOCALE registers every test a second time under PAPERLOOM_COMMA_LOCALE.
function(paperloom_add_gtest name)
  cmake_parse_arguments(ARG "COMMA_LOCALE" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE paperloom_testsupport GTest::gtest GTest::gmock ${ARG_LIBS})
  # An empty ENVIRONMENT value would be dropped and shift the property list, so the
  # property is only named when there is something to set.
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
      PROPERTIES ENVIRONMENT "LC_ALL=${PAPERLOOM_COMMA_LOCALE};${ARG_ENV}" LABELS "${name};comma-locale")
  endif()
endfunction()
