# Fuzz targets: built with libFuzzer in the clang fuzz preset (scripts/fuzz), and in every other
# build as a plain program that feeds each seed file to the target once, registered as a test,
# so the suite builds and runs every target over its seeds and a target cannot rot unnoticed.
#   game_fuzz_target(NAME SOURCE SEEDS LIBS ...)
function(game_fuzz_target name source seeds)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  game_warnings(${name})
  if(GAME_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/SeedDriver.cpp)
    add_test(NAME fuzz_seeds.${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${seeds})
    # A seed that hangs a target is a fault too.
    set_tests_properties(fuzz_seeds.${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()
