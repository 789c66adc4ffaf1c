# How folders and libraries join the build: game_add_subdirs for the folders a CMakeLists.txt
# names, game_link_whole for the game's own libraries, game_test for test executables.

# Adds the named subfolders of the current source folder, in the order given, except the modules
# named in GAME_SKIP_MODULES (a build that leaves a backend out leaves its tests, benchmarks and
# fuzz targets out too). A folder joins the build only when its parent names it here.
#   game_add_subdirs(engine headless render ...)
function(game_add_subdirs)
  foreach(child IN LISTS ARGN)
    if(child IN_LIST GAME_SKIP_MODULES)
      continue()
    endif()
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child} has no CMakeLists.txt")
    endif()
    add_subdirectory(${child})
  endforeach()
endfunction()

function(game_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    game_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The static libraries under src/ that `target` links, directly or through other libraries.
function(game_linked_game_libraries target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen)
  set(found)
  while(queue)
    list(POP_FRONT queue item)
    # A static library's private dependencies reach its users as $<LINK_ONLY:...>.
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(dir ${item} SOURCE_DIR)
    string(FIND "${dir}/" "${CMAKE_SOURCE_DIR}/src/" at)
    if(type STREQUAL "STATIC_LIBRARY" AND at EQUAL 0)
      list(APPEND found ${item})
    endif()
    get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Scene and prefab files create components by name, and a component's own source file registers
# it (GAME_REGISTER_COMPONENT) when the program starts. A linker takes from a static library only
# the files a program references, which would leave out exactly the components that only content
# names; so every program links all object files of each library under src/ that it uses (once
# each: the archives stay on the link line but have nothing left to add). Called once, at the end
# of the top-level CMakeLists.txt, when every target exists.
function(game_link_whole)
  game_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    game_linked_game_libraries(${target} libraries)
    foreach(library IN LISTS libraries)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${library}>)
    endforeach()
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
  if(EMSCRIPTEN)
    # Under node, reading the real files of the machine (content pack, test data folder). The
    # runtime ends with main, so a timer something left behind cannot keep node waiting.
    target_link_options(${name} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1
                        -sTOTAL_STACK=1048576 -sASSERTIONS=1 -sEXIT_RUNTIME=1)
  endif()
  # The environment (data folder, source folder, SDL drivers) is set by game_test_main.
  if(T_TEST_ENV)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${T_TEST_ENV}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# The folder order is checked before anything is compiled, so that every build (`./scripts/play`
# builds only `game`) stops on an include or a link against it. CMake writes what each library and
# program of the tree links, one line each (name, folder, type, linked targets of the tree), for
# scripts/check-includes to check beside the includes. Called once, at the end of the top-level
# CMakeLists.txt, when every target exists.
function(game_check_order_first links_file)
  game_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(linked ${target} LINK_LIBRARIES)
      add_dependencies(${target} check_includes)
    endif()
    set(names "")
    foreach(item IN LISTS linked)
      if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(item "${CMAKE_MATCH_1}")
      endif()
      if(TARGET "${item}")
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          set(item ${aliased})
        endif()
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          list(APPEND names ${item})
        endif()
      endif()
    endforeach()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    string(JOIN ";" joined ${names})
    string(APPEND lines "${target}\t${folder}\t${type}\t${joined}\n")
  endforeach()
  file(WRITE ${links_file} "${lines}")
endfunction()
