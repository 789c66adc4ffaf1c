# Adds every direct subfolder of the current source folder that carries a CMakeLists.txt, except
# the modules named in GAME_SKIP_MODULES (a build that leaves a backend out leaves its tests,
# benchmarks and fuzz targets out too).
function(game_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST GAME_SKIP_MODULES)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# One GoogleTest executable per module; each test case becomes a ctest entry.
#   game_test(NAME SOURCES ... LIBS ... [TEST_ENV "VAR=value"])
# TEST_ENV sets one extra environment variable for every test of the executable.
function(game_test name)
  cmake_parse_arguments(T "" "TEST_ENV" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} game_test_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  game_warnings(${name})
  # The environment (data folder, source folder, SDL drivers) is set by game_test_main.
  if(T_TEST_ENV)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${T_TEST_ENV}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
