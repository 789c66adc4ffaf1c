# The browser build's content pack: the one a desktop build made from content/ (its song and art
# tools run on this machine, not in the browser), copied beside the page with a manifest of its
# files for the page to fetch.
set(GAME_WEB_HOST_CONTENT_DIR ${CMAKE_SOURCE_DIR}/build/release/content CACHE PATH
    "The content pack built by a desktop preset, served by the browser build")
set(GAME_CONTENT_PACK_DIR ${CMAKE_BINARY_DIR}/content CACHE INTERNAL "The built content pack")
add_custom_target(content_pack ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${GAME_CONTENT_PACK_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${GAME_WEB_HOST_CONTENT_DIR} ${GAME_CONTENT_PACK_DIR}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/web/ContentManifest.py ${GAME_CONTENT_PACK_DIR}
  COMMENT "Copying the content pack beside the page"
  VERBATIM)

# The page around a program: its script and module at the top of the build folder, beside the
# page files of src/platform/web/page and the content pack.
#   game_web_page(game)
function(game_web_page target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set(page ${CMAKE_SOURCE_DIR}/src/platform/web/page)
  set(outputs)
  foreach(file index.html game-page.js)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page}/${file} ${CMAKE_BINARY_DIR}/${file}
      DEPENDS ${page}/${file} VERBATIM)
    list(APPEND outputs ${CMAKE_BINARY_DIR}/${file})
  endforeach()
  add_custom_target(${target}_page ALL DEPENDS ${outputs})
  add_dependencies(${target} ${target}_page)
endfunction()
