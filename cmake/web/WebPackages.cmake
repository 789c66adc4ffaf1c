# The browser build's libraries, as the targets the desktop build gets from find_package: each
# header-only package is linked into one folder of its own (never the whole of /usr/include),
# fmt is header-only, GoogleTest is compiled from its Debian sources, threads are none.
set(GAME_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${GAME_WEB_INCLUDE})
foreach(package nlohmann fmt fast_float stb kissfft)
  if(NOT EXISTS /usr/include/${package})
    message(FATAL_ERROR "/usr/include/${package} is missing: run ./scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${package} ${GAME_WEB_INCLUDE}/${package} SYMBOLIC)
endforeach()

# What every target of this build compiles with: C++ exceptions (the JSON mapping throws), the
# compat headers for what this libc++ lacks (its coroutines live in std::experimental, which clang
# 14 warns of).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web/compat ${GAME_WEB_INCLUDE})

add_library(Threads::Threads INTERFACE IMPORTED)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${GAME_WEB_INCLUDE})

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${GAME_WEB_INCLUDE}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
# The compat <charconv> prints through fmt, so everything is built header-only.
add_compile_definitions(FMT_HEADER_ONLY)

add_library(game_web_stb INTERFACE IMPORTED)
set_target_properties(game_web_stb PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${GAME_WEB_INCLUDE}/stb)

add_library(game_web_kissfft INTERFACE IMPORTED)
set_target_properties(game_web_kissfft PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${GAME_WEB_INCLUDE}/kissfft)

if(GAME_BUILD_TESTS)
  if(NOT EXISTS /usr/src/googletest/googletest/src/gtest-all.cc)
    message(FATAL_ERROR "/usr/src/googletest is missing: run ./scripts/setup (libgtest-dev)")
  endif()
  set(gtest_root /usr/src/googletest/googletest)
  set(gmock_root /usr/src/googletest/googlemock)
  add_library(game_web_gtest STATIC ${gtest_root}/src/gtest-all.cc ${gmock_root}/src/gmock-all.cc)
  target_include_directories(game_web_gtest SYSTEM PUBLIC ${gtest_root}/include ${gmock_root}/include
                             PRIVATE ${gtest_root} ${gmock_root})
  add_library(GTest::gtest ALIAS game_web_gtest)
  add_library(GTest::gmock ALIAS game_web_gtest)
endif()
